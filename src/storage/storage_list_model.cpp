/*
 * Lists the worktrees of a storage snapshot and draws each as a row with a check box, a Keep box
 * and an action button. The model's rows are pointers into the shared snapshot, so the snapshot
 * has to be held for as long as they are. setRows() compares the new list with the shown one and
 * reports single removals, insertions and changes, falling back to a reset when the two cannot be
 * matched in order. The delegate paints the controls rather than creating widgets, and painting,
 * tooltips and clicks share the rectangles from layout(). Clicks go out as signals and do not
 * alter the model.
 */
#include "storage/storage_list_model.h"

#include "model/text_parts.h"
#include "model/timestamps.h"
#include "ui/text/elided_label.h"
#include "ui/text/ui_style.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHash>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QToolTip>

#include <algorithm>
#include <utility>

namespace kelm {

namespace {

// Pixel measures used by layout() and, for the margin, by sizeHint(); the text column gets
// whatever width these leave.
constexpr int storageRowMargin = 10;
constexpr int storageRowSpacing = 12;
constexpr int storageSizeWidth = 150;
constexpr int storageKeepWidth = 65;
constexpr int storageActionWidth = 130;
constexpr int storageCheckWidth = 20;

} // namespace

StorageListModel::StorageListModel(QObject *parent)
    : QAbstractListModel(parent) {}

QString StorageListModel::subtitle(const StoredWorktree &row, const WorktreeStorageSnapshot *snapshot) {
    // Without a snapshot there is nothing to look the project id up in, so the row reads "No
    // project".
    const QString project = snapshot ? snapshot->projectName(row.projectId) : QStringLiteral("No project");
    // A deleted project's worktree has no member left to name.
    return joinedParts({project, row.memberName});
}

QString StorageListModel::usedText(const StoredWorktree &row) {
    // Kelm frees a worktree's space by archiving it, which keeps what Restore needs; a removed worktree
    // with nothing to restore was a folder deleted elsewhere and marked removed here.
    if (row.removed)
        return row.restorable ? QStringLiteral("Worktree space freed")
                              : QStringLiteral("Worktree marked removed");
    // A timestamp that does not parse is shown as it came rather than dropped.
    return QStringLiteral("Last used ") +
           (parseTimestamp(row.lastUsedAt) ? dateLabel(row.lastUsedAt) : row.lastUsedAt);
}

QString StorageListModel::sizeText(const StoredWorktree &row) {
    // Removal is tested first, so a removed row never shows a size still recorded for it. An unset
    // size reads "Not measured", while a measured 0 is formatted like any other number.
    if (row.removed)
        return QStringLiteral("Checkout removed");
    if (row.checkoutBytes)
        return formattedBytes(*row.checkoutBytes);
    return QStringLiteral("Not measured");
}

QString StorageListModel::selectName(const StoredWorktree &row) {
    return QStringLiteral("Select ") + row.title;
}

QString StorageListModel::actionTitle(const StoredWorktree &row) {
    // Only restorable picks the wording, here and in the name and help below; whether the button
    // can be pressed is decided separately by canAct().
    return row.restorable ? QStringLiteral("Restore") : QString::fromUtf8("Free up space…");
}

QString StorageListModel::actionName(const StoredWorktree &row) {
    return (row.restorable ? QStringLiteral("Restore worktree for ") : QStringLiteral("Free up space for ")) +
           row.title;
}

QString StorageListModel::actionHelp(const StoredWorktree &row) {
    return row.restorable ? QStringLiteral("Put the checkout back with the source changes kept for it.")
                          : QStringLiteral("View worktree storage details and archive options.");
}

// Tells whether a row would look and behave the same under both snapshots; the caller has already
// matched the ids. Project names are looked up in each row's own snapshot because a renamed
// project changes the subtitle while projectId stays equal. A field newly drawn in the row must be
// compared here too, or the view would not be told to repaint it.
bool StorageListModel::sameRow(const StoredWorktree &old, const WorktreeStorageSnapshot &oldSnapshot,
                               const StoredWorktree &row, const WorktreeStorageSnapshot &snapshot) {
    return old.title == row.title && old.memberName == row.memberName && old.lastUsedAt == row.lastUsedAt &&
           old.detail == row.detail && old.projectId == row.projectId && old.kept == row.kept &&
           old.removed == row.removed && old.restorable == row.restorable && old.canClean == row.canClean &&
           old.busy == row.busy && old.checkoutBytes == row.checkoutBytes &&
           old.recoveryBytes == row.recoveryBytes &&
           oldSnapshot.projectName(old.projectId) == snapshot.projectName(row.projectId);
}

// The entries of listed are indexes into snapshot->worktrees, not ids. They must be ascending for
// the pairing of rows from the same snapshot to work.
void StorageListModel::setRows(std::shared_ptr<const WorktreeStorageSnapshot> snapshot,
                               QList<qsizetype> listed, const QSet<QString> &selected) {
    // With listed emptied, the branch below is certain to be taken, so nothing further down
    // dereferences a null snapshot.
    if (!snapshot)
        listed.clear();
    // A first list, or an empty one, is cheaper to show whole.
    if (m_rows.isEmpty() || listed.isEmpty()) {
        resetRows(std::move(snapshot), listed, selected);
        return;
    }
    // The rows shown now point into the previous snapshot: it lives until the new rows replace them.
    const std::shared_ptr<const WorktreeStorageSnapshot> previous = m_snapshot;
    const bool sameSnapshot = previous == snapshot;
    // Refers into the snapshot object, not the pointer, so it stays valid after the pointer is
    // moved into m_snapshot.
    const QList<StoredWorktree> &worktrees = snapshot->worktrees;

    // Where each row shown now stands in the new list, or -1. Both lists keep the core's order, so rows
    // common to both stand in the same order unless the core reordered them; that case alone resets.
    QList<qsizetype> newPosition(m_rows.size(), -1);
    bool ordered = true;
    if (sameSnapshot) {
        // A filter or selection change: the rows are the snapshot's own, in its order, so one walk pairs
        // them.
        qsizetype at = 0;
        // Addresses within one list rise with the index, so comparing pointers compares positions.
        // With worktrees 0, 2, 3 shown and 2, 3, 5 listed, row 0 finds no match, row 2 pairs with
        // position 0 and row 3 with position 1, giving -1, 0, 1.
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            while (at < listed.size() && &worktrees.at(listed.at(at)) < m_rows.at(i))
                ++at;
            if (at < listed.size() && &worktrees.at(listed.at(at)) == m_rows.at(i))
                newPosition[i] = at;
        }
    } else {
        // Rows of different snapshots have different addresses, so they are matched by id instead.
        QHash<QString, qsizetype> newIndex;
        newIndex.reserve(listed.size());
        for (qsizetype i = 0; i < listed.size(); ++i)
            newIndex.insert(worktrees.at(listed.at(i)).id, i);
        // Duplicate ids collapse in the hash and make it smaller than the list; rows could not be
        // paired one to one then, so this leads to a reset.
        ordered = newIndex.size() == listed.size();
        for (qsizetype i = 0; ordered && i < m_rows.size(); ++i)
            newPosition[i] = newIndex.value(m_rows.at(i)->id, -1);
    }
    // The surviving rows must have strictly rising positions: 0, -1, 2 passes, while 2, 0 means a
    // reorder. If last is still -1 afterwards, no shown row survives and a reset does the job.
    qsizetype last = -1;
    for (qsizetype i = 0; ordered && i < newPosition.size(); ++i) {
        if (newPosition.at(i) < 0)
            continue;
        ordered = newPosition.at(i) > last;
        last = newPosition.at(i);
    }
    if (!ordered || last < 0) {
        resetRows(std::move(snapshot), listed, selected);
        return;
    }

