#include "shell/team_sheet_host.h"

#include "state/app_model.h"
#include "team/members/team_member_action_sheet.h"
#include "team/members/team_member_sheet.h"

#include <QAction>
#include <QDialog>

namespace kelm {

TeamSheetHost::TeamSheetHost(AppModel &model, QWidget *window, QObject *parent)
    : QObject(parent)
    , m_model(&model)
    , m_window(window) {
    connect(&model.sheets(), &Sheets::memberSheetChanged, this, &TeamSheetHost::syncMemberSheet);
    connect(&model.sheets(), &Sheets::memberActionChanged, this, &TeamSheetHost::syncActionSheet);
    syncMemberSheet();
    syncActionSheet();
}

void TeamSheetHost::setQuitAction(QAction *quit) {
    m_quit = quit;
    for (QDialog *sheet : {m_memberSheet.data(), m_actionSheet.data()}) {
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
