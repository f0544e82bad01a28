/*
 * Keeps a table of slots, one for each request field of the model or its Sheets object, and turns
 * those fields into modal dialogs. The constructor fills the table with functions that read, clear
 * and build, plus a key where a request names a thing rather than a flag, and ties each change
 * signal to sync. A changed field runs sync, which opens, keeps, replaces or closes the dialog; a
 * dialog the person closes clears its field in turn. Slots are known by their index, so the table
 * only grows. Team member sheets go through a TeamSheetHost, which shares only the quit action.
 */
#include "shell/sheet_host.h"

#include <QAction>

#include <memory>

#include "collections/name_sheet.h"
#include "collections/remove_collection_sheet.h"
#include "collections/trash_sheet.h"
#include "integrations/connections_sheet.h"
#include "integrations/integrations_sheet.h"
#include "projects/manage_projects_sheet.h"
#include "schedules/intake_sheet.h"
#include "schedules/member_maintenance_view.h"
#include "services/feedback/views/feedback_sheet.h"
#include "services/views/companion_setup.h"
#include "shell/sidebar_view.h"
#include "shell/team_sheet_host.h"
#include "state/app_model.h"
#include "storage/storage_view.h"
#include "team/members/codex_accounts_sheet.h"
#include "team/members/team_runtime_sheet.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/sheets/sheet_owner.h"
#include "work/run_detail.h"
#include "work/task_batch_sheet.h"
#include "work/task_closure_sheet.h"
#include "workflows/views/steps_sheet.h"