    // The new snapshot and selection are in place before the first signal, because views may read
    // the model as soon as rows change. The old selection is kept to find rows whose check box
    // differs.
    m_snapshot = std::move(snapshot);
    const QSet<QString> wasSelected = std::exchange(m_selected, selected);
    // Removals, from the back so indexes stay valid.
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        if (newPosition.at(i) >= 0)
            continue;
        // Each change sits between its begin and end calls, which views need to keep their indexes
        // right. m_subtitles changes along with m_rows so that both stay the same length.
        beginRemoveRows({}, int(i), int(i));
        m_rows.removeAt(i);
        m_subtitles.removeAt(i);
        endRemoveRows();
    }
    // Insertions and changes, walking the new list.
    for (qsizetype i = 0; i < listed.size(); ++i) {
        const StoredWorktree *row = &worktrees.at(listed.at(i));
        if (i < m_rows.size() && (sameSnapshot ? m_rows.at(i) == row : m_rows.at(i)->id == row->id)) {
            const StoredWorktree *old = m_rows.at(i);
            // Within one snapshot the row's data cannot differ, so only its selection is compared.
            const bool same = (sameSnapshot || sameRow(*old, *previous, *row, *m_snapshot)) &&
                              wasSelected.contains(row->id) == m_selected.contains(row->id);
            // The pointer is replaced even when the row looks the same, since the old one points
            // into a snapshot that may be freed when this function returns. The stored subtitle is
            // dropped with it, as the project name may have changed.
            if (old != row) {
                m_rows[i] = row;
                m_subtitles[i] = QString();
            }
            if (!same)
                emit dataChanged(index(int(i)), index(int(i)));
            continue;
        }
        beginInsertRows({}, int(i), int(i));
        m_rows.insert(i, row);
        m_subtitles.insert(i, QString());
        endInsertRows();
    }
}

