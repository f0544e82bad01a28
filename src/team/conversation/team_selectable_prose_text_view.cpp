#include "team/conversation/team_selectable_prose_text_view.h"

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
    document()->setDocumentMargin(0);
    QPalette transparent = palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparent);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // The surrounding layout decides the width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

} // namespace kelm
