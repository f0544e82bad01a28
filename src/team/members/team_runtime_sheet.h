// "Codex setup": which Codex executable the core would use, a check of it without starting an agent, and
// applying another one (automatic detection, a detected installation or any file). The core inspects,
// checks and configures; the sheet shows what it reports.
#pragma once

#include "model/team_account_records.h"
#include "ui/text/announced_label.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace kelm {

class TeamModel;

class TeamRuntimeSheet : public QDialog {
    Q_OBJECT
public:
    explicit TeamRuntimeSheet(TeamModel &team, QWidget *parent = nullptr);

    QString path() const { return m_path; }
    // Any change of the path, typed or set by a button, drops the last check.
    void setPath(const QString &path);
    const std::optional<RuntimeCheck> &checked() const { return m_checked; }
    const QStringList &candidates() const { return m_candidates; }
    std::optional<QString> error() const { return m_error; }
    bool loaded() const { return m_loaded; }
    // Nothing responds while a check or an apply runs, or before the first inspection answered.
    bool working() const { return m_checking || m_applying || !m_loaded; }

    QCoro::Task<void> load();
    QCoro::Task<void> check();
    QCoro::Task<void> apply();

protected:
    void reject() override;

private:
    void sync();
    void chooseExecutable();
    void run(QCoro::Task<void> task);

    QPointer<TeamModel> m_team;
    QString m_path;
    QStringList m_candidates;
    std::optional<RuntimeCheck> m_checked;
    std::optional<QString> m_error;
    bool m_checking = false;
    bool m_applying = false;
    bool m_loaded = false;

    QWidget *m_body;
    QLineEdit *m_field;
    QPushButton *m_detected;
    QWidget *m_result;
    QLabel *m_statusSymbol;
    ui::AnnouncedLabel *m_status;
    QLabel *m_version;
    QLabel *m_checkedPath;
    QLabel *m_detail;
    ui::AnnouncedLabel *m_errorLabel;
    QProgressBar *m_spinner;
    QPushButton *m_apply;
};

} // namespace kelm
