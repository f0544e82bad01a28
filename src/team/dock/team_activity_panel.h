// The activity dock's panel for one conversation that needs the owner: its pending questions, reminders,
// work-feedback requests and unread replies, answered or cleared without leaving the current screen.
#pragma once

#include "model/team_overview_member.h"
#include "model/team_question_records.h"
#include "model/work_detail.h"
#include "team/dock/team_dock_rules.h"
#include "ui/text/announced_label.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kelm {

class DockUnreadReplies;
class SessionAttentionView;
class TeamApprovalView;
class TeamMemberIcon;
class TeamModel;

struct TeamActivityPanelContent {
    DockSession session;
    QString memberName;
    std::optional<QString> emoji;
    QString place;
    TeamOverviewConversation conversation;
    QList<TeamApproval> questions;
    std::optional<QString> error;
    bool opening = false;
    bool hiding = false;
};

class TeamActivityPanel : public QWidget {
    Q_OBJECT
public:
    TeamActivityPanel(TeamModel &team, std::function<void(const WorkDetailSelection &)> openWork,
                      QWidget *parent = nullptr);

    // Updates in place; a conversation of its own gets fresh reply and attention views.
    void setContent(const TeamActivityPanelContent &content);

    QPushButton *openButton() const { return m_open; }
    QPushButton *hideButton() const { return m_hide; }
    QToolButton *closeButton() const { return m_close; }
    QLabel *reasonsLabel() const { return m_reasons; }
    QLabel *errorLabel() const { return m_error; }
    QList<TeamApprovalView *> cards() const;
    // Out of line: a QPointer to a class declared ahead converts only where the class is complete.
    SessionAttentionView *attention() const;
    DockUnreadReplies *unread() const;
    // The panel's one scroll area: the question cards, the attention list and the unread replies.
    QScrollArea *scrollArea() const { return m_scroll; }
    // The scroll area's frame in window coordinates, as the unread replies test their markers against it.
    QRectF viewport() const;

    // The panel's height where the window has room: it is laid out at this height when it opens, so
    // content that loads or arrives later never grows it and never moves what the owner is looking at.
    // Where the screen above leaves less room it takes what is left, down to its header and a few lines
    // of its scroll area, rather than reach under the bar of chips below it.
    static constexpr int panelHeight = 320;

    QSize sizeHint() const override;

signals:
    void openClicked();
    void hideClicked();
    void closeClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateViewport();

    TeamModel &m_team;
    std::function<void(const WorkDetailSelection &)> m_openWork;
    std::optional<DockSession> m_session;

    TeamMemberIcon *m_icon;
    QLabel *m_name;
    QLabel *m_title;
    QProgressBar *m_progress;
    QPushButton *m_open;
    QPushButton *m_hide;
    QToolButton *m_close;
    QScrollArea *m_scroll;
    QVBoxLayout *m_content;
    QWidget *m_cardBox;
    QVBoxLayout *m_cardColumn;
    QMap<QString, TeamApprovalView *> m_cards;
    QLabel *m_reasons;
    QPointer<SessionAttentionView> m_attention;
    QPointer<DockUnreadReplies> m_unread;
    ui::AnnouncedLabel *m_error;
    // Closed since it was last filled: the next opening starts at the top, whatever was scrolled before.
    bool m_fresh = true;
};

} // namespace kelm
