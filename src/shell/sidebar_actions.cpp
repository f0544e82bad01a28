/*
 * Fills the sidebar's menus, carries out what is picked there, and handles drops on collection
 * rows. The model can change while a menu is open, so actions hold a guarded model pointer, and
 * those of a row menu also a persistent index through which they find the row again when
 * triggered. A drop is read from its mime data, checked against the snapshot, and then becomes a
 * transfer of entries or a new order of collections. Moves from the menu and from a drag both end
 * in reorderCollection.
 */
#include "shell/sidebar_actions.h"

#include "platform/pasteboard_types.h"
#include "shell/sidebar_items.h"
#include "shell/sidebar_model.h"
#include "state/app_model.h"
#include "state/collection_ordering.h"
#include "state/work_overview.h"
#include "team/conversation/team_sidebar.h"
#include "team/model/team_model.h"
#include "ui/text/as_written.h"
#include "ui/text/menu_text.h"

#include <QMenu>
#include <QMimeData>
#include <QPointer>

namespace kelm {

namespace {

std::optional<Collection> findCollection(const AppModel &model, const QString &id) {
    for (const Collection &collection : model.snapshot().collections) {
        if (collection.id == id)
            return collection;
    }
    return std::nullopt;
}

// The row behind a menu's index, while it is still in the list.
const SidebarItem *rowOf(const QPersistentModelIndex &index) {
    // An invalid index has a null model, which the cast passes on as null. The pointer returned
    // leads into the model's own items, so the menu actions call this again instead of keeping it.
    const auto *rows = qobject_cast<const SidebarModel *>(index.model());
    if (!index.isValid() || !rows)
        return nullptr;
    return &rows->item(index.row());
}

// Performs a collection row's menu item as the current snapshot has it: the neighbours it moves
// between may have changed since the menu opened.
void performCollectionItem(AppModel &model, const SidebarItem &row, CollectionMenuItem::Kind kind) {
    // The row must have a collection ID; the menu action checks that before it calls.
    const std::optional<Collection> collection = findCollection(model, *row.collectionID);
    if (!collection)
        return;
    // Builds the item list again and takes the entry of the same kind. If a move was enabled when
    // the menu opened but is disabled by the time of the click, nothing happens.
    for (const CollectionMenuItem &item :
         collectionMenuItems(row.section, model.snapshot().collections, collection->id)) {
        if (item.kind != kind)
            continue;
        if (!item.enabled)
            return;
        switch (kind) {
        case CollectionMenuItem::Kind::MoveUp:
        case CollectionMenuItem::Kind::MoveDown:
            reorderCollection(model, *collection, item.beforeID);
            return;
        case CollectionMenuItem::Kind::Hide:
            model.setCollectionVisible(false, *collection, row.section);
            return;
        case CollectionMenuItem::Kind::Remove:
            // Nothing is removed yet: this sets the request that SheetHost watches, and its sheet
            // takes over from there.
            model.setCollectionForRemoval(*collection);
            return;
        case CollectionMenuItem::Kind::Separator:
            return;
        }
    }
}

void addAction(QMenu &menu, const QString &title, bool enabled, std::function<void()> perform) {
    QAction *action = menu.addAction(title);
    action->setEnabled(enabled);
    // The menu is the connection's context, so the callback can't run after the menu is destroyed.
    QObject::connect(action, &QAction::triggered, &menu, std::move(perform));
}

} // namespace

// The kind of row is settled by elimination: collection, then member, then overview. A row with a
// menu that is none of these gets the item for Releases.
void fillSidebarRowMenu(QMenu &menu, AppModel &model, const QPersistentModelIndex &index) {
    const SidebarItem *row = rowOf(index);
    if (!row || !row->hasMenu())
        return;
    QPointer<AppModel> guarded(&model);
    if (row->collectionID) {
        if (!findCollection(model, *row->collectionID)) // gone from the snapshot, not yet from the list
            return;
        for (const CollectionMenuItem &item :
             collectionMenuItems(row->section, model.snapshot().collections, *row->collectionID)) {
            if (item.kind == CollectionMenuItem::Kind::Separator) {
                menu.addSeparator();
                continue;
            }
            // Captures the kind alone, not the item, whose beforeID could be out of date by the
            // time of the click.
            addAction(menu, item.title, item.enabled, [guarded, index, kind = item.kind] {
                const SidebarItem *current = rowOf(index);
                if (guarded && current && current->collectionID)
                    performCollectionItem(*guarded, *current, kind);
            });
        }
        return;
    }
    if (row->memberID) {
        for (const TeamMember &member : model.team().members()) {
            if (member.id == *row->memberID)
                TeamSidebar::fillMemberMenu(menu, model, model.team(), member);
        }
        return;
    }
    if (row->overview) {
        addAction(menu, QStringLiteral("Hide from Work"), true, [guarded, index] {
            const SidebarItem *current = rowOf(index);
            if (guarded && current && current->overview)
                guarded->setWorkOverviewVisible(false, *current->overview);
        });
        return;
    }
    addAction(menu, QStringLiteral("Hide Releases"), true, [guarded, index] {
        if (guarded && rowOf(index))
            guarded->setReleasesVisible(false);
    });
}

// Lists everything the section can show, hidden entries included, with a check mark on the visible
// ones; the overviews come first where the section has them.
void fillSidebarShortcutMenu(QMenu &menu, AppModel &model, const QString &section) {
    QPointer<AppModel> guarded(&model);
    if (SidebarSectionStyle::of(section).overviewRows) {
        for (WorkOverview overview : workoverview::allCases()) {
            QAction *action = menu.addAction(workoverview::title(overview));
            action->setCheckable(true);
            // Set before toggled is connected, so that filling the menu doesn't write the
            // visibility back to the model.
            action->setChecked(model.workOverviewVisible(overview));
            QObject::connect(action, &QAction::toggled, &menu, [guarded, overview](bool on) {
                if (guarded)
                    guarded->setWorkOverviewVisible(on, overview);
            });
        }
        menu.addSeparator();
    }
    for (const Collection &collection : model.snapshot().collections) {
        QAction *action = ui::addMenuItem(menu, {collection.name});
        action->setCheckable(true);
        action->setChecked(model.sidebarVisibility().isVisible(collection.id, collection.projectId, section));
        // The collection is captured as a copy, because the loop's reference leads into a snapshot
        // that may be replaced while the menu is open.
        QObject::connect(action, &QAction::toggled, &menu, [guarded, collection, section](bool on) {
            if (guarded)
                guarded->setCollectionVisible(on, collection, section);
        });
    }
    menu.addSeparator();
    QObject::connect(menu.addAction(QStringLiteral("Show all")), &QAction::triggered, &menu,
                     [guarded, section] {
                         if (!guarded)
                             return;
                         // The project is read at the click, so the action applies to the one open
                         // then and does nothing without one.
                         if (const auto project = guarded->project())
                             guarded->showAllSidebarItems(project->id, section);
                     });
}

SidebarDrag readSidebarDrag(const QMimeData *mime) {
    SidebarDrag drag;
    drag.entryIDs = outlineDraggedEntryIDs(mime);
    // Entries take precedence: a drag that carries both formats is read as entries, and its
    // collection ID stays unset.
    if (drag.entryIDs.isEmpty() && mime && mime->hasFormat(collectionPasteboardType))
        drag.collectionID = QString::fromUtf8(mime->data(collectionPasteboardType));
    return drag;
}

bool sidebarRowAcceptsDrop(const AppModel &model, const SidebarItem &row, const QMimeData *mime) {
    // A row without a collection refuses every drop, and the test also guards the dereference that
    // follows.
    return row.collectionID &&
           sidebarRowAccepts(row.section, *row.collectionID, readSidebarDrag(mime), model.snapshot());
}

bool dropOnSidebarRow(AppModel &model, const SidebarItem &row, const QMimeData *mime, bool after) {
    // Checked again at the drop itself, so the result doesn't depend on an earlier answer given
    // while the drag was hovering.
    if (!sidebarRowAcceptsDrop(model, row, mime))
        return false;
    const QString id = *row.collectionID;
    const SidebarDrop drop = sidebarRowDrop(id, readSidebarDrag(mime), after, model.snapshot());
    switch (drop.kind) {
    case SidebarDrop::Kind::Refused:
        return false;
    case SidebarDrop::Kind::Transfer:
        model.batchOutline(drop.entries, QStringLiteral("transfer"),
                           QJsonObject{{QStringLiteral("targetCollectionId"), id}});
        return true;
    case SidebarDrop::Kind::Reorder:
        reorderCollection(model, *drop.collection, drop.beforeID);
        return true;
    case SidebarDrop::Kind::AlreadyInPlace:
        // Counts as handled although nothing changes, unlike a refused drop, which returns false.
        return true;
    }
    return false;
}

} // namespace kelm
