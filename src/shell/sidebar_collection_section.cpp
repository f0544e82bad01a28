/*
 * Builds one section of the sidebar as a column of widgets: the header, then the overview rows if
 * the section's style has them, then a row for each collection visible there. The constructor
 * reads the model's snapshot and lays the widgets out from it. The closures given to rows and
 * menus hold a guarded pointer to the model and test it first, because they can run after the
 * model has gone. Drops and row menus read the snapshot again when they run, so they judge the
 * state of that moment and not the one the row was built from.
 */
#include "shell/sidebar_collection_section.h"

#include "state/app_model.h"
#include "state/navigation.h"
#include "ui/sidebar_row.h"
#include "state/sidebar_section_rules.h"
#include "ui/ui_style.h"
#include "state/work_overview.h"
#include "platform/icons.h"
#include "platform/pasteboard_types.h"
#include "state/collection_ordering.h"
#include "ui/native_order_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelm {

// Callers must test the result before using it, as a count of 0 or less gives a null pointer. Made
// without a parent, the label has no owner until the caller places it in a widget.
QWidget *makeAttentionCount(int count, QWidget *parent) {
    if (count < 1)
        return nullptr;
    auto *label = new QLabel(QString::number(count), parent);
    QFont font = ui::font(ui::TextStyle::Caption, label->font());
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ui::attentionColor());
    label->setPalette(palette);
    label->setObjectName(QStringLiteral("attentionCount"));
    return label;
}

// m_now is taken once here, so the counts and titles of the section's rows are all worked out for
// the same moment. The constructor connects to no signal of the model: a later snapshot does not
// alter the rows laid out here.
CollectionSidebarSection::CollectionSidebarSection(AppModel &model, const QString &section, QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_section(section)
    , m_now(QDateTime::currentDateTimeUtc()) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader());

    const SidebarSectionStyle style = SidebarSectionStyle::of(section);
    if (style.overviewRows) {
        for (WorkOverview overview : workoverview::allCases()) {
            if (model.workOverviewVisible(overview))
                layout->addWidget(makeOverviewRow(static_cast<int>(overview)));
        }
    }
    const Snapshot &snapshot = model.snapshot();
    for (const Collection &collection : snapshot.collections) {
        if (model.sidebarVisibility().isVisible(collection.id, collection.projectId, section))
            layout->addWidget(makeCollectionRow(collection));
    }
}

QWidget *CollectionSidebarSection::makeHeader() {
    const SidebarSectionStyle style = SidebarSectionStyle::of(m_section);
    auto *header = new QWidget(this);
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(12, 2, 8, 2);
    auto *title = new QLabel(style.title, header);
    QFont font = ui::font(ui::TextStyle::Caption, title->font());
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    ui::makeSecondary(title);
    layout->addWidget(title, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    if (style.shortcutMenu) {
        auto *button = new QToolButton(header);
        button->setIcon(Icons::icon(QStringLiteral("gearshape")));
        button->setIconSize(QSize(14, 14));
        button->setFixedWidth(22);
        button->setAutoRaise(true);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
        button->setToolTip(QStringLiteral("Choose shortcuts shown in ") + style.title);
        button->setAccessibleName(style.title + QStringLiteral(" shortcut visibility"));
        button->setObjectName(QStringLiteral("shortcutMenu"));
        auto *menu = new QMenu(button);
        // Filled anew at each opening so that the ticks show the current visibility. Without
        // clear() the entries of the previous opening would stay and be listed twice.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            menu->clear();
            fillShortcutMenu(*menu);
        });
        button->setMenu(menu);
        layout->addWidget(button, 0, Qt::AlignVCenter);
    }
    return header;
}

void CollectionSidebarSection::fillShortcutMenu(QMenu &menu) {
    if (!m_model)
        return;
    QPointer<AppModel> model = m_model;
    if (SidebarSectionStyle::of(m_section).overviewRows) {
        for (WorkOverview overview : workoverview::allCases()) {
            QAction *action = menu.addAction(workoverview::title(overview));
            action->setCheckable(true);
            // Ticked before toggled is connected. In the other order, filling the menu would
            // itself run the handler and write each visible overview back to the model.
            action->setChecked(model->workOverviewVisible(overview));
            connect(action, &QAction::toggled, &menu, [model, overview](bool on) {
                if (model)
                    model->setWorkOverviewVisible(on, overview);
            });
        }
        menu.addSeparator();
    }
    const QString section = m_section;
    // Hidden collections are listed too, unticked, since this menu is where a single one can be
    // brought back.
    for (const Collection &collection : model->snapshot().collections) {
        QAction *action = menu.addAction(collection.name);
        action->setCheckable(true);
        action->setChecked(
            model->sidebarVisibility().isVisible(collection.id, collection.projectId, section));
        // The closure keeps its own copy of the collection, because the loop's reference points
        // into the model's snapshot and the action is chosen later.
        connect(action, &QAction::toggled, &menu, [model, collection, section](bool on) {
            if (model)
                model->setCollectionVisible(on, collection, section);
        });
    }
    menu.addSeparator();
    // The project is asked for when the action is chosen, not when the menu is filled; with no
    // project nothing happens.
    connect(menu.addAction(QStringLiteral("Show all")), &QAction::triggered, &menu, [model, section] {
        if (!model)
            return;
        if (const auto project = model->project())
            model->showAllSidebarItems(project->id, section);
    });
}

