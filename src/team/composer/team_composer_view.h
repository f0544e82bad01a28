// The box at the foot of an open conversation: the draft's editor, its linked entry, the working-folder
// status lines, Stop, Dictate and Send, and above it the composer notice of this conversation. It keeps no
// state of its own: the draft lives in the Team model under the conversation's key.
#pragma once

#include "model/team_conversation_target.h"
#include "model/team_records.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace kelm {

class AppModel;
class TeamMessageEditor;
class TeamModel;

// What the composer allows for a conversation, from plain values.
struct TeamComposerRules {
    bool isRecording = false;     // the recorder serves this very conversation
    bool memberRecording = false; // ... or any conversation of this member
    bool sending = false;
    bool importing = false;
    bool acting = false;
    bool stopping = false;
    bool revoked = false;
    bool agentAccess = false;
    bool acceptsInput = false;
    bool hasAccount = false;
    bool chatgptAccount = false;
    bool recorderIdle = true;
    bool draftHasContent = false;

    bool canAttach() const;
    bool canSendPrompt() const;
    bool canSend() const { return draftHasContent && canSendPrompt(); }
    bool canDictate() const;
    bool editable() const { return !isRecording && !sending; }
};

class TeamComposerView : public QWidget {
    Q_OBJECT
public:
    TeamComposerView(AppModel &model, TeamModel &team, QWidget *parent = nullptr);

    // The conversation the composer writes to, as the screen last drew it.
    void show(const TeamMember &member, const TeamState &state, const TeamConversationTarget &target);
    const TeamConversationTarget &target() const { return m_target; }
    TeamComposerRules rules() const;

    TeamMessageEditor *editor() const { return m_editor; }
    QPushButton *sendButton() const { return m_send; }
    // The Send button and Return: sends the draft as it stands now.
    void sendDraft();

private:
    void sync();

    QPointer<AppModel> m_model;
    QPointer<TeamModel> m_team;
    TeamMember m_member;
    TeamState m_state;
    TeamConversationTarget m_target;
    bool m_shown = false;

    QWidget *m_notice;
    QLabel *m_noticeText;
    QWidget *m_entryRow;
    QLabel *m_entryTitle;
    QToolButton *m_unlinkEntry;
    TeamMessageEditor *m_editor;
    QLabel *m_checking;
    QLabel *m_blocker;
    QLabel *m_statusLine;
    QToolButton *m_attachEntry;
    QPushButton *m_stop;
    QToolButton *m_dictate;
    QPushButton *m_send;
};

} // namespace kelm