// Replaces everything at once. Views lose their current row and selection on a model reset, which
// is why setRows() prefers single changes. A null snapshot is fine only with an empty list, as the
// loop dereferences it.
void StorageListModel::resetRows(std::shared_ptr<const WorktreeStorageSnapshot> snapshot,
                                 const QList<qsizetype> &listed, const QSet<QString> &selected) {
    beginResetModel();
    m_snapshot = std::move(snapshot);
    m_rows.clear();
    m_rows.reserve(listed.size());
    for (qsizetype i : listed)
        m_rows.append(&m_snapshot->worktrees.at(i));
    // Creates one null string per row, which data() takes to mean the subtitle has not been built
    // yet.
    m_subtitles = QList<QString>(listed.size());
    m_selected = selected;
    endResetModel();
}

int StorageListModel::rowCount(const QModelIndex &parent) const {
    // Rows have no children; a flat model must answer 0 for a valid parent.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant StorageListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const StoredWorktree &row = *m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.title;
    case Qt::ToolTipRole:
        // An empty detail returns an invalid value, so no empty tooltip is offered.
        return row.detail.isEmpty() ? QVariant() : QVariant(row.detail);
    case Qt::AccessibleDescriptionRole:
        // The controls drawn in the row are reached by keys on the row itself.
        return QStringLiteral("Return: ") + actionTitle(row) +
               (canSelect(row) ? QStringLiteral(". Space: select or clear") : QString()) +
               QStringLiteral(". Menu key: Keep and the other actions.");
    case IdRole:
        return row.id;
    case SubtitleRole: {
        // Built on the first read and then kept, so repaints skip the project lookup. The
        // reference writes the result straight into the list.
        QString &subtitle = m_subtitles[index.row()];
        if (subtitle.isNull())
            subtitle = StorageListModel::subtitle(row, m_snapshot.get());
        return subtitle;
    }
    case UsedRole:
        return usedText(row);
    case SizeRole:
        return sizeText(row);
    case RecoveryRole:
        // With nothing kept for recovery the value is invalid, and paint() leaves the line out.
        return row.recoveryBytes >= 1
                   ? QVariant(QStringLiteral("Recovery: ") + formattedBytes(row.recoveryBytes))
                   : QVariant();
    case SelectedRole:
        return m_selected.contains(row.id);
    default:
        return {};
    }
}

StorageRowDelegate::StorageRowDelegate(QObject *parent)
    : QStyledItemDelegate(parent) {}