// The overview travels as an int because the class's header does not declare WorkOverview, so
// `value` must be one of that enum's values.
QWidget *CollectionSidebarSection::makeOverviewRow(int value) {
    const auto overview = static_cast<WorkOverview>(value);
    const Snapshot &snapshot = m_model->snapshot();
    // All counts the runs held in snapshot.work, the other overview the snapshot's own runs; both
    // are measured against m_now.
    const int count = overview == WorkOverview::All ? attentionCount(snapshot.work.runs, m_now)
                                                    : attentionCount(snapshot.runs, m_now);
    auto *row = new SidebarRow(workoverview::symbol(overview), workoverview::title(overview),
                               workoverview::navigationValue(overview), this);
    if (QWidget *badge = makeAttentionCount(count))
        row->setTrailing(badge);
    QPointer<AppModel> model = m_model;
    row->menuBuilder = [model, overview](QMenu &menu) {
        QObject::connect(menu.addAction(QStringLiteral("Hide from Work")), &QAction::triggered, &menu,
                         [model, overview] {
                             if (model)
                                 model->setWorkOverviewVisible(false, overview);
                         });
    };
    return row;
}

// Entries win over a collection: the collection's id is read only when the data holds no entry
// ids, so a drag never carries both. If neither is found, both fields stay empty.
SidebarDrag CollectionSidebarSection::readDrag(const QMimeData *mime) {
    SidebarDrag drag;
    drag.entryIDs = outlineDraggedEntryIDs(mime);
    if (drag.entryIDs.isEmpty() && mime && mime->hasFormat(collectionPasteboardType))
        drag.collectionID = QString::fromUtf8(mime->data(collectionPasteboardType));
    return drag;
}

NativeOrderRow *CollectionSidebarSection::makeCollectionRow(const Collection &collection) {
    const SidebarSectionStyle style = SidebarSectionStyle::of(m_section);
    const QString section = m_section;
    // The section is part of the tag because the same collection can have a row in several
    // sections: id "c1" gives "roadmap:c1" in one and "work:c1" in another, and choosing one does
    // not choose the other.
    const QString tag = section + QLatin1Char(':') + collection.id;
    QPointer<AppModel> model = m_model;
    const QString id = collection.id;

    NativeOrderRowConfig config;
    config.title = collectionRowTitle(section, collection, m_model->snapshot().runs, m_now);
    config.symbol = style.rowSymbol;
    config.id = id;
    config.type = collectionPasteboardType;
    config.draggable = true;
    config.select = [model, tag] {
        if (model)
            model->setNavigation(tag);
    };
    // Reads the drag with the same readDrag as the drop below, so both judge the same contents,
    // each against the snapshot current at its call.
    config.accepts = [model, section, id](const QMimeData *mime) {
        return model && sidebarRowAccepts(section, id, readDrag(mime), model->snapshot());
    };
    // The result tells whether the drop was taken, not whether something moved: a collection
    // dropped where it already stands gives true, a refused drop or a vanished model gives false.
    config.drop = [model, id](const QMimeData *mime, bool after) {
        if (!model)
            return false;
        const SidebarDrop drop = sidebarRowDrop(id, readDrag(mime), after, model->snapshot());
        switch (drop.kind) {
        case SidebarDrop::Kind::Refused:
            return false;
        case SidebarDrop::Kind::Transfer:
            model->batchOutline(drop.entries, QStringLiteral("transfer"),
                                QJsonObject{{QStringLiteral("targetCollectionId"), id}});
            return true;
        case SidebarDrop::Kind::Reorder:
            // Relies on sidebarRowDrop having set drop.collection for a Reorder, as it is
            // dereferenced without a test.
            reorderCollection(*model, *drop.collection, drop.beforeID);
            return true;
        case SidebarDrop::Kind::AlreadyInPlace:
            return true;
        }
        return false;
    };
    config.menuItems = [model, section, id] {
        QList<NativeRowMenuItem> items;
        if (!model)
            return items;
        // A copy of the list, so the loops below do not depend on the model's snapshot staying as
        // it is.
        const QList<Collection> collections = model->snapshot().collections;
        std::optional<Collection> collection;
        for (const Collection &candidate : collections) {
            if (candidate.id == id)
                collection = candidate;
        }
        if (!collection) // gone since the row was built
            return items;
        for (const CollectionMenuItem &item : collectionMenuItems(section, collections, id)) {
            switch (item.kind) {
            case CollectionMenuItem::Kind::Separator:
                items.append(NativeRowMenuItem::separator());
                break;
            case CollectionMenuItem::Kind::MoveUp:
            case CollectionMenuItem::Kind::MoveDown:
                // Moving up and moving down share this code because the direction lies wholly in
                // item.beforeID, the place worked out when the menu was built.
                items.append(NativeRowMenuItem::action(item.title, item.enabled,
                                                       [model, c = *collection, before = item.beforeID] {
                                                           if (model)
                                                               reorderCollection(*model, c, before);
                                                       }));
                break;
            case CollectionMenuItem::Kind::Hide:
                items.append(
                    NativeRowMenuItem::action(item.title, item.enabled, [model, c = *collection, section] {
                        if (model)
                            model->setCollectionVisible(false, c, section);
                    }));
                break;
            case CollectionMenuItem::Kind::Remove:
                // Deletes nothing itself; it only hands the collection to the model as the one to
                // be removed.
                items.append(NativeRowMenuItem::action(item.title, item.enabled, [model, c = *collection] {
                    if (model)
                        model->setCollectionForRemoval(c);
                }));
                break;
            }
        }
        return items;
    };
    // `config` is moved from here, so everything must be set on it before this line. The new row
    // is a child of the section, but the constructor is what puts it in the layout.
    auto *row = new NativeOrderRow(std::move(config), tag, this);
    // Passed on as the section's own signals, so a listener connects once to the section and not
    // to each row.
    connect(row, &NativeOrderRow::dragStarted, this, &CollectionSidebarSection::rowDragStarted);
    connect(row, &NativeOrderRow::dragFinished, this, &CollectionSidebarSection::rowDragFinished);
    return row;
}

} // namespace kelm
