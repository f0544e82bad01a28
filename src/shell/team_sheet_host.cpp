/*
 * Turns requests held in the app and team models into window-modal dialogs, with one slot for each
 * kind of sheet. A change signal runs the matching sync method, which reads the request and hands
 * present() the slot, a factory and a clear method. present() closes whatever the slot held and
 * opens the new sheet, or nothing when the request is empty. When a sheet finishes, its clear
 * method empties the slot and then the request, so model and screen agree again. The slots are
 * guarded pointers, because the dialogs delete themselves on closing.
 */
#include "shell/team_sheet_host.h"

#include "integrations/integrations_sheet.h"
#include "knowledge/views/knowledge_library_view.h"
#include "projects/team_deliveries_sheet.h"
#include "services/views/team_notification_settings.h"
#include "shell/sidebar_view.h"
#include "state/app_model.h"
#include "storage/git_setup_sheet.h"
#include "storage/workspace_git_sheet.h"
#include "team/members/team_member_action_sheet.h"
#include "team/members/team_member_sheet.h"
#include "team/model/team_model.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/sheets/sheet_owner.h"

#include <QAction>
#include <QDialog>

#include <memory>

namespace kelm {

// The connections go to the model's sheet requests and to its team model, with this object as
// receiver, so they end when the host is destroyed. The model and window are held by guarded
// pointers and are not owned here.
TeamSheetHost::TeamSheetHost(AppModel &model, QWidget *window, QObject *parent)
    : QObject(parent)
    , m_model(&model)
    , m_window(window) {
    connect(&model.sheets(), &Sheets::memberSheetChanged, this, &TeamSheetHost::syncMemberSheet);
    connect(&model.sheets(), &Sheets::memberActionChanged, this, &TeamSheetHost::syncActionSheet);
    connect(&model.sheets(), &Sheets::deliveriesChanged, this, &TeamSheetHost::syncDeliveriesSheet);
    connect(&model.team(), &TeamModel::gitSetupMemberChanged, this, &TeamSheetHost::syncGitSetupSheet);
    connect(&model.team(), &TeamModel::workspaceChangesChanged, this, &TeamSheetHost::syncChangesSheet);
    connect(&model.sheets(), &Sheets::memberIntegrationsChanged, this, &TeamSheetHost::syncIntegrationsSheet);
    connect(&model.sheets(), &Sheets::memberKnowledgeChanged, this, &TeamSheetHost::syncKnowledgeSheet);
    connect(&model.sheets(), &Sheets::notificationSettingsChanged, this,
            &TeamSheetHost::syncNotificationSheet);
    // The signals report only later changes, so each request is also read once here; one made
    // before the host existed still gets its sheet.
    syncMemberSheet();
    syncActionSheet();
    syncDeliveriesSheet();
    syncGitSetupSheet();
    syncChangesSheet();
    syncIntegrationsSheet();
    syncKnowledgeSheet();
    syncNotificationSheet();
}

void TeamSheetHost::setQuitAction(QAction *quit) {
    // Kept so that present() can add the action to sheets it opens later. The pointer is guarded,
    // so an action destroyed in the meantime is simply not added.
    m_quit = quit;
    for (QDialog *sheet :
         {m_memberSheet.data(), m_actionSheet.data(), m_gitSetupSheet.data(), m_changesSheet.data(),
          m_integrationsSheet.data(), m_knowledgeSheet.data(), m_notificationSheet.data()}) {
        if (sheet)
            sheet->addAction(quit);
    }
}

// Runs in a fixed order: release and close the old sheet, find the owner, make the new sheet, wire
// it up, open it. An empty `make` stops after the closing, which is how a withdrawn request takes
// its sheet down.
void TeamSheetHost::present(QPointer<QDialog> &slot, const std::function<QDialog *(QWidget *owner)> &make,
                            void (TeamSheetHost::*cleared)()) {
    if (slot) {
        QDialog *old = slot;
        slot = nullptr;
        // Without this, closing the old sheet would emit finished and run `cleared`, which would
        // wipe the request that the new sheet is about to be opened for.
        old->disconnect(this);
        // Replaced by the application, not cancelled by the person: its draft stays.
        SheetDrafts::heldByTheApplication(*old);
        old->close();
    }
    // Made once the sheet it replaces has gone: made before, it would open over that one, and go with it.
    QWidget *owner = ui::sheetOwner(m_window);
    // The factory may also return null; the slot then stays empty and the request is left as it
    // was.
    QDialog *sheet = make ? make(owner) : nullptr;
    if (!sheet)
        return;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    if (m_quit)
        sheet->addAction(m_quit);
    // Filled before the sheet opens, so callers can test the slot after present() returns to learn
    // whether there is a sheet.
    slot = sheet;
    // Set once it finished: a sheet that goes without (with the sheet it opened over) is still cleared.
    const auto finished = std::make_shared<bool>(false);
    // The flag is shared because both handlers need it and it must outlive this call. On a normal
    // close, finished comes first and sets it, so the later destroyed signal does not clear a
    // second time and empty a slot that may already hold the next sheet.
    connect(sheet, &QDialog::finished, this, [this, cleared, finished] {
        *finished = true;
        (this->*cleared)();
    });
    if (owner != m_window) {
        connect(sheet, &QObject::destroyed, this, [this, cleared, finished] {
            if (!*finished)
                (this->*cleared)();
        });
    }
    // Returns at once instead of waiting for the person, so the sync method goes on while the
    // sheet is up.
    sheet->open();
}

void TeamSheetHost::syncMemberSheet() {
    // Either pointer turns null if its object is destroyed before the host; there is then nothing
    // to read or nothing to open over.
    if (!m_model || !m_window)
        return;
    const std::optional<TeamMemberSheetRequest> &request = m_model->sheets().memberSheet();
    AppModel *model = m_model;
    // The request is copied into the factory, since `request` refers into the model and present()
    // closes the old sheet before it calls the factory. The other sync methods copy what they need
    // in the same way.
    present(m_memberSheet,
            request ? std::function<QDialog *(QWidget *)>([this, model, request = *request](QWidget *owner) {
                auto *sheet =
                    new TeamMemberSheet(*model, model->team(), request.member, request.chief, owner);
                // The keyboard waits in the sidebar for the new member's row, not on another member's.
                connect(sheet, &TeamMemberSheet::memberAdded, this, [this] {
                    // The sidebar is looked up when the member is added, not when the sheet is
                    // made, and nothing happens if the window has none. No project is named and
                    // nothing is announced.
                    if (SidebarView *sidebar = m_window ? m_window->findChild<SidebarView *>() : nullptr)
                        sidebar->takeKeyboardToPlace(std::nullopt, QString());
                });
                return sheet;
            })
                    : nullptr,
            &TeamSheetHost::clearMemberSheet);
    if (m_memberSheet)
        m_memberSheet->setObjectName(QStringLiteral("memberSheet"));
}

void TeamSheetHost::syncActionSheet() {
    if (!m_model || !m_window)
        return;
    const std::optional<TeamMemberAction> &action = m_model->sheets().memberAction();
    AppModel *model = m_model;
    present(m_actionSheet,
            action ? std::function<QDialog *(QWidget *)>([model, action = *action](QWidget *owner) {
                return new TeamMemberActionSheet(*model, model->team(), action, owner);
            })
                   : nullptr,
            &TeamSheetHost::clearActionSheet);
    if (m_actionSheet)
        m_actionSheet->setObjectName(QStringLiteral("memberAction"));
}

void TeamSheetHost::syncGitSetupSheet() {
    if (!m_model || !m_window)
        return;
    TeamModel &team = m_model->team();
    const std::optional<TeamMember> &member = team.gitSetupMember();
    // Asked again for the member whose sheet is open (turning worktrees on found the folder not ready):
    // the open sheet goes on.
    if (member && m_gitSetupSheet &&
        static_cast<GitSetupSheet *>(m_gitSetupSheet.data())->member().id == member->id)
        return;
    TeamModel *teamModel = &team;
    present(m_gitSetupSheet,
            member ? std::function<QDialog *(QWidget *)>([teamModel, member = *member](QWidget *owner) {
                return new GitSetupSheet(*teamModel, member, owner);
            })
                   : nullptr,
            &TeamSheetHost::clearGitSetupSheet);
    if (m_gitSetupSheet)
        m_gitSetupSheet->setObjectName(QStringLiteral("gitSetup"));
}

void TeamSheetHost::syncChangesSheet() {
    if (!m_model || !m_window)
        return;
    TeamModel &team = m_model->team();
    const std::optional<TeamConversationKey> &key = team.workspaceChanges();
    TeamModel *teamModel = &team;
    present(m_changesSheet,
            key ? std::function<QDialog *(QWidget *)>([teamModel, key = *key](QWidget *owner) {
                return new WorkspaceGitSheet(*teamModel, key.memberID, key.conversationID, owner);
            })
                : nullptr,
            &TeamSheetHost::clearChangesSheet);
    if (m_changesSheet)
        m_changesSheet->setObjectName(QStringLiteral("workspaceChanges"));
}

void TeamSheetHost::clearGitSetupSheet() {
    // The slot is emptied before the request. Should resetting the request lead back into the sync
    // method, it finds no sheet and no request, and present() has nothing to close or open. The
    // other clear methods keep this order.
    m_gitSetupSheet = nullptr;
    if (m_model && m_model->team().gitSetupMember())
        m_model->team().setGitSetupMember(std::nullopt);
}

void TeamSheetHost::clearChangesSheet() {
    m_changesSheet = nullptr;
    // Written only while a request stands, so clearing twice does not touch the model again.
    if (m_model && m_model->team().workspaceChanges())
        m_model->team().setWorkspaceChanges(std::nullopt);
}

void TeamSheetHost::syncDeliveriesSheet() {
    if (!m_model || !m_window)
        return;
    const std::optional<TeamMember> &member = m_model->sheets().deliveries();
    AppModel *model = m_model;
    present(m_deliveriesSheet,
            member ? std::function<QDialog *(QWidget *)>([model, member = *member](QWidget *owner) {
                return new TeamDeliveriesSheet(*model, model->team(), member, owner);
            })
                   : nullptr,
            &TeamSheetHost::clearDeliveriesSheet);
}

void TeamSheetHost::clearDeliveriesSheet() {
    m_deliveriesSheet = nullptr;
    if (m_model && m_model->sheets().deliveries())
        m_model->sheets().setDeliveries(std::nullopt);
}

void TeamSheetHost::syncIntegrationsSheet() {
    if (!m_model || !m_window)
        return;
    const std::optional<TeamMember> &member = m_model->sheets().memberIntegrations();
    AppModel *model = m_model;
    present(m_integrationsSheet,
            member ? std::function<QDialog *(QWidget *)>([model, member = *member](QWidget *owner) {
                return new IntegrationsSheet(*model, model->team(), member, owner);
            })
                   : nullptr,
            &TeamSheetHost::clearIntegrationsSheet);
}

void TeamSheetHost::clearIntegrationsSheet() {
    m_integrationsSheet = nullptr;
    if (m_model && m_model->sheets().memberIntegrations())
        m_model->sheets().setMemberIntegrations(std::nullopt);
}

void TeamSheetHost::syncKnowledgeSheet() {
    if (!m_model || !m_window)
        return;
    const std::optional<TeamMember> &member = m_model->sheets().memberKnowledge();
    TeamModel *teamModel = &m_model->team();
    // Only the member's id is captured, and it is read only in the branch where a member is set,
    // so an empty request is never dereferenced.
    present(m_knowledgeSheet,
            member ? std::function<QDialog *(QWidget *)>([teamModel, id = member->id](QWidget *owner) {
                return KnowledgeLibraryView::memberSheet(*teamModel, id, owner);
            })
                   : nullptr,
            &TeamSheetHost::clearKnowledgeSheet);
}

void TeamSheetHost::clearKnowledgeSheet() {
    m_knowledgeSheet = nullptr;
    if (m_model && m_model->sheets().memberKnowledge())
        m_model->sheets().setMemberKnowledge(std::nullopt);
}

void TeamSheetHost::syncNotificationSheet() {
    if (!m_model || !m_window)
        return;
    TeamModel *teamModel = &m_model->team();
    // This request is a plain flag with no details, so the factory needs only the team model,
    // whose notifications it reads when the sheet is made.
    present(m_notificationSheet,
            m_model->sheets().notificationSettings()
                ? std::function<QDialog *(QWidget *)>([teamModel](QWidget *owner) {
                      return new TeamNotificationSettings(teamModel->notifications(), owner);
                  })
                : nullptr,
            &TeamSheetHost::clearNotificationSheet);
}

void TeamSheetHost::clearNotificationSheet() {
    m_notificationSheet = nullptr;
    // Sets the flag to false without testing it first, unlike the other clear methods, which write
    // only when a request is set.
    if (m_model)
        m_model->sheets().setNotificationSettings(false);
}

void TeamSheetHost::clearMemberSheet() {
    m_memberSheet = nullptr;
    if (m_model && m_model->sheets().memberSheet())
        m_model->sheets().setMemberSheet(std::nullopt);
}

void TeamSheetHost::clearActionSheet() {
    m_actionSheet = nullptr;
    if (m_model && m_model->sheets().memberAction())
        m_model->sheets().setMemberAction(std::nullopt);
}

} // namespace kelm
