// The sheet in which the owner titles a member conversation. The rename carries the title revision the
// owner saw, so the core refuses it when the title changed meanwhile; the sheet closes only after the
// Team refresh, so the screen behind it already shows the new title.
#pragma once

#include "model/team_records.h"
#include "ui/text/announced_label.h"

#include <QDialog>
#include <QJsonObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kelm {

class TeamModel;

namespace teamrename {

inline constexpr qsizetype titleLimit = 100; // UTF-16 units, trimmed

// Trimmed of white space and line breaks, not empty and at most 100 units.
bool validTitle(const QString &title);
// The request: the title as typed, and the revision seen (1 when the conversation carries none).
QJsonObject renameParams(const TeamConversation &conversation, const QString &title);

} // namespace teamrename

class TeamConversationRenameSheet : public QDialog {
    Q_OBJECT
public:
    TeamConversationRenameSheet(TeamModel &team, TeamConversation conversation, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QPushButton *renameButton() const { return m_rename; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *errorLabel() const { return m_error; }
    bool saving() const { return m_saving; }

    void save();
    // Refused while a rename is in flight.
    void reject() override;

private:
    void sync();
    QCoro::Task<void> run(QJsonObject params);

    QPointer<TeamModel> m_team;
    TeamConversation m_conversation;
    bool m_saving = false;
    QLineEdit *m_field;
    ui::AnnouncedLabel *m_error;
    QPushButton *m_cancel;
    QPushButton *m_rename;
};

} // namespace kelm
