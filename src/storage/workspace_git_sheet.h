// "Workspace changes": a conversation's uncommitted files and branch commits as the Team model last
// loaded them, a fresh check, and the integration target the comparison uses.
#pragma once

#include "model/team_state_parts.h"
#include "ui/text/announced_label.h"

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QPlainTextEdit;

namespace kelm {

class TeamModel;

class WorkspaceGitSheet : public QDialog {
    Q_OBJECT
public:
    WorkspaceGitSheet(TeamModel &team, QString memberID, QString conversationID, QWidget *parent = nullptr);

    // The conversation's status in the Team model's loaded state, else the core's answer to the last check.
    std::optional<WorkspaceGitStatus> status() const;
    const std::optional<QString> &error() const { return m_error; }
    QString target() const;
    void setTarget(const QString &target);
    // The headline: the badge, else "Checking…" or "No uncommitted files or branch commits found".
    static QString headline(const WorkspaceGitStatus &status);
    // The sentence about commits outside the comparison branch; empty when there are none.
    static QString commitsSentence(const WorkspaceGitStatus &status);

    // Asks for a check: with the typed target, the automatic one (JSON null), or none. Never throws.
    QCoro::Task<void> request(bool sendTarget, bool automatic);

signals:
    void requestFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void sync();
    void start(bool sendTarget, bool automatic);

    QPointer<TeamModel> m_team;
    QString m_memberID;
    QString m_conversationID;
    std::optional<QString> m_error;
    std::optional<WorkspaceGitStatus> m_answer;
    bool m_shown = false;

    QWidget *m_statusArea = nullptr;
    QLabel *m_headline = nullptr;
    QLabel *m_detail = nullptr;
    QLabel *m_commits = nullptr;
    QLabel *m_checked = nullptr;
    QPlainTextEdit *m_files = nullptr;
    QLineEdit *m_target = nullptr;
    ui::AnnouncedLabel *m_errorLabel = nullptr;
    QPushButton *m_setTarget = nullptr;
};

} // namespace kelm
