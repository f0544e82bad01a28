// The Team area of the detail pane: the chosen member's conversation screen, which it opens as it first
// shows it; the "A team for your project" empty state when no member is chosen; and, while the chosen
// member is not in the list (yet), "Opening conversation…" or the failure with Retry.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace kelm {

class AppModel;
class EmptyState;
class TeamChatView;
class TeamModel;

class TeamArea : public QWidget {
    Q_OBJECT
public:
    enum class Content { NoMember, Conversation, Missing };

    TeamArea(AppModel &model, TeamModel &team, std::optional<QString> memberID, QWidget *parent = nullptr);

    std::optional<QString> memberID() const { return m_memberID; }
    void setMemberID(std::optional<QString> memberID);

    Content content() const { return m_content; }
    TeamChatView *chatView() const { return m_chat; }
    EmptyState *emptyState() const { return m_empty; }
    // The failure shown while the member is not listed, or an empty text while it is being opened.
    QString missingText() const;
    QPushButton *retryButton() const { return m_retry; }
    // How many conversation openings this area has started.
    int openings() const { return m_openings; }

private:
    void update();
    void openShownMember();

    QPointer<AppModel> m_model;
    QPointer<TeamModel> m_team;
    std::optional<QString> m_memberID;
    Content m_content = Content::NoMember;
    int m_openings = 0;

    QVBoxLayout *m_layout;
    EmptyState *m_empty = nullptr;
    QWidget *m_missing = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_missingText = nullptr;
    QPushButton *m_retry = nullptr;
    TeamChatView *m_chat = nullptr;
};

} // namespace kelm
