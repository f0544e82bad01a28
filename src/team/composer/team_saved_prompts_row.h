// A member's saved prompts, last in the composer: a badge per prompt that sends it at once without
// touching the draft, an add button, and per badge "Edit prompt…" and "Remove prompt". Every change saves
// the member's whole list; new prompts appear once the Team refresh after the save brings the member back.
#pragma once

#include "model/team_conversation_target.h"
#include "model/team_records.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QHBoxLayout;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace kelm {

class InlineError;
class TeamModel;

// The list rules, apart from the widgets.
namespace teamprompts {

inline constexpr qsizetype promptLimit = 30;
inline constexpr qsizetype textLimit = 500; // UTF-16 units, trimmed

// Trimmed of white space and line breaks, not empty and at most 500 units.
bool validText(const QString &text);
bool canAdd(qsizetype count, bool removing);
// The list after saving `text` (trimmed) as the prompt `id`: appended when new, else in place of the first
// prompt with that id; unchanged when an edited prompt is gone meanwhile.
QList<TeamSavedPrompt> saved(QList<TeamSavedPrompt> prompts, const QString &id, const QString &text,
                             bool isNew);
QList<TeamSavedPrompt> removed(QList<TeamSavedPrompt> prompts, const QString &id);

} // namespace teamprompts

// The sheet that adds or edits one prompt. Return saves, Shift+Return adds a line.
class TeamSavedPromptEditor : public QDialog {
    Q_OBJECT
public:
    TeamSavedPromptEditor(TeamModel &team, TeamMember member, TeamSavedPrompt prompt, bool isNew,
                          QWidget *parent = nullptr);

    QPlainTextEdit *field() const { return m_field; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    InlineError *errorView() const { return m_error; }
    bool saving() const { return m_saving; }
    void save();
    void reject() override;

private:
    void sync();
    QCoro::Task<void> run(QList<TeamSavedPrompt> prompts);

    QPointer<TeamModel> m_team;
    TeamMember m_member;
    TeamSavedPrompt m_prompt;
    bool m_isNew;
    bool m_saving = false;
    QPlainTextEdit *m_field;
    InlineError *m_error;
    QPushButton *m_cancel;
    QPushButton *m_save;
};

class TeamSavedPromptsRow : public QWidget {
    Q_OBJECT
public:
    TeamSavedPromptsRow(TeamModel &team, QWidget *parent = nullptr);

    // The member whose prompts show, where a badge sends, and whether a message may be sent now.
    void show(const TeamMember &member, const TeamConversationTarget &target, bool canSend);

    QToolButton *addButton() const { return m_add; }
    QLabel *emptyLabel() const { return m_empty; }
    QList<QPushButton *> badges() const { return m_badges; }
    InlineError *errorView() const { return m_error; }
    TeamSavedPromptEditor *editor() const { return m_editor; }
    bool removing() const { return m_removing; }

    void send(const TeamSavedPrompt &prompt);
    void openEditor(const std::optional<TeamSavedPrompt> &prompt);
    void remove(const TeamSavedPrompt &prompt);
    // The context menu of one badge: "Edit prompt…" and "Remove prompt".
    QMenu *promptMenu(const TeamSavedPrompt &prompt);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void sync();
    QCoro::Task<void> runRemoval(QList<TeamSavedPrompt> prompts, TeamMember member);

    QPointer<TeamModel> m_team;
    TeamMember m_member;
    TeamConversationTarget m_target;
    QList<TeamSavedPrompt> m_shown;
    bool m_canSend = false;
    bool m_removing = false;

    QToolButton *m_add;
    QLabel *m_empty;
    QScrollArea *m_scroll;
    QHBoxLayout *m_badgeRow;
    QList<QPushButton *> m_badges;
    InlineError *m_error;
    QPointer<TeamSavedPromptEditor> m_editor;
};

} // namespace kelm
