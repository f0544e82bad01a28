// Carries out one member action: rename the member, move it to another project, or remove it.
#pragma once

#include "state/sheets.h"
#include "ui/text/announced_label.h"

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kelm {

class AppModel;
class TeamModel;

class TeamMemberActionSheet : public QDialog {
    Q_OBJECT
public:
    TeamMemberActionSheet(AppModel &model, TeamModel &team, TeamMemberAction action,
                          QWidget *parent = nullptr);

    // The trimmed name is not empty and at most 100 UTF-16 units long.
    static bool validName(const QString &name);

    void submit();
    bool saving() const { return m_saving; }
    // Whether the action button may be enabled now, by the member's current record.
    bool manageable() const;
    QPushButton *submitButton() const { return m_submit; }
    std::optional<QString> error() const { return m_error; }

protected:
    void reject() override;

private:
    void sync();
    QCoro::Task<void> run(QString name, QString projectID);

    QPointer<AppModel> m_model;
    QPointer<TeamModel> m_team;
    TeamMemberAction m_action;
    bool m_saving = false;
    std::optional<QString> m_error;

    QLineEdit *m_name = nullptr;
    QComboBox *m_project = nullptr;
    ui::AnnouncedLabel *m_errorLabel;
    QPushButton *m_cancel;
    QPushButton *m_submit;
};

} // namespace kelm
