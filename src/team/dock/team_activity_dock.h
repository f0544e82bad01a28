// The strip along the bottom of the main window that keeps member conversations within reach: a bar of
// chips for the open conversation tabs and for conversations with activity, a menu of all of them, the
// notification settings, and above the bar the activity panel of one conversation that needs the owner.
#pragma once

#include "model/team_overview_member.h"
#include "model/team_question_records.h"
#include "platform/sees_every_object.h"
#include "team/dock/team_dock_chip.h"
#include "team/dock/team_dock_rules.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QMenu;
class QScrollArea;
class QToolButton;
class QHBoxLayout;

namespace kelm {

class AppModel;
class TeamActivityPanel;
class TeamModel;
class TeamTabs;

class TeamActivityDock : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *collapsedKey = "team.activityDock.collapsed";

    TeamActivityDock(AppModel &model, TeamModel &team, TeamTabs &tabs, QWidget *parent = nullptr);
    ~TeamActivityDock() override;

    // Opens the conversation in the Team area; a panel that is open follows it there and closes once it is.
    void open(const QString &memberID, const QString &conversationID, bool keepOpen);
    // Closes the tab, remembering its activity as dismissed.
    void close(const TeamTab &tab);
    // The owner picked a conversation: the panel for one that needs input or has unread replies, else
    // the conversation itself.
    void choose(const TeamOverviewMember &member, const TeamOverviewConversation &conversation);
    // Opens the tab `offset` places from the active one.
    void step(int offset);
    void closeActiveTab();
    void setCollapsed(bool collapsed);
    // A chip dragged from the bar lands on `targetID`'s chip; false when the drop does not apply.
    bool drop(const QString &targetID);
    void hideReminders();
    void closePanel();

    bool collapsed() const { return m_collapsed; }
    const std::optional<DockSession> &selected() const { return m_selected; }
    const QList<TeamApproval> &questions() const { return m_questions; }
    std::optional<QString> error() const { return m_error; }
    const std::optional<DockSession> &opening() const { return m_opening; }
    bool hiding() const { return m_hiding; }
    const std::optional<QString> &dragging() const { return m_dragging; }
    void setDragging(std::optional<QString> id) { m_dragging = std::move(id); }

    // The chips in bar order, and the rest of the bar.
    QList<TeamDockChip *> chips() const;
    TeamDockChip *chip(const QString &tabID) const;
    QLabel *summaryLabel() const { return m_summary; }
    QLabel *emptyLabel() const { return m_empty; }
    QToolButton *overviewButton() const { return m_overview; }
    QToolButton *collapseButton() const { return m_collapse; }
    QToolButton *notificationButton() const { return m_bell; }
    TeamActivityPanel *panel() const { return m_panel; }
    QScrollArea *chipScroll() const { return m_chipScroll; }
    // The overview menu as it stands; the caller owns it.
    QMenu *overviewMenu(QWidget *parent);
    void fillOverviewMenu(QMenu &menu);
    // Runs of the question load started so far.
    int questionLoads() const { return m_questionLoads; }

signals:
    void rendered();

protected:
    KELM_SEES_EVERY_OBJECT bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void renderBar();
    void renderPanel();
    void scheduleRender();
    void followActiveTab();
    void followChip();
    void showArrivedChip();
    // The panel is closing with the keyboard in it: the keyboard goes back to where it was before.
    void handBackFocus();
    TeamDockChipState chipState(const TeamTab &tab, qsizetype openIndex,
                                const TeamOverviewMember *member) const;
    void connectChip(TeamDockChip *chip);
    void reloadQuestions();
    // Drops the cards; the next render loads them again for the selected conversation.
    void forgetQuestions();
    QCoro::Task<void> loadQuestions(quint64 generation, DockSession session);
    QCoro::Task<void> runHide(QList<TeamAttentionItem> reminders, DockSession session);

    AppModel &m_model;
    TeamModel &m_team;
    TeamTabs &m_tabs;
    std::optional<QString> m_dragging;
    bool m_collapsed = false;
    std::optional<DockSession> m_selected;
    QList<TeamApproval> m_questions;
    std::optional<QString> m_error;
    std::optional<DockSession> m_opening;
    bool m_hiding = false;
    std::optional<QString> m_activeID;
    // The chip the strip follows: the current conversation's, else the active tab's. It is kept in view
    // while the chips settle, until the strip is scrolled otherwise or another chip is to be followed.
    std::optional<QString> m_followed;
    bool m_following = false;
    bool m_steering = false;
    // A chip that came since the strip was last drawn, shown whole once laid out when that moves nothing
    // under the pointer and keeps the current chip in sight.
    std::optional<QString> m_arrived;
    bool m_drawnOnce = false;
    // Where the keyboard was when the panel opened.
    QPointer<QWidget> m_focusBefore;
    QString m_questionIdentity;
    quint64 m_questionGeneration = 0;
    int m_questionLoads = 0;
    bool m_renderPending = false;
    std::optional<bool> m_shownCollapsed;
    std::optional<bool> m_shownInput;

    TeamActivityPanel *m_panel;
    QToolButton *m_collapse;
    QLabel *m_summary;
    QLabel *m_empty;
    QScrollArea *m_chipScroll;
    QWidget *m_chipRow;
    QHBoxLayout *m_chipLayout;
    QHash<QString, TeamDockChip *> m_chips;
    QToolButton *m_overview;
    QToolButton *m_bell;
};

} // namespace kelm
