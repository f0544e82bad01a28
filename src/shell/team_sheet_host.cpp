#include "shell/team_sheet_host.h"

#include "integrations/integrations_sheet.h"
#include "knowledge/views/knowledge_library_view.h"
#include "projects/team_deliveries_sheet.h"
#include "services/views/team_notification_settings.h"
#include "state/app_model.h"
#include "storage/git_setup_sheet.h"
#include "storage/workspace_git_sheet.h"
#include "team/members/team_member_action_sheet.h"
#include "team/members/team_member_sheet.h"
#include "team/model/team_model.h"

#include <QAction>
#include <QDialog>

namespace kelm {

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
    m_quit = quit;
    for (QDialog *sheet :
         {m_memberSheet.data(), m_actionSheet.data(), m_gitSetupSheet.data(), m_changesSheet.data(),
          m_integrationsSheet.data(), m_knowledgeSheet.data(), m_notificationSheet.data()}) {
        if (sheet)
            sheet->addAction(quit);
    }
}

void TeamSheetHost::present(QPointer<QDialog> &slot, QDialog *sheet, void (TeamSheetHost::*cleared)()) {
    if (slot) {
        QDialog *old = slot;
        slot = nullptr;
        old->disconnect(this);
        old->close();
    }
    if (!sheet)
        return;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    if (m_quit)
        sheet->addAction(m_quit);
    slot = sheet;
    connect(sheet, &QDialog::finished, this, cleared);
    sheet->open();
}

void TeamSheetHost::syncMemberSheet() {
    if (!m_model || !m_window)
        return;
    const std::optional<TeamMemberSheetRequest> &request = m_model->sheets().memberSheet();
    present(m_memberSheet,
            request
                ? new TeamMemberSheet(*m_model, m_model->team(), request->member, request->chief, m_window)
                : nullptr,
            &TeamSheetHost::clearMemberSheet);
    if (m_memberSheet)
        m_memberSheet->setObjectName(QStringLiteral("memberSheet"));
}

void TeamSheetHost::syncActionSheet() {
    if (!m_model || !m_window)
        return;
    const std::optional<TeamMemberAction> &action = m_model->sheets().memberAction();
    present(m_actionSheet,
            action ? new TeamMemberActionSheet(*m_model, m_model->team(), *action, m_window) : nullptr,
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
    present(m_gitSetupSheet, member ? new GitSetupSheet(team, *member, m_window) : nullptr,
            &TeamSheetHost::clearGitSetupSheet);
    if (m_gitSetupSheet)
        m_gitSetupSheet->setObjectName(QStringLiteral("gitSetup"));
}

void TeamSheetHost::syncChangesSheet() {
    if (!m_model || !m_window)
        return;
    TeamModel &team = m_model->team();
    const std::optional<TeamConversationKey> &key = team.workspaceChanges();
    present(m_changesSheet,
            key ? new WorkspaceGitSheet(team, key->memberID, key->conversationID, m_window) : nullptr,
            &TeamSheetHost::clearChangesSheet);
    if (m_changesSheet)
        m_changesSheet->setObjectName(QStringLiteral("workspaceChanges"));
}

void TeamSheetHost::clearGitSetupSheet() {
    m_gitSetupSheet = nullptr;
    if (m_model && m_model->team().gitSetupMember())
        m_model->team().setGitSetupMember(std::nullopt);
}

void TeamSheetHost::clearChangesSheet() {
    m_changesSheet = nullptr;
    if (m_model && m_model->team().workspaceChanges())
        m_model->team().setWorkspaceChanges(std::nullopt);
}

void TeamSheetHost::syncDeliveriesSheet() {
    if (!m_model || !m_window)
        return;
    const std::optional<TeamMember> &member = m_model->sheets().deliveries();
    present(m_deliveriesSheet,
            member ? new TeamDeliveriesSheet(*m_model, m_model->team(), *member, m_window) : nullptr,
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
    present(m_integrationsSheet,
            member ? new IntegrationsSheet(*m_model, m_model->team(), *member, m_window) : nullptr,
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
    present(m_knowledgeSheet,
            member ? KnowledgeLibraryView::memberSheet(m_model->team(), member->id, m_window) : nullptr,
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
    present(m_notificationSheet,
            m_model->sheets().notificationSettings()
                ? new TeamNotificationSettings(m_model->team().notifications(), m_window)
                : nullptr,
            &TeamSheetHost::clearNotificationSheet);
}

void TeamSheetHost::clearNotificationSheet() {
    m_notificationSheet = nullptr;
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
