// The rows around the conversation bar that say what stands in the way and offer the one action that
// removes it. Above the bar: switching to the next account, the default account's problem, the account
// warning and the loop run. Below it: integration approvals, the archive message, the error row and the
// access notice or connect and sign-in banner.
#pragma once

#include "team/conversation/team_chat_rules.h"
#include "ui/text/announced_label.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kelm {

class AppModel;
class TeamModel;

class TeamAccountBanners : public QWidget {
    Q_OBJECT
public:
    TeamAccountBanners(AppModel &model, TeamModel &team, QWidget *parent = nullptr);

    void show(const TeamChatContext &context);

    QPushButton *switchButton() const { return m_switchButton; }
    bool switchShown() const;
    bool problemShown() const;
    bool warningShown() const;
    bool loopShown() const;

signals:
    void accountsRequested();

private:
    QPointer<AppModel> m_model;
    QPointer<TeamModel> m_team;
    std::optional<TeamSwitchBanner> m_switch;
    std::optional<Occurrence> m_loop;

    QWidget *m_switchRow;
    QPushButton *m_switchButton;
    QLabel *m_problem;
    QWidget *m_warningRow;
    QLabel *m_warningText;
    QLabel *m_warningReset;
    QWidget *m_loopRow;
    QLabel *m_loopTitle;
    QPushButton *m_openSession;
    QPushButton *m_stop;
};

class TeamStatusRows : public QWidget {
    Q_OBJECT
public:
    TeamStatusRows(TeamModel &team, QWidget *parent = nullptr);

    void show(const TeamChatContext &context, const std::optional<QString> &archiveError);

    QString errorText() const;
    // "Open Codex setup…" above the error: offered only while the Codex installation is not ready.
    bool setupShown() const;
    // The core is being asked whether Codex is set up, for the error shown.
    bool setupChecking() const { return m_setupChecking; }
    QString archiveText() const;
    TeamAccessRow accessRow() const { return m_access; }
    QPushButton *accessButton() const { return m_accessButton; }
    bool accessShown() const;

signals:
    void codexSetupRequested();
    void storageRequested();
    void archiveDismissed();

private:
    // Asks the core whether its Codex installation is ready, for the error now shown.
    QCoro::Task<void> checkSetup(std::optional<QString> error);

    QPointer<TeamModel> m_team;
    TeamAccessRow m_access;
    std::optional<QString> m_shownError; // the error the set-up check ran (or runs) for
    bool m_setupApplies = false;
    bool m_setupChecking = false;
    QString m_memberID;
    QString m_conversationID;
    QList<IntegrationApproval> m_approvals;

    QWidget *m_approvalsBox;
    QVBoxLayout *m_approvalsLayout;
    QWidget *m_archiveRow;
    QLabel *m_archiveText;
    QWidget *m_errorBox;
    QWidget *m_setupRow;
    ui::AnnouncedLabel *m_errorText;
    QLabel *m_accessNotice;
    QWidget *m_connectRow;
    QLabel *m_connectText;
    QPushButton *m_accessButton;
};

} // namespace kelm
