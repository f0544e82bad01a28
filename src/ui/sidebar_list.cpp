/*
 * Blocks of rows are stacked in one scrolled widget, and rows are looked up afresh through the
 * blocks each time. A click or an arrow key selects nothing by itself: it emits the row's tag, and
 * the highlight moves once setSelectedTag is called. The selected tag is kept apart from the rows,
 * so it outlives clear() and is applied again as blocks are added.
 */
#include "ui/sidebar_list.h"

#include "ui/sidebar_row.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kelm {

SidebarList::SidebarList(QWidget *parent)
    : QScrollArea(parent)
    , m_content(new QWidget)
    , m_layout(new QVBoxLayout(m_content)) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    m_layout->setContentsMargins(4, 6, 4, 6);
    m_layout->setSpacing(0);
    // The stretch takes the spare height, which keeps the rows at the top; addBlock relies on it
    // being the last item.
    m_layout->addStretch(1);
    m_content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setWidget(m_content);
}

void SidebarList::clear() {
    for (const QPointer<QWidget> &block : std::as_const(m_blocks)) {
        if (block) {
            // Deletion waits for the event loop, so the block is hidden and taken out of the
            // layout now; otherwise it would still show beside its replacement.
            block->hide();
            m_layout->removeWidget(block);
            block->deleteLater();
        }
    }
    m_blocks.clear();
}

void SidebarList::addBlock(QWidget *block) {
    block->setParent(m_content);
    // With two blocks the count is 3, stretch included, so the new one goes in at 2, just above
    // the stretch.
    m_layout->insertWidget(m_layout->count() - 1, block);
    m_blocks.append(block);
    const QList<SidebarRow *> rows = block->findChildren<SidebarRow *>();
    for (SidebarRow *row : rows)
        wire(row);
    // findChildren leaves out the block itself, which may be a lone row.
    if (auto *row = qobject_cast<SidebarRow *>(block))
        wire(row);
    // New rows take up the current selection without scrolling, so refilling the list does not
    // make it jump.
    applySelection(false);
    block->show();
}

void SidebarList::wire(SidebarRow *row) {
    connect(row, &SidebarRow::chosen, this, [this, row] {
        setFocus(Qt::MouseFocusReason);
        if (!row->tag().isEmpty())
            emit tagChosen(row->tag());
    });
}

QList<SidebarRow *> SidebarList::rows() const {
    QList<SidebarRow *> rows;
    for (const QPointer<QWidget> &block : m_blocks) {
        if (!block)
            continue;
        if (auto *row = qobject_cast<SidebarRow *>(block.data()))
            rows.append(row);
        rows.append(block->findChildren<SidebarRow *>());
    }
    return rows;
}

SidebarRow *SidebarList::rowForTag(const QString &tag) const {
    const QList<SidebarRow *> all = rows();
    for (SidebarRow *row : all) {
        if (row->tag() == tag)
            return row;
    }
    return nullptr;
}

void SidebarList::setSelectedTag(const std::optional<QString> &tag) {
    const bool changed = m_selectedTag != tag;
    m_selectedTag = tag;
    applySelection(changed);
}

void SidebarList::applySelection(bool reveal) {
    const QList<SidebarRow *> all = rows();
    for (SidebarRow *row : all) {
        const bool selected = m_selectedTag && !row->tag().isEmpty() && row->tag() == *m_selectedTag;
        row->setSelected(selected);
        if (selected && reveal)
            ensureWidgetVisible(row, 0, 0);
    }
}

void SidebarList::keyPressEvent(QKeyEvent *event) {
    if (event->key() != Qt::Key_Up && event->key() != Qt::Key_Down) {
        QScrollArea::keyPressEvent(event);
        return;
    }
    QList<SidebarRow *> choosable;
    const QList<SidebarRow *> all = rows();
    for (SidebarRow *row : all) {
        // Visibility is asked relative to the content, so rows in a hidden section are passed over
        // even while the whole list is hidden.
        if (!row->tag().isEmpty() && row->isVisibleTo(m_content))
            choosable.append(row);
    }
    if (choosable.isEmpty())
        return;
    qsizetype index = -1;
    for (qsizetype i = 0; i < choosable.size(); ++i) {
        if (choosable[i]->isSelected())
            index = i;
    }
    if (index < 0)
        index = event->key() == Qt::Key_Down ? 0 : choosable.size() - 1;
    else
        index = qBound<qsizetype>(0, index + (event->key() == Qt::Key_Down ? 1 : -1), choosable.size() - 1);
    emit tagChosen(choosable[index]->tag());
}

} // namespace kelm
