#include "ui/markdown/team_selectable_prose_text_view.h"

#include "ui/markdown/prose_selection.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QtMath>

#include <algorithm>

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

void TeamProseTextView::resizeEvent(QResizeEvent *event) {
    // The owning prose measured the text at this width already; laying it out again changes nothing.
    if (document()->textWidth() == viewport()->width() && lineWrapMode() == QTextEdit::WidgetWidth) {
        QAbstractScrollArea::resizeEvent(event);
        fitScrollRanges();
        return;
    }
    QTextBrowser::resizeEvent(event);
}

void TeamProseTextView::paintEvent(QPaintEvent *event) {
    fitLayoutToWidth();
    QTextBrowser::paintEvent(event);
}

void TeamProseTextView::fitLayoutToWidth() {
    // The owner measures its text at whatever width a layout asks about (a window's first pass, a
    // minimum size, a width on its way) and may keep that layout for the width it expects next. When
    // the view keeps its own width instead, no resize lays the text out again: it would be drawn at the
    // measured width, its end below the view's bottom.
    const int width = viewport()->width();
    if (lineWrapMode() != QTextEdit::WidgetWidth || width <= 0 || document()->textWidth() == width)
        return;
    document()->setTextWidth(width);
    fitScrollRanges();
}

void TeamProseTextView::fitScrollRanges() {
    // Qt's relayout would also fit the scroll ranges to the new size; a range left from a smaller
    // size keeps the text scrolled, its first lines or its left edge out of sight. A view made before
    // its layout settled had such a range, and showing it scrolled to the cursor within it.
    QScrollBar *vertical = verticalScrollBar();
    vertical->setPageStep(viewport()->height());
    vertical->setRange(0, std::max(0, qCeil(document()->size().height()) - viewport()->height()));
    QScrollBar *horizontal = horizontalScrollBar();
    horizontal->setPageStep(viewport()->width());
    horizontal->setRange(0, std::max(0, qCeil(document()->size().width()) - viewport()->width()));
}

void TeamProseTextView::showEvent(QShowEvent *event) {
    QTextBrowser::showEvent(event);
    const QWidget *named = parentWidget();
    while (named && !named->isWindow() && named->accessibleName().isEmpty())
        named = named->parentWidget();
    // A name given to this view itself stays.
    if (named && (accessibleName().isEmpty() || accessibleName() == m_heldName)) {
        m_heldName = named->accessibleName();
        setAccessibleName(m_heldName);
    }
    for (const QWidget *above = parentWidget(); above && !above->isWindow(); above = above->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea *>(above) && (above->focusPolicy() & Qt::TabFocus)) {
            setFocusPolicy(Qt::ClickFocus);
            break;
        }
    }
}

void TeamProseTextView::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        if (ProseSelection *selection = ProseSelection::find(this))
            selection->begin(this, event->position().toPoint());
    QTextBrowser::mousePressEvent(event);
}

void TeamProseTextView::mouseMoveEvent(QMouseEvent *event) {
    QTextBrowser::mouseMoveEvent(event);
    // The pressed view keeps the mouse while the button is held, wherever the pointer goes.
    if (event->buttons() & Qt::LeftButton)
        if (ProseSelection *selection = ProseSelection::find(this))
            selection->extendToGlobal(event->globalPosition().toPoint());
}

QString TeamProseTextView::writtenAnchor(const QUrl &clicked) const {
    if (!m_releasedAnchor.isEmpty() && QUrl(m_releasedAnchor) == clicked)
        return m_releasedAnchor;
    return clicked.toString(QUrl::FullyEncoded);
}

void TeamProseTextView::mouseReleaseEvent(QMouseEvent *event) {
    m_releasedAnchor = anchorAt(event->position().toPoint());
    QTextBrowser::mouseReleaseEvent(event);
    m_releasedAnchor.clear();
    if (ProseSelection *selection = ProseSelection::find(this)) {
        selection->extendToGlobal(event->globalPosition().toPoint());
        selection->end();
    }
}

void TeamProseTextView::keyPressEvent(QKeyEvent *event) {
    ProseSelection *selection = ProseSelection::find(this);
    const auto is = [event](QKeySequence::StandardKey key, Qt::Key letter) {
        // Platforms without key bindings (offscreen) still know Ctrl+A and Ctrl+C.
        return event->matches(key) || (event->key() == letter && event->modifiers() == Qt::ControlModifier);
    };
    if (!selection) {
        QTextBrowser::keyPressEvent(event);
        return;
    }
    if (is(QKeySequence::SelectAll, Qt::Key_A)) {
        selection->selectAll();
        event->accept();
    } else if (is(QKeySequence::Copy, Qt::Key_C)) {
        if (selection->spansViews())
            selection->copy(nullptr);
        else
            QTextBrowser::keyPressEvent(event);
        event->accept();
    } else {
        // A modifier pressed on its way to Ctrl+C must not drop the selection it is about to copy.
        const int key = event->key();
        const bool modifierOnly = key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt ||
                                  key == Qt::Key_Meta || key == Qt::Key_AltGr || key == Qt::Key_Super_L ||
                                  key == Qt::Key_Super_R;
        if (!modifierOnly)
            selection->collapse(this);
        QTextBrowser::keyPressEvent(event);
    }
}

} // namespace kelm
