#include "shell/sidebar_model.h"

#include <QSet>

#include <algorithm>

namespace kelm {

SidebarModel::SidebarModel(QObject *parent)
    : QAbstractListModel(parent) {}

int SidebarModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_items.size());
}

bool SidebarModel::isRow(const QModelIndex &index) const {
    return index.isValid() && index.model() == this && !index.parent().isValid() && index.column() == 0 &&
           index.row() < m_items.size();
}

QVariant SidebarModel::data(const QModelIndex &index, int role) const {
    if (!isRow(index))
        return {};
    const SidebarItem &item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return item.title;
    case Qt::ToolTipRole: {
        const QString tip = item.toolTip();
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::AccessibleTextRole:
        return item.accessibleName();
    case Qt::AccessibleDescriptionRole:
        if (item.shortcutMenu)
            return QStringLiteral("Choose shortcuts shown in ") + item.title;
        return item.collectionID ? QVariant(item.toolTip()) : QVariant();
    case KindRole:
        return int(item.kind);
    case KeyRole:
        return item.key;
    case SectionRole:
        return item.section;
    case SymbolRole:
        return item.symbol;
    case TagRole:
        return item.tag ? QVariant(*item.tag) : QVariant();
    case CollectionIDRole:
        return item.collectionID ? QVariant(*item.collectionID) : QVariant();
    case AttentionRole:
        return item.attention;
    case ShortcutMenuRole:
        return item.shortcutMenu;
    case SectionStartRole:
        return item.sectionStart;
    default:
        return {};
    }
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex &index) const {
    if (!isRow(index))
        return Qt::NoItemFlags;
    const SidebarItem &item = m_items.at(index.row());
    if (item.disabled)
        return Qt::ItemNeverHasChildren;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    if (item.selectable())
        flags |= Qt::ItemIsSelectable;
    if (item.collectionID)
        flags |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    return flags;
}

int SidebarModel::rowOfKey(const QString &key) const {
    if (!m_rowOfKeyValid) {
        m_rowOfKey.clear();
        m_rowOfKey.reserve(m_items.size());
        for (qsizetype row = 0; row < m_items.size(); ++row)
            m_rowOfKey.insert(m_items.at(row).key, int(row));
        m_rowOfKeyValid = true;
    }
    return m_rowOfKey.value(key, -1);
}

QModelIndex SidebarModel::indexOfKey(const QString &key) const {
    const int row = rowOfKey(key);
    return row < 0 ? QModelIndex() : index(row);
}

void SidebarModel::reset(QList<SidebarItem> items) {
    beginResetModel();
    m_items = std::move(items);
    m_rowOfKeyValid = false;
    endResetModel();
}

void SidebarModel::apply(const QList<SidebarItem> &items) {
    bool sameOrder = items.size() == m_items.size();
    for (qsizetype i = 0; sameOrder && i < items.size(); ++i)
        sameOrder = items.at(i).key == m_items.at(i).key && items.at(i).sameShape(m_items.at(i));
    if (!sameOrder) {
        removeMissing(items);
        placeInOrder(items);
    }
    updateContent(items);
}

int SidebarModel::findKey(const QString &key) const {
    for (qsizetype row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row).key == key)
            return int(row);
    }
    return -1;
}

void SidebarModel::removeMissing(const QList<SidebarItem> &items) {
    QHash<QString, qsizetype> next;
    next.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        next.insert(items.at(i).key, i);
    // A row whose shape changed goes too and comes back as a new one: views lay rows out again when
    // rows come and go, never when their content changes.
    const auto kept = [&](const SidebarItem &item) {
        const qsizetype at = next.value(item.key, -1);
        return at >= 0 && items.at(at).sameShape(item);
    };
    // From the end, one signal for each run of neighbours that go, so earlier rows keep their numbers.
    for (qsizetype last = m_items.size() - 1; last >= 0; --last) {
        if (kept(m_items.at(last)))
            continue;
        qsizetype first = last;
        while (first > 0 && !kept(m_items.at(first - 1)))
            --first;
        beginRemoveRows({}, int(first), int(last));
        m_items.remove(first, last - first + 1);
        m_rowOfKeyValid = false;
        endRemoveRows();
        last = first;
    }
}

void SidebarModel::placeInOrder(const QList<SidebarItem> &items) {
    QHash<QString, qsizetype> target;
    target.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        target.insert(items.at(i).key, i);

    // The longest run of remaining rows already in their new relative order stays where it is; every
    // other row moves once. A collection dragged to another place thus moves its own rows and no others.
    const qsizetype count = m_items.size();
    QList<qsizetype> position(count);
    for (qsizetype i = 0; i < count; ++i)
        position[i] = target.value(m_items.at(i).key);
    QList<qsizetype> tails;
    QList<qsizetype> previous(count, -1);
    for (qsizetype i = 0; i < count; ++i) {
        const auto it =
            std::lower_bound(tails.begin(), tails.end(), position[i],
                             [&](qsizetype tail, qsizetype value) { return position[tail] < value; });
        if (it != tails.begin())
            previous[i] = *(it - 1);
        if (it == tails.end())
            tails.append(i);
        else
            *it = i;
    }
    QSet<QString> stable;
    QSet<QString> present;
    stable.reserve(tails.size());
    present.reserve(count);
    for (qsizetype i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = previous[i])
        stable.insert(m_items.at(i).key);
    for (const SidebarItem &item : std::as_const(m_items))
        present.insert(item.key);

    // In the new order, every row that is not stable goes right after its new predecessor, which is in
    // place by then; stable rows keep their order, so at the end every row follows its predecessor.
    for (qsizetype i = 0; i < items.size();) {
        const QString &key = items.at(i).key;
        if (stable.contains(key)) {
            ++i;
            continue;
        }
        const int at = i == 0 ? 0 : findKey(items.at(i - 1).key) + 1;
        if (!present.contains(key)) {
            qsizetype end = i + 1;
            while (end < items.size() && !present.contains(items.at(end).key))
                ++end;
            beginInsertRows({}, at, at + int(end - i) - 1);
            for (qsizetype k = i; k < end; ++k) {
                m_items.insert(at + (k - i), items.at(k));
                present.insert(items.at(k).key);
            }
            m_rowOfKeyValid = false;
            endInsertRows();
            i = end;
            continue;
        }
        const int from = findKey(key);
        if (from != at && from + 1 != at) {
            beginMoveRows({}, from, from, {}, at);
            m_items.move(from, from < at ? at - 1 : at);
            m_rowOfKeyValid = false;
            endMoveRows();
        }
        ++i;
    }
}

void SidebarModel::updateContent(const QList<SidebarItem> &items) {
    // One signal for each run of neighbouring rows whose content changed. Reads go through at(): a list
    // still shared with its builder is not copied unless a row changes.
    qsizetype runStart = -1;
    const qsizetype count = m_items.size();
    for (qsizetype i = 0; i <= count; ++i) {
        const bool changed = i < count && !(m_items.at(i) == items.at(i));
        if (changed) {
            m_items[i] = items.at(i);
            if (runStart < 0)
                runStart = i;
        } else if (runStart >= 0) {
            emit dataChanged(index(int(runStart)), index(int(i - 1)));
            runStart = -1;
        }
    }
}

} // namespace kelm
