// The strip along the bottom of the main window. While the one recorder of the application records, it
// names where the words go and carries the recording controls; after a failed recording it shows the
// failure; otherwise the Team model's notice about the last send, attach or dictation, of whichever
// conversation. It also hosts the recorder's page, which the shell hands it and which must live in a shown
// window to run.
#pragma once

#include "model/team_conversation_target.h"
#include "ui/text/announced_label.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace kelm {

class AppModel;
class DictationControls;
class TeamDictation;
class TeamModel;

class TeamDictationDock : public QWidget {
    Q_OBJECT
public:
    enum class Content { None, Recording, RecorderError, Notice };

    TeamDictationDock(AppModel &model, TeamModel &team, TeamDictation &dictation, QWidget *parent = nullptr);

    Content content() const { return m_content; }
    // The first line of the recipient: what is recorded, or the member a notice is about.
    QString recipientTitle() const;
    QString recipientDetail() const;
    QPushButton *recipientButton() const { return m_recipient; }
    QLabel *messageLabel() const { return m_message; }
    QToolButton *dismissButton() const { return m_dismiss; }
    DictationControls *controls() const { return m_controls; }
    // The recipient's conversation, or for a note its entry.
    void openRecipient();

    // Places the recorder's page behind the strip at 1×1 px and nearly transparent, never hidden.
    void hostMediaPage(QWidget *page);
    QWidget *mediaHost() const { return m_mediaHost; }

private:
    void sync();
    void showRecipient(const TeamConversationTarget &target, const QString &title);

    QPointer<AppModel> m_model;
    QPointer<TeamModel> m_team;
    QPointer<TeamDictation> m_dictation;
    Content m_content = Content::None;
    std::optional<TeamConversationTarget> m_target;

    QWidget *m_body;
    QPushButton *m_recipient;
    QLabel *m_title;
    QLabel *m_detail;
    QLabel *m_symbol;
    ui::AnnouncedLabel *m_message; // a recorder error, or what became of a voice note
    QToolButton *m_dismiss;
    DictationControls *m_controls;
    QWidget *m_mediaHost;
};

// Gives the dictation strip the reading written for it; once for the application.
void installDictationDockAccessibility();

} // namespace kelm
