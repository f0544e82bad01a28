// The box at the foot of an open conversation: the draft's images, its linked entry, the editor, the
// working-folder status lines, Add images, Stop, Dictate and Send, and last the member's saved prompts.
// It keeps no state of its own: the draft lives in the Team model under the conversation's key, and the
// outcome of a send, an import or a dictation is shown by the strip at the window's foot, not here.
#pragma once

#include "model/team_conversation_target.h"
#include "model/team_records.h"

#include <QFileDialog>
#include <QPointer>
#include <QWidget>

#include <utility>

class QLabel;
class QPushButton;
class QToolButton;

namespace kelm {

class AppModel;
class TeamImageAttachmentsView;
class TeamMessageEditor;
class TeamModel;
class TeamSavedPromptsRow;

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
    // Also while a message travels: the composer gave it up at Send, and what is typed meanwhile is the next.
    bool editable() const { return !isRecording; }
};

class TeamComposerView : public QWidget {
    Q_OBJECT
public:
    TeamComposerView(AppModel &model, TeamModel &team, QWidget *parent = nullptr);
    // The least and most height of the editor: it grows with its text between them.
    static constexpr std::pair<int, int> editorHeights{64, 110};
    // The least height of the editor in a compact screen: two lines.
    static constexpr int compactEditorHeight = 44;

    // Compact, in a short window: the empty editor takes two lines rather than three.
    void setCompact(bool compact);

    // The conversation the composer writes to, as the screen last drew it.
    void show(const TeamMember &member, const TeamState &state, const TeamConversationTarget &target);
    // Between two conversations: the composer writes to neither and takes no typing, but stays where it is
    // with the keyboard in it, until show() gives it the next one.
    void awaitConversation();
    const TeamConversationTarget &target() const { return m_target; }
    TeamComposerRules rules() const;

    TeamMessageEditor *editor() const { return m_editor; }
    QPushButton *sendButton() const { return m_send; }
    QToolButton *addImagesButton() const { return m_addImages; }
    QToolButton *dictateButton() const { return m_dictate; }
    TeamImageAttachmentsView *images() const { return m_images; }
    TeamSavedPromptsRow *savedPrompts() const { return m_prompts; }
    // The open "Add images…" file chooser, if any.
    QFileDialog *imageDialog() const { return m_imageDialog; }
    // The Send button and Return: sends the draft as it stands now.
    void sendDraft();
    // "Add images…": a file chooser of PNG and JPEG files that does not block the window.
    void chooseImages();

protected:
    // Files dropped anywhere on the composer become images of the draft, while it may take them.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void sync();
    void fitEditor();
    void dictate();
    void answerDrag(QDragMoveEvent *event);

    QPointer<AppModel> m_model;
    QPointer<TeamModel> m_team;
    TeamMember m_member;
    TeamState m_state;
    TeamConversationTarget m_target;
    bool m_shown = false;

    TeamImageAttachmentsView *m_images;
    QWidget *m_entryRow;
    QLabel *m_entryTitle;
    QToolButton *m_unlinkEntry;
    TeamMessageEditor *m_editor;
    QLabel *m_checking;
    QLabel *m_blocker;
    QLabel *m_statusLine;
    QToolButton *m_addImages;
    QToolButton *m_attachEntry;
    QPushButton *m_stop;
    QToolButton *m_dictate;
    QPushButton *m_send;
    TeamSavedPromptsRow *m_prompts;
    QPointer<QFileDialog> m_imageDialog;
    // Where the toolkit put the keyboard as "Dictate a message" hid under it for its recording.
    QPointer<QWidget> m_keyboardLeftDictateFor;
    bool m_compact = false;
};

} // namespace kelm
