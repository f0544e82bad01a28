// The sidebar list as one item model, kept up to date by diffs: a new list of rows turns into the
// removals, moves and insertions of the rows whose place changed and a change of the rows whose content
// changed, so views keep their selection, hover, focus and scroll position through every update.
#pragma once

#include "shell/sidebar_items.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

namespace kelm {

class SidebarModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 1, // SidebarItem::Kind as int
        KeyRole,
        SectionRole,
        SymbolRole,
        TagRole,          // the navigation value, or an invalid variant
        CollectionIDRole, // or an invalid variant
        AttentionRole,
        ShortcutMenuRole,
        SectionStartRole,
    };

    explicit SidebarModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const QList<SidebarItem> &items() const { return m_items; }
    // The item of a valid row of this model.
    const SidebarItem &item(int row) const { return m_items.at(row); }
    // -1 when no item has the key.
    int rowOfKey(const QString &key) const;
    QModelIndex indexOfKey(const QString &key) const;

    // Changes the model into `items` (keys unique) with the fewest structural signals.
    void apply(const QList<SidebarItem> &items);
    // Replaces everything at once, as a reset.
    void reset(QList<SidebarItem> items);

private:
    bool isRow(const QModelIndex &index) const;
    void removeMissing(const QList<SidebarItem> &items);
    void placeInOrder(const QList<SidebarItem> &items);
    void updateContent(const QList<SidebarItem> &items);
    int findKey(const QString &key) const;

    QList<SidebarItem> m_items;
    mutable QHash<QString, int> m_rowOfKey; // rebuilt on demand after a structural change
    mutable bool m_rowOfKeyValid = false;
};

} // namespace kelm
