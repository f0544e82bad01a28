#include "projects/organization_team_list.h"

#include "projects/organization_team_accessible.h"
#include "projects/organization_team_model.h"
#include "ui/lists/scroll_anchor.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace kelm {

OrganizationTeamList::OrganizationTeamList(OrganizationTeamModel &rows, QWidget *parent)
    : QListView(parent)
    , m_rows(&rows) {
    setModel(&rows);
    // The overview reloads every few seconds, adding members above the ones in sight.
    ui::keepRowsStill(*this);
    // A reload that takes a button away from the current row hands the keyboard back to the row.
    const auto recheck = [this] { keepPartShown(); };
    connect(&rows, &QAbstractItemModel::dataChanged, this, recheck, Qt::QueuedConnection);
    connect(&rows, &QAbstractItemModel::rowsRemoved, this, recheck, Qt::QueuedConnection);
    connect(&rows, &QAbstractItemModel::rowsInserted, this, recheck, Qt::QueuedConnection);
    connect(&rows, &QAbstractItemModel::rowsMoved, this, recheck, Qt::QueuedConnection);
    connect(&rows, &QAbstractItemModel::modelReset, this, recheck, Qt::QueuedConnection);
}

QList<OrganizationTeamList::Part> OrganizationTeamList::parts(int row) const {
    if (row < 0 || row >= m_rows->rowCount())
        return {};
    const OrganizationTeamRow &shown = m_rows->row(row);
    QList<Part> parts{Part::Main};
    if (shown.kind != OrganizationTeamRow::Kind::Member || !shown.member)
        return parts;
    if (shown.member->needsInputCount >= 1)
        parts.append(Part::InputBadge);
    if (!shown.member->conversations.isEmpty())
        parts.append(Part::Menu);
    return parts;
}

void OrganizationTeamList::setKeyboardPart(Part part) {
    if (!parts(currentIndex().row()).contains(part))
        part = Part::Main;
    if (part == m_part)
        return;
    m_part = part;
    viewport()->update();
    announceOrganizationTeamFocus(this);
}

QRect OrganizationTeamList::partRect(int row, Part part) const {
    if (!parts(row).contains(part))
        return {};
    const QRect rect = visualRect(m_rows->index(row));
    if (part == Part::Main || !m_rows->row(row).member)
        return rect;
    const OrganizationTeamDelegate::MemberGeometry geometry =
        OrganizationTeamDelegate::memberGeometry(rect, *m_rows->row(row).member, font());
    return part == Part::InputBadge ? geometry.inputBadge : geometry.menu;
}

void OrganizationTeamList::press(int row, Part part) {
    if (parts(row).contains(part))
        emit pressed(row, part);
}

bool OrganizationTeamList::stepPart(bool forward) {
    const QList<Part> shown = parts(currentIndex().row());
    const qsizetype to = shown.indexOf(m_part) + (forward ? 1 : -1);
    if (to < 0 || to >= shown.size())
        return false;
    setKeyboardPart(shown.at(to));
    return true;
}

bool OrganizationTeamList::focusNextPrevChild(bool next) {
    // Tab walks the current row's buttons as it would real buttons of the row, then leaves the list.
    if (hasFocus() && stepPart(next))
        return true;
    return QListView::focusNextPrevChild(next);
}

void OrganizationTeamList::keyPressEvent(QKeyEvent *event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
            stepPart(event->key() == Qt::Key_Right);
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (currentIndex().isValid()) {
                press(currentIndex().row(), m_part);
                event->accept();
                return;
            }
            break;
        default:
            break;
        }
    }
    QListView::keyPressEvent(event);
}

void OrganizationTeamList::focusInEvent(QFocusEvent *event) {
    // Tab comes into a row at its start and Shift+Tab at its end, as into a row of real buttons; the
    // keyboard coming back from a popup or another window finds the control it left.
    const QList<Part> shown = parts(currentIndex().row());
    if (event->reason() == Qt::TabFocusReason || shown.isEmpty())
        m_part = Part::Main;
    else if (event->reason() == Qt::BacktabFocusReason)
        m_part = shown.last();
    else if (!shown.contains(m_part))
        m_part = Part::Main;
    QListView::focusInEvent(event);
    if (m_part != Part::Main)
        announceOrganizationTeamFocus(this);
}

void OrganizationTeamList::currentChanged(const QModelIndex &current, const QModelIndex &previous) {
    m_part = Part::Main;
    QListView::currentChanged(current, previous);
}

void OrganizationTeamList::keepPartShown() {
    if (!parts(currentIndex().row()).contains(m_part))
        setKeyboardPart(Part::Main);
}

} // namespace kelm
