/*
 * A bare text browser whose selection can run on across several views. Press, move and release are
 * passed to the shared TeamTranscriptSelection when find() returns one, as well as to the browser
 * itself. Select all goes to the shared selection, and copy does so when it spans views. Where no
 * selection is found, the view behaves as a plain text browser.
 */
#include "team/conversation/team_selectable_prose_text_view.h"

#include "team/conversation/team_transcript_selection.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace kelm {

TeamProseTextView::TeamProseTextView(QWidget *parent)
    : QTextBrowser(parent) {
    setReadOnly(true);
    // Links go to the owner's opener; the view itself never navigates.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    // Selectable by mouse only, so no caret blinks in read-only text; Ctrl+A and Ctrl+C still work.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setContentsMargins(0, 0, 0, 0);
    setViewportMargins(0, 0, 0, 0);
    // The document's default margin would indent the text and add to its height.
    document()->setDocumentMargin(0);
    QPalette transparent = palette();
    // Base is the colour a text edit fills its viewport with, so it has to be transparent for the
    // background to show through.
    transparent.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparent);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // The surrounding layout decides the width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

// The selection starts from a point in this view, while extending it takes global points, since
// the pointer may by then be over another view.
void TeamProseTextView::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        if (TeamTranscriptSelection *selection = TeamTranscriptSelection::find(this))
            selection->begin(this, event->position().toPoint());
    QTextBrowser::mousePressEvent(event);
}

void TeamProseTextView::mouseMoveEvent(QMouseEvent *event) {
    QTextBrowser::mouseMoveEvent(event);
    // The pressed view keeps the mouse while the button is held, wherever the pointer goes.
    if (event->buttons() & Qt::LeftButton)
        if (TeamTranscriptSelection *selection = TeamTranscriptSelection::find(this))
            selection->extendToGlobal(event->globalPosition().toPoint());
}

void TeamProseTextView::mouseReleaseEvent(QMouseEvent *event) {
    QTextBrowser::mouseReleaseEvent(event);
    if (TeamTranscriptSelection *selection = TeamTranscriptSelection::find(this)) {
        selection->extendToGlobal(event->globalPosition().toPoint());
        selection->end();
    }
}

void TeamProseTextView::keyPressEvent(QKeyEvent *event) {
    TeamTranscriptSelection *selection = TeamTranscriptSelection::find(this);
    if (!selection) {
        QTextBrowser::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selection->selectAll();
        event->accept();
    } else if (event->matches(QKeySequence::Copy)) {
        // A selection inside one view is left to the browser's own copy; one that spans views has
        // to be put together by the shared selection.
        if (selection->spansViews())
            selection->copy();
        else
            QTextBrowser::keyPressEvent(event);
        event->accept();
    } else {
        selection->collapse(this);
        QTextBrowser::keyPressEvent(event);
    }
}

} // namespace kelm
