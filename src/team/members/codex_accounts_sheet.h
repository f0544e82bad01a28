// The Codex accounts every member works with: sign-in state, usage and the conversations using each, adding
// and signing in, signing out, renaming and removing, moving the open conversation to another account, and
// the global or the agent's automatic switching policy. It keeps no copy: it draws the open conversation's
// state and refreshes the Team model after every request.
#pragma once

#include "model/team_records.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace kelm {

class TeamModel;

class CodexAccountsSheet : public QDialog {
    Q_OBJECT
public:
    explicit CodexAccountsSheet(TeamModel &team, QWidget *parent = nullptr);

    QString scope() const { return m_scope; }
    void setScope(const QString &scope);
    bool busy() const { return m_busy; }
    std::optional<QString> error() const { return m_error; }
    void setName(const QString &name);

    // One account request at a time; a request made while another runs is dropped.
    QCoro::Task<void> perform(QString method, QJsonObject params);
    QCoro::Task<void> add();
    QCoro::Task<void> use(CodexAccountProfile profile);
    QCoro::Task<void> updatePolicy(QJsonObject change);
    QCoro::Task<void> move(CodexAccountProfile profile, int offset);
    QCoro::Task<void> setEnabled(CodexAccountProfile profile, bool on);

    // The rename and removal prompts, as the row's menu opens them.
    void openRename(const CodexAccountProfile &profile);
    void openRemoval(const CodexAccountProfile &profile);

private:
    void sync();
    void rebuildRows();
    QWidget *accountRow(const CodexAccountProfile &profile, bool first, bool last);
    bool recordingConversation() const;
    bool recordingAccount(const CodexAccountProfile &profile) const;
    void run(QCoro::Task<void> task);
    // The account list as reordered or toggled; nothing when the edit did not apply.
    QCoro::Task<void> updateAccounts(std::optional<QJsonArray> accounts);

    QPointer<TeamModel> m_team;
    QString m_scope = QStringLiteral("global");
    bool m_busy = false;
    std::optional<QString> m_error;

    QPushButton *m_refresh;
    QPushButton *m_global;
    QPushButton *m_agent;
    QCheckBox *m_useGlobal;
    QLabel *m_description;
    QCheckBox *m_automatic;
    QWidget *m_noneEnabled;
    QWidget *m_rows;
    QVBoxLayout *m_rowsLayout;
    QLineEdit *m_name;
    QPushButton *m_add;
    QLabel *m_errorLabel;
    QProgressBar *m_progress;
};

} // namespace kelm
