// Adds a Team member to the selected project, adds the organization's Chief of Staff, or edits a member's
// settings, with one "team.save": icon, name, instructions, working folder, model and thinking effort,
// execution and internet access, and the actions the member may take in Kelm.
#pragma once

#include "model/snapshot.h"
#include "model/team_records.h"
#include "team/members/team_model_section.h"
#include "ui/text/announced_label.h"

#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kelm {

class AppModel;
class MemberEmojiPicker;
class TeamModel;

// What the form holds, and the "team.save" parameters built from it.
struct TeamMemberForm {
    QString name = QStringLiteral("Product Engineer");
    QString emoji;
    QString instructions = productEngineerInstructions();
    QString folder;
    bool network = false;
    QString model;
    QString effort;
    QString executionAccess = QStringLiteral("restricted");
    QStringList capabilities;

    static QString productEngineerInstructions();
    static QString chiefOfStaffInstructions();
    // The explanation under the execution access picker; anything unknown reads as "restricted".
    static QString executionExplanation(const QString &access);
    // A new member starts with every defined action allowed; an edited one with its own settings.
    static TeamMemberForm forNew(const Snapshot &snapshot);
    static TeamMemberForm forMember(const TeamMember &member);
    // A new Chief of Staff's name, compass icon and instructions.
    void becomeChiefOfStaff();

    // Every action needs "project.read": turning one on turns it on too, turning it off turns all off.
    void setCapability(const QString &id, bool on);

    // Whether the form's own fields allow saving (the sheet adds the model section's rules).
    bool canSave() const;
    // `projectID` is the selected project; an edited member keeps its own, and the Chief of Staff none.
    QJsonObject saveParams(const std::optional<QString> &projectID, const std::optional<TeamMember> &editing,
                           bool chief) const;
};

class TeamMemberSheet : public QDialog {
    Q_OBJECT
public:
    TeamMemberSheet(AppModel &model, TeamModel &team, std::optional<TeamMember> member, bool chief,
                    QWidget *parent = nullptr);

    const TeamMemberForm &form() const { return m_form; }
    const TeamModelSection &section() const { return m_section; }
    bool saving() const { return m_saving; }
    std::optional<QString> error() const { return m_error; }
    bool canSave() const;
    void setFolder(const QString &folder);
    // Presses Save (does nothing while it is disabled).
    void save();
    // Loads the model catalogue; the start task and "Retry loading models" call it.
    QCoro::Task<void> loadModels();

signals:
    // A new member was saved and is the window's place now; not sent once the sheet has gone.
    void memberAdded(const QString &memberID);

private:
    void syncControls();
    void syncModelSection();
    void setError(std::optional<QString> error);
    void chooseFolder();
    QCoro::Task<void> start();
    QCoro::Task<void> runSave(QJsonObject params);

    QPointer<AppModel> m_model;
    QPointer<TeamModel> m_team;
    std::optional<TeamMember> m_member;
    bool m_chief = false;
    TeamMemberForm m_form;
    TeamModelSection m_section;
    bool m_saving = false;
    std::optional<QString> m_error;

    MemberEmojiPicker *m_picker;
    QLabel *m_emojiHint;
    QLineEdit *m_name;
    QPlainTextEdit *m_instructions;
    QLabel *m_folder;
    QComboBox *m_modelPicker;
    QComboBox *m_effortPicker;
    ui::AnnouncedLabel *m_modelStatus;
    QPushButton *m_retryModels;
    QLabel *m_effortNotice;
    QComboBox *m_access;
    QLabel *m_accessExplanation;
    QCheckBox *m_network;
    QList<QCheckBox *> m_capabilityToggles;
    ui::AnnouncedLabel *m_errorLabel;
    QPushButton *m_save;
};

} // namespace kelm