namespace kelm {

namespace {

// The collection a sheet is open for, while the snapshot still lists it.
std::optional<Collection> listedCollection(const AppModel &model, const std::optional<QString> &id) {
    // No ID means no request. A match comes back as a copy, so it outlives the snapshot it was
    // read from.
    if (!id)
        return std::nullopt;
    for (const Collection &collection : model.snapshot().collections) {
        if (collection.id == *id)
            return collection;
    }
    return std::nullopt;
}

std::optional<Collection> intakeCollection(const AppModel &model) {
    return listedCollection(model, model.sheets().intakeCollectionID());
}

// The steps slot asks this twice, first to decide whether the sheet is wanted and then to get the
// collection to edit, so an ID that isn't listed never reaches the editor's constructor.
std::optional<Collection> stepsCollection(const AppModel &model) {
    return listedCollection(model, model.stepsCollectionID());
}

} // namespace

// Since add also syncs, a field that is already set opens its sheet here, before setQuitAction can
// have been called.
SheetHost::SheetHost(AppModel &model, QWidget *window)
    : QObject(window)
    , m_model(&model)
    , m_window(window) {
    // The slots' functions hold this plain pointer, so sync and the closing handlers test the
    // guarded m_model before they call them.
    AppModel *m = &model;
    // A Boolean flag of the model: the sheet shows while it is true and clears it when it closes.
    const auto flag = [this, m](const char *field, bool (AppModel::*get)() const, void (AppModel::*set)(bool),
                                void (AppModel::*changed)(), std::function<QDialog *(QWidget *)> make) {
        // Without a key function the key stays empty: a repeated signal while the flag is true
        // finds the sheet open under the same key and leaves it alone.
        add(Slot{QString::fromLatin1(field), [m, get] { return (m->*get)(); }, [m, set] { (m->*set)(false); },
                 std::move(make), nullptr, nullptr, QString()},
            changed);
    };
    flag("showingTaskBatch", &AppModel::showingTaskBatch, &AppModel::setShowingTaskBatch,
         &AppModel::showingTaskBatchChanged,
         [m](QWidget *p) { return new TaskBatchSheet(*m, m->team(), p); });
    flag("showingCompanion", &AppModel::showingCompanion, &AppModel::setShowingCompanion,
         &AppModel::showingCompanionChanged, [m](QWidget *p) { return new CompanionSetup(m->team(), p); });
    flag("showingCodexSetup", &AppModel::showingCodexSetup, &AppModel::setShowingCodexSetup,
         &AppModel::showingCodexSetupChanged, [m](QWidget *p) { return new TeamRuntimeSheet(m->team(), p); });
    flag("showingStorage", &AppModel::showingStorage, &AppModel::setShowingStorage,
         &AppModel::showingStorageChanged, [m](QWidget *p) {
             auto *storage = new StorageView(m->team(), true, p);
             storage->rememberFilter(m->defaults());
             return storage;
         });
    flag("showingNewProject", &AppModel::showingNewProject, &AppModel::setShowingNewProject,
         &AppModel::showingNewProjectChanged, [this, m](QWidget *p) {
             auto *sheet = new NameSheet(*m, NameSheet::Kind::Project, p);
             // The keyboard goes with the person to the new project, and what happened is said there.
             connect(sheet, &NameSheet::projectOpened, this, [this](const QString &id, const QString &name) {
                 // The sidebar is looked up when the project opens, not when the sheet is made,
                 // and nothing happens if it can't be found.
                 if (SidebarView *sidebar = m_window ? m_window->findChild<SidebarView *>() : nullptr)
                     sidebar->takeKeyboardToPlace(id, QStringLiteral("Project \u201c") + name +
                                                          QStringLiteral("\u201d created and opened."));
             });
             return sheet;
         });
    flag("showingProjects", &AppModel::showingProjects, &AppModel::setShowingProjects,
         &AppModel::showingProjectsChanged, [m](QWidget *p) { return new ManageProjectsSheet(*m, p); });
    flag("showingNewCollection", &AppModel::showingNewCollection, &AppModel::setShowingNewCollection,
         &AppModel::showingNewCollectionChanged, [this, m](QWidget *p) {
             auto *sheet = new NameSheet(*m, NameSheet::Kind::Collection, p);
             // The screen the sheet was opened from is gone: the keyboard goes to the new collection's row.
             connect(sheet, &NameSheet::collectionOpened, this,
                     [this](const QString &projectID, const QString &name) {
                         if (SidebarView *sidebar = m_window ? m_window->findChild<SidebarView *>() : nullptr)
                             sidebar->takeKeyboardToPlace(projectID, QStringLiteral("Collection \u201c") +
                                                                         name +
                                                                         QStringLiteral("\u201d created."));
                     });
             return sheet;
         });
    flag("showingFeedback", &AppModel::showingFeedback, &AppModel::setShowingFeedback,
         &AppModel::showingFeedbackChanged, [m](QWidget *p) { return new FeedbackSheet(m->feedback(), p); });
    flag("showingIntegrations", &AppModel::showingIntegrations, &AppModel::setShowingIntegrations,
         &AppModel::showingIntegrationsChanged,
         [m](QWidget *p) { return new IntegrationsSheet(*m, m->team(), std::nullopt, p); });
    flag("showingConnections", &AppModel::showingConnections, &AppModel::setShowingConnections,
         &AppModel::showingConnectionsChanged, [m](QWidget *p) { return new ConnectionsSheet(*m, p); });
    flag("showingTrash", &AppModel::showingTrash, &AppModel::setShowingTrash, &AppModel::showingTrashChanged,
         [m](QWidget *p) { return new TrashSheet(*m, p); });

    // The removal sheet is keyed by the collection: another collection replaces it.
    add(Slot{QStringLiteral("collectionForRemoval"), [m] { return m->collectionForRemoval().has_value(); },
             [m] { m->setCollectionForRemoval(std::nullopt); },
             [m](QWidget *p) -> QDialog * {
                 // sync calls a maker only after wanted returned true, so the optional holds a
                 // value here. The other makers that dereference a request rely on the same order.
                 return new RemoveCollectionSheet(*m, *m->collectionForRemoval(), p);
             },
             [m] { return m->collectionForRemoval() ? m->collectionForRemoval()->id : QString(); }, nullptr,
             QString()},
        &AppModel::collectionForRemovalChanged);

    // The steps editor is keyed by the collection too; a collection no longer in the snapshot opens nothing.
    add(Slot{QStringLiteral("stepsCollectionID"),
             [m] { return m->stepsCollectionID().has_value() && stepsCollection(*m).has_value(); },
             [m] { m->setStepsCollectionID(std::nullopt); },
             [m](QWidget *p) -> QDialog * { return new StepsSheet(*m, *stepsCollection(*m), p); },
             [m] { return m->stepsCollectionID().value_or(QString()); }, nullptr, QString()},
        &AppModel::stepsCollectionIDChanged);

    // The Team member sheets carry a member, not a flag: a host of their own presents them.
    m_team = new TeamSheetHost(model, window, this);

    Sheets *sheets = &model.sheets();
    // A run's detail and closing sheets, asked for by any screen; another run or request replaces them.
    add(Slot{QStringLiteral("workDetail"), [sheets] { return sheets->workDetail().has_value(); },
             [sheets] { sheets->setWorkDetail(std::nullopt); },
             [m, sheets](QWidget *p) -> QDialog * {
                 // The slot's key is the run ID alone: another run replaces the open detail, while
                 // another step of the same run leaves it in place.
                 const WorkDetailSelection selection = *sheets->workDetail();
                 return new RunDetail(*m, selection.runID, selection.stepID, p);
             },
             [sheets] { return sheets->workDetail() ? sheets->workDetail()->runID : QString(); }, nullptr,
             QString()},
        sheets, &Sheets::workDetailChanged);
    add(Slot{QStringLiteral("taskClosure"), [sheets] { return sheets->taskClosure().has_value(); },
             [sheets] { sheets->setTaskClosure(std::nullopt); },
             [m, sheets](QWidget *p) -> QDialog * {
                 return new TaskClosureSheet(*m, *sheets->taskClosure(), p);
             },
             [sheets] { return sheets->taskClosure() ? sheets->taskClosure()->id.toString() : QString(); },
             nullptr, QString()},
        sheets, &Sheets::taskClosureChanged);
    // A plain flag again, but the flag helper takes members of AppModel only, so this slot is
    // written out for Sheets.
    add(Slot{QStringLiteral("codexAccounts"), [sheets] { return sheets->codexAccounts(); },
             [sheets] { sheets->setCodexAccounts(false); },
             [m](QWidget *p) -> QDialog * { return new CodexAccountsSheet(m->team(), p); }, nullptr, nullptr,
             QString()},
        sheets, &Sheets::codexAccountsChanged);
    // A member's loops and a collection's intake, keyed by the member and the collection.
    add(Slot{QStringLiteral("memberLoops"), [sheets] { return sheets->memberLoops().has_value(); },
             [sheets] { sheets->setMemberLoops(std::nullopt); },
             [m, sheets](QWidget *p) -> QDialog * {
                 return new MemberMaintenanceView(*m, *sheets->memberLoops(), p);
             },
             [sheets] { return sheets->memberLoops() ? sheets->memberLoops()->id : QString(); }, nullptr,
             QString()},
        sheets, &Sheets::memberLoopsChanged);
    add(Slot{QStringLiteral("intakeCollectionID"),
             [m, sheets] {
                 // An ID the snapshot doesn't list counts as not wanted, which lets the maker
                 // below dereference the lookup.
                 return sheets->intakeCollectionID().has_value() && intakeCollection(*m).has_value();
             },
             [sheets] { sheets->setIntakeCollectionID(std::nullopt); },
             [m](QWidget *p) -> QDialog * { return new IntakeSheet(*m, *intakeCollection(*m), p); },
             [sheets] { return sheets->intakeCollectionID().value_or(QString()); }, nullptr, QString()},
        sheets, &Sheets::intakeCollectionIDChanged);
}

// Later sheets get the action from m_quit and member sheets from their own host. The loop serves
// sheets that are open already, such as those opened during construction. Adding the action to a
// dialog doesn't make the dialog its owner.
void SheetHost::setQuitAction(QAction *quit) {
    m_quit = quit;
    m_team->setQuitAction(quit);
    for (const Slot &slot : m_slots) {
        if (slot.dialog)
            slot.dialog->addAction(quit);
    }
}

// Connects, then syncs once for a value that is set already. The lambda keeps the index, not a
// reference, because a later append may move the list's elements.
void SheetHost::add(Slot slot, void (AppModel::*changed)()) {
    m_slots.append(std::move(slot));
    const qsizetype index = m_slots.size() - 1;
    connect(m_model.data(), changed, this, [this, index] { sync(index); });
    sync(index);
}

void SheetHost::add(Slot slot, Sheets *sheets, void (Sheets::*changed)()) {
    m_slots.append(std::move(slot));
    const qsizetype index = m_slots.size() - 1;
    connect(sheets, changed, this, [this, index] { sync(index); });
    sync(index);
}

// Null means either that no slot has this field or that its sheet isn't open. The member sheets of
// m_team are not searched.
QDialog *SheetHost::sheet(const QString &field) const {
    for (const Slot &slot : m_slots) {
        if (slot.field == field)
            return slot.dialog;
    }
    return nullptr;
}

QStringList SheetHost::fields() const {
    QStringList fields;
    for (const Slot &slot : m_slots)
        fields.append(slot.field);
    return fields;
}

// Takes a sheet down without clearing its field, either because the field no longer asks for it or
// because sync is about to open a sheet for another key.
void SheetHost::closeQuietly(Slot &slot) {
    if (!slot.dialog)
        return;
    QDialog *dialog = slot.dialog;
    slot.dialog = nullptr;
    // Cuts the closing handlers, because the dialog is deleted after the close, when the slot may
    // hold its successor. If the removal sheet moved from collection A to B, the destroyed handler
    // of a sheet opened over another would otherwise clear the request for B.
    dialog->disconnect(this);
    // No longer wanted here is not the person's cancel: what they typed stays for the next opening.
    SheetDrafts::heldByTheApplication(*dialog);
    dialog->close();
}

void SheetHost::sync(qsizetype index) {
    if (!m_model || !m_window)
        return;
    Slot &slot = m_slots[index];
    if (!slot.wanted()) {
        closeQuietly(slot);
        return;
    }
    const QString key = slot.key ? slot.key() : QString();
    // The key alone doesn't settle it, since openKey keeps its value after a close: a second
    // request for A matches the old key but has no dialog, so a new one is made.
    if (slot.dialog && slot.openKey == key)
        return; // asking again leaves the open sheet as it is
    closeQuietly(slot);

    QWidget *owner = ui::sheetOwner(m_window);
    QDialog *dialog = slot.make(owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setObjectName(slot.field);
    // Filled in before the dialog opens, so that a change signal during the opening finds it under
    // its key and doesn't make a second one.
    slot.dialog = dialog;
    slot.openKey = key;
    // A window-modal sheet blocks the window's menu; quitting must still work from the sheet.
    if (m_quit)
        dialog->addAction(m_quit);
    // Set once it finished: a sheet that goes without (with the sheet it opened over) is still cleared.
    const auto finished = std::make_shared<bool>(false);
    connect(dialog, &QDialog::finished, this, [this, index, dialog, finished] {
        *finished = true;
        Slot &current = m_slots[index];
        // A dialog that has left the slot must not touch the request, which may belong to another
        // sheet by now.
        if (current.dialog != dialog)
            return;
        // Emptied before the field is cleared: a sync set off by the clearing then finds no dialog
        // to close.
        current.dialog = nullptr;
        if (m_model && current.wanted())
            current.clear();
    });
    // Over another sheet, it goes with that sheet; its request goes with it.
    if (owner != m_window) {
        // A sheet destroyed together with its owner doesn't emit finished, so its request is
        // cleared here. After an ordinary close the shared flag is true and the handler returns,
        // since the slot may hold a newer sheet by the time the old one is deleted.
        connect(dialog, &QObject::destroyed, this, [this, index, finished] {
            if (*finished)
                return;
            m_slots[index].dialog = nullptr;
            if (m_model && m_slots[index].wanted())
                m_slots[index].clear();
        });
    }
    // open returns at once instead of waiting for an answer. The outcome arrives through the
    // handlers, which is why they are connected first.
    dialog->open();
}

} // namespace kelm
