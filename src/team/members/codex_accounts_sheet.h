// The Codex accounts every member works with: sign-in state, usage and the conversations using each, adding
// and signing in, signing out, renaming and removing, moving the open conversation to another account, and
// the global or the agent's automatic switching policy. It keeps no copy: it draws the open conversation's
// state and refreshes the Team model after every request.
#pragma once

#include "model/team_records.h"
#include "ui/text/announced_label.h"

#include <QDialog>
#include <QFrame>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QScrollArea;
class QWidget;

namespace kelm {

class CodexAccountsSheet;
class KeyedWidgets;
class TeamModel;

// What a row shows beside its own account.
struct CodexAccountRowContext {
    const TeamState *state = nullptr;
    const CodexAccountPolicy *policy = nullptr;
    bool inherited = false;
    bool anySigningIn = false;
    bool recordingConversation = false;
    bool recordingAccount = false;
    bool first = false;
    bool last = false;
};

// One account's row, built once and shown again for each state: its buttons act on the account it shows
// now, never on one that stood in its place when it was built. Read as a group named by its account and
// everything the eye reads on it.
class CodexAccountRow : public QFrame {
    Q_OBJECT
public:
    CodexAccountRow(CodexAccountsSheet &sheet, QWidget *parent);
    void display(const CodexAccountProfile &profile, const CodexAccountRowContext &context);
    const CodexAccountProfile &profile() const { return m_profile; }

private:
    QJsonObject params() const;

    CodexAccountsSheet &m_sheet;
    CodexAccountProfile m_profile;
    QLabel *m_name;
    QLabel *m_defaultBadge;
    QLabel *m_usingBadge;
    QLabel *m_manualBadge;
    ui::AnnouncedLabel *m_status; // a sign-in that completes is heard
    QLabel *m_usage;
    QToolButton *m_up;
    QToolButton *m_down;
    QToolButton *m_actions;
    QAction *m_signOut;
    QAction *m_remove;
    QCheckBox *m_automatic;
    QProgressBar *m_spinner;
    QPushButton *m_cancel;
    QPushButton *m_use;
    QPushButton *m_signIn;
    ui::AnnouncedLabel *m_error;
};

class CodexAccountsSheet : public QDialog {
    Q_OBJECT
public:
    explicit CodexAccountsSheet(TeamModel &team, QWidget *parent = nullptr);
    ~CodexAccountsSheet() override;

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

    void run(QCoro::Task<void> task);

private:
    void sync();
    void rebuildRows();
    // A request disables the control that started it: the keyboard waits on its row, or on the sheet, and
    // comes back to it after.
    bool recordingConversation() const;
    bool recordingAccount(const CodexAccountProfile &profile) const;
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
    QScrollArea *m_accountsScroll = nullptr;
    // An account just added, whose card is to be shown once it comes.
    std::optional<QString> m_revealAccount;
    QWidget *m_rows;
    QVBoxLayout *m_rowsLayout;
    std::unique_ptr<KeyedWidgets> m_accountRows;
    QLineEdit *m_name;
    QPushButton *m_add;
    ui::AnnouncedLabel *m_errorLabel;
    QProgressBar *m_progress;
};

// Reads an account's row by its account; once for the application.
void installCodexAccountRowAccessibility();

} // namespace kelm
