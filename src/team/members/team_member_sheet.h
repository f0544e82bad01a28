// Adds a Team member to the selected project, or edits a member's settings, with one "team.save". The form
// shows the icon, name, instructions and working folder; the settings it does not show yet (model, effort,
// execution access, internet access, allowed actions) go out as they stand: the defaults for a new member,
// the member's own values when editing, so that saving never resets them.
#pragma once

#include "model/snapshot.h"
#include "model/team_records.h"

#include <QDialog>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kelm {

class AppModel;
class TeamMemberIcon;
class TeamModel;

// The sixteen suggested member icons, in their order.
QStringList memberEmojiChoices();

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
    // A new member starts with every defined action allowed; an edited one with its own settings.
    static TeamMemberForm forNew(const Snapshot &snapshot);
    static TeamMemberForm forMember(const TeamMember &member);

    // Why Save is not possible now, or none.
    bool canSave() const;
    QJsonObject saveParams(const std::optional<QString> &projectID, const std::optional<TeamMember> &editing,
                           bool chief) const;
};

class TeamMemberSheet : public QDialog {
    Q_OBJECT
public:
    TeamMemberSheet(AppModel &model, TeamModel &team, std::optional<TeamMember> member, bool chief,
                    QWidget *parent = nullptr);

    const TeamMemberForm &form() const { return m_form; }
    bool saving() const { return m_saving; }
    std::optional<QString> error() const { return m_error; }
    void setFolder(const QString &folder);
    // Presses Save (does nothing while it is disabled).
    void save();

private:
    void syncControls();
    void setError(std::optional<QString> error);
    void chooseFolder();
    QCoro::Task<void> runSave(QJsonObject params);

    QPointer<AppModel> m_model;
    QPointer<TeamModel> m_team;
    std::optional<TeamMember> m_member;
    bool m_chief = false;
    TeamMemberForm m_form;
    bool m_saving = false;
    std::optional<QString> m_error;

    TeamMemberIcon *m_icon;
    QLineEdit *m_emoji;
    QLabel *m_emojiHint;
    QPushButton *m_resetEmoji;
    QLineEdit *m_name;
    QPlainTextEdit *m_instructions;
    QLabel *m_folder;
    QLabel *m_errorLabel;
    QPushButton *m_save;
};

} // namespace kelm