// Places the columns from the right edge inwards and gives the text the rest. For a rect 600 wide
// at x 0, the action starts at 460, Keep at 383, the size at 221 and the text at 42 with a width
// of 167. QRect::right() is the last pixel inside, hence the added ones. In a narrow view the text
// width stops at 0 instead of going negative.
StorageRowDelegate::Layout StorageRowDelegate::layout(const QRect &rect) {
    const QRect inner =
        rect.adjusted(storageRowMargin, storageRowMargin, -storageRowMargin, -storageRowMargin);
    Layout out;
    // Only the rect is passed in, so the control heights come from the application font, and every
    // caller gets the same areas for the same rect.
    const int lineHeight = QFontMetrics(QApplication::font()).height() + 6;
    out.select = QRect(inner.left(), inner.top(), storageCheckWidth, lineHeight);
    out.action =
        QRect(inner.right() - storageActionWidth + 1, inner.top(), storageActionWidth, lineHeight + 4);
    out.keep = QRect(out.action.left() - storageRowSpacing - storageKeepWidth, inner.top(), storageKeepWidth,
                     lineHeight);
    out.size = QRect(out.keep.left() - storageRowSpacing - storageSizeWidth, inner.top(), storageSizeWidth,
                     inner.height());
    const int textLeft = out.select.right() + 1 + storageRowSpacing;
    out.text = QRect(textLeft, inner.top(), std::max(0, out.size.left() - storageRowSpacing - textLeft),
                     inner.height());
    return out;
}

QSize StorageRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const QFont caption = ui::font(ui::TextStyle::Caption, option.font);
    const int lines = 1;
    // Adds up the lines as paint() stacks them, with the same gap of 3. With a body font 16 high
    // and a caption 13 high, that is 16 + 2 * 16 = 48, or 64 with a detail line. The margins and
    // one pixel for the separator make it 69 or 85.
    int height = QFontMetrics(option.font).height() * lines + 2 * (QFontMetrics(caption).height() + 3);
    const StorageListModel *model = qobject_cast<const StorageListModel *>(index.model());
    if (model && !model->worktree(index.row()).detail.isEmpty())
        height += QFontMetrics(caption).height() + 3;
    // The minimum of font height plus 10 matches the action button's height in layout() when both
    // use the same font, so the button fits even beside short text.
    return QSize(600, std::max(height, QFontMetrics(option.font).height() + 10) + 2 * storageRowMargin + 1);
}

void StorageRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const {
    // The cast fails for a proxy model, and then nothing is painted, so the view has to use
    // StorageListModel directly.
    const StorageListModel *model = qobject_cast<const StorageListModel *>(index.model());
    if (!model)
        return;
    const StoredWorktree &row = model->worktree(index.row());
    const bool enabled = option.state & QStyle::State_Enabled;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    const Layout at = layout(option.rect);
    painter->save();

    // Draws a check box through the style. It looks enabled only when both the view and this
    // control are, and the palette group is switched as well so that the label is greyed with the
    // box.
    const auto check = [&](const QRect &rect, bool on, bool active, const QString &text) {
        QStyleOptionButton box;
        box.rect = rect;
        box.text = text;
        box.state = (on ? QStyle::State_On : QStyle::State_Off) |
                    (active && enabled ? QStyle::State_Enabled : QStyle::State_None);
        box.palette = option.palette;
        if (!(active && enabled))
            box.palette.setCurrentColorGroup(QPalette::Disabled);
        painter->setFont(option.font);
        box.fontMetrics = option.fontMetrics;
        style->drawControl(QStyle::CE_CheckBox, &box, painter, widget);
    };
    check(at.select, index.data(StorageListModel::SelectedRole).toBool(), row.canClean, QString());

    const QColor secondary = ui::secondaryTextColor(widget);
    const QColor primary =
        option.palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text);
    QFont titleFont = option.font;
    titleFont.setWeight(QFont::Medium);
    const QFont caption = ui::font(ui::TextStyle::Caption, option.font);
    int y = at.text.top();
    // Draws one elided line at y and moves y down past it, so calls stack in order. A caller
    // starting another column has to set y again first.
    const auto line = [&](const QString &text, const QFont &font, const QColor &colour, const QRect &column,
                          Qt::Alignment align) {
        const QFontMetrics metrics(font);
        painter->setFont(font);
        painter->setPen(colour);
        const QRect rect(column.left(), y, column.width(), metrics.height());
        painter->drawText(rect, int(align) | Qt::AlignVCenter | Qt::TextSingleLine,
                          ui::ElidedLabel::elided(text, metrics, column.width()));
        y += metrics.height() + 3;
    };
    line(row.title, titleFont, primary, at.text, Qt::AlignLeft);
    line(index.data(StorageListModel::SubtitleRole).toString(), caption, secondary, at.text, Qt::AlignLeft);
    line(index.data(StorageListModel::UsedRole).toString(), caption, secondary, at.text, Qt::AlignLeft);
    if (!row.detail.isEmpty())
        line(row.detail, caption, secondary, at.text, Qt::AlignLeft);

    // The size column starts at the top again, beside the title.
    y = at.size.top();
    line(index.data(StorageListModel::SizeRole).toString(), option.font, primary, at.size, Qt::AlignRight);
    const QVariant recovery = index.data(StorageListModel::RecoveryRole);
    if (recovery.isValid())
        line(recovery.toString(), caption, secondary, at.size, Qt::AlignRight);

    // The conditions that enable the controls here are repeated in editorEvent(); change both
    // together, or a box could look active and ignore clicks.
    check(at.keep, row.kept, !row.removed && !row.busy, QStringLiteral("Keep"));

    QStyleOptionButton button;
    button.rect = at.action;
    button.text = StorageListModel::actionTitle(row);
    button.state = QStyle::State_Raised |
                   (enabled && StorageListModel::canAct(row) ? QStyle::State_Enabled : QStyle::State_None);
    button.palette = option.palette;
    if (!(enabled && StorageListModel::canAct(row)))
        button.palette.setCurrentColorGroup(QPalette::Disabled);
    button.fontMetrics = option.fontMetrics;
    painter->setFont(option.font);
    style->drawControl(QStyle::CE_PushButton, &button, painter, widget);

    // Runs along the rect's last pixel row, below the bottom margin.
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    // The row the arrow keys reached, where Return, Space and the menu key act.
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.rect = option.rect.adjusted(1, 1, -1, -1);
        focus.palette = option.palette;
        focus.state = option.state;
        focus.backgroundColor = option.palette.color(QPalette::Base);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
    painter->restore();
}

// The check box and the action button have their own tooltips. Elsewhere the base class answers
// with the model's ToolTipRole, which is the row's detail.
bool StorageRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                   const QStyleOptionViewItem &option, const QModelIndex &index) {
    const auto *list = qobject_cast<const StorageListModel *>(index.model());
    if (!list || !event || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const StoredWorktree &row = list->worktree(index.row());
    const Layout at = layout(option.rect);
    QString text;
    if (at.select.contains(event->pos()))
        text = StorageListModel::selectName(row);
    else if (at.action.contains(event->pos()))
        text = StorageListModel::actionHelp(row);
    if (text.isEmpty())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QToolTip::showText(event->globalPos(), text, view);
    return true;
}

bool StorageRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                     const QStyleOptionViewItem &option, const QModelIndex &index) {
    // Acts when the button is released; a press or any other event is left to the base class.
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *list = qobject_cast<const StorageListModel *>(model);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (!list || mouse->button() != Qt::LeftButton || !(option.state & QStyle::State_Enabled))
        return false;
    const StoredWorktree &row = list->worktree(index.row());
    const Layout at = layout(option.rect);
    // The mouse position and option.rect are both in viewport coordinates, so they can be compared
    // directly.
    const QPoint point = mouse->position().toPoint();
    if (at.select.contains(point) && row.canClean) {
        // Sends the row with the opposite of the shown state as the wanted one; the receiver has
        // to carry it out, as nothing is stored here.
        emit selectToggled(index.row(), !index.data(StorageListModel::SelectedRole).toBool());
        return true;
    }
    if (at.keep.contains(point) && !row.removed && !row.busy) {
        emit keepToggled(index.row(), !row.kept);
        return true;
    }
    // A click on a greyed button falls through to false, as do clicks on the text.
    if (at.action.contains(point) && StorageListModel::canAct(row)) {
        emit actionClicked(index.row());
        return true;
    }
    return false;
}

} // namespace kelm
