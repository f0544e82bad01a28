/*
 * Draws a strip of conversation chips with a panel above it, and turns clicks, menu choices, drags
 * and tab shortcuts into openings, closings and moves. Changes in the team, the tabs and the app
 * model lead to render, which updates the bar, then the panel, then loads questions if they are
 * out of date. m_selected says which conversation the panel is on, while m_opening, m_hiding and
 * m_error carry the progress of asynchronous work into it. Replies that arrive late are checked
 * against the selection, the pending opening or a generation number before they are applied. The
 * scroll position of the strip is steered separately, by followChip and showArrivedChip, as layout
 * events come in.
 */
#include "team/dock/team_activity_dock.h"

#include "core/core_calling.h"
#include "core/failure_text.h"
#include "model/conversation_link.h"
#include "model/text_parts.h"
#include "platform/application_filters.h"
#include "platform/defaults.h"
#include "platform/detached_task.h"
#include "platform/icons.h"
#include "state/app_model.h"
#include "team/dock/team_activity_panel.h"
#include "team/dock/team_dock_chip.h"
#include "team/model/team_model.h"
#include "team/model/team_tabs.h"
#include "ui/focus/ctrl_tab_focus.h"
#include "ui/focus/tab_order.h"
#include "ui/lists/scroll_anchor.h"
#include "ui/text/menu_text.h"
#include "ui/text/ui_style.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTransform>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidgetAction>

#include <algorithm>
#include <cstdlib>

namespace kelm {

namespace {

QJsonObject dockFeedbackParams(const DockSession &session) {
    QJsonObject params;
    params.insert(QStringLiteral("memberId"), session.memberID);
    params.insert(QStringLiteral("conversationId"), session.conversationID);
    return params;
}

// Makes the up arrow by turning the down arrow half round, once at 16 and once at 32 pixels, so
// the icon has a sharp picture for both small and doubled sizes.
QIcon dockChevronUp() {
    const QIcon down = Icons::icon(QStringLiteral("chevron.down"));
    QIcon up;
    for (const int size : {16, 32}) {
        const QPixmap pixmap = down.pixmap(size, size);
        up.addPixmap(pixmap.transformed(QTransform().rotate(180)));
    }
    return up;
}

// The title is left out on purpose: a conversation renamed between two updates still counts as the
// same one, and its cards are kept.
bool dockSameConversation(const DockSession &a, const DockSession &b) {
    return a.memberID == b.memberID && a.conversationID == b.conversationID;
}

} // namespace

TeamActivityDock::TeamActivityDock(AppModel &model, TeamModel &team, TeamTabs &tabs, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_team(team)
    , m_tabs(tabs) {
    m_collapsed = model.defaults().boolean(QString::fromLatin1(collapsedKey)).value_or(false);
    // Noted before the first render, so followActiveTab sees no change at start-up and the stored
    // collapsed state is not overridden.
    if (const std::optional<TeamTab> active = tabs.active())
        m_activeID = active->id();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    AppModel *app = &model;
    m_panel = new TeamActivityPanel(
        team, [app](const WorkDetailSelection &selection) { app->sheets().setWorkDetail(selection); }, this);
    column->addWidget(m_panel);
    column->addWidget(ui::divider(this));

    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    m_collapse = new QToolButton(bar);
    m_collapse->setAutoRaise(true);
    row->addWidget(m_collapse);
    m_summary = ui::styledLabel(QString(), ui::TextStyle::Caption, bar, true);
    m_summary->setWordWrap(false);
    row->addWidget(m_summary);
    m_chipScroll = new QScrollArea(bar);
    m_chipScroll->setFrameShape(QFrame::NoFrame);
    m_chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipScroll->setWidgetResizable(true);
    m_chipScroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The chips take the keyboard themselves; the strip that holds them is no stop of its own.
    m_chipScroll->setFocusPolicy(Qt::NoFocus);
    m_chipScroll->setAccessibleName(QStringLiteral("Open conversations"));
    m_chipRow = new QWidget(m_chipScroll);
    m_chipLayout = new QHBoxLayout(m_chipRow);
    m_chipLayout->setContentsMargins(0, 0, 0, 0);
    m_chipLayout->setSpacing(8);
    // The stretch stays the last item and pushes the chips to the left. Chips are inserted by
    // index in front of it, and chips() skips it because its item has no widget.
    m_chipLayout->addStretch(1);
    // Watched before the scroll area watches it, so the scroll range has followed a new width by the time
    // the strip brings the followed chip into view.
    m_chipRow->installEventFilter(this);
    m_chipScroll->setWidget(m_chipRow);
    // The bar has no scroll bars to drag: a plain wheel scrolls it sideways.
    m_chipScroll->viewport()->installEventFilter(this);
    connect(m_chipScroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            &TeamActivityDock::followChip);
    connect(m_chipScroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // Moved by anything but the following itself: the strip stays where it was put.
        if (!m_steering)
            m_following = false;
    });
    // Chips that come or go before the one under the pointer leave it there, unless the strip follows a chip.
    ui::keepWidgetsStill(*m_chipScroll, Qt::Horizontal, {.steered = [this] { return m_following; }});
    row->addWidget(m_chipScroll, 1);
    m_empty = ui::styledLabel(QStringLiteral("No open conversations or activity"), ui::TextStyle::Caption,
                              bar, true);
    m_empty->setWordWrap(false);
    row->addWidget(m_empty);
    row->addStretch(0);
    m_overview = new QToolButton(bar);
    m_overview->setAutoRaise(true);
    m_overview->setPopupMode(QToolButton::InstantPopup);
    m_overview->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_overview->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_overview->setToolTip(QStringLiteral("All conversations and activity, including closed tabs"));
    m_overview->setAccessibleName(QStringLiteral("All conversations and activity"));
    auto *menu = new QMenu(m_overview);
    // Filled in place: a heading moved in from another menu would leave its label behind.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        fillOverviewMenu(*menu);
    });
    m_overview->setMenu(menu);
    row->addWidget(m_overview);
    m_bell = new QToolButton(bar);
    m_bell->setObjectName(QStringLiteral("notificationSettings"));
    m_bell->setIcon(QIcon::fromTheme(QStringLiteral("preferences-desktop-notification")));
    m_bell->setText(QStringLiteral("Notifications"));
    // Where the icon theme has no such icon, the button shows its text instead, so it is not left
    // blank.
    m_bell->setToolButtonStyle(m_bell->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    m_bell->setAutoRaise(true);
    m_bell->setToolTip(QStringLiteral("Notification settings"));
    m_bell->setAccessibleName(QStringLiteral("Notification settings"));
    row->addWidget(m_bell);
    column->addWidget(bar);

    connect(m_collapse, &QToolButton::clicked, this, [this] { setCollapsed(!m_collapsed); });
    connect(m_bell, &QToolButton::clicked, this, [this] { m_model.sheets().setNotificationSettings(true); });
    // The selection is read when the button is clicked, not when the connection is made. Opening
    // with keepOpen false leaves it to a chip's keep request to ask for a lasting tab.
    connect(m_panel, &TeamActivityPanel::openClicked, this, [this] {
        if (m_selected)
            open(m_selected->memberID, m_selected->conversationID, false);
    });
    connect(m_panel, &TeamActivityPanel::hideClicked, this, &TeamActivityDock::hideReminders);
    connect(m_panel, &TeamActivityPanel::closeClicked, this, &TeamActivityDock::closePanel);

    connect(&team, &TeamModel::overviewMembersChanged, this, &TeamActivityDock::render);
    connect(&team, &TeamModel::selectionChanged, this, &TeamActivityDock::render);
    connect(&tabs, &TeamTabs::changed, this, &TeamActivityDock::render);
    connect(&model, &AppModel::navigationChanged, this, &TeamActivityDock::render);
    connect(&model, &AppModel::projectsAndCollectionsChanged, this, &TeamActivityDock::render);
    // The tab shortcuts act wherever the focus is in this window, the composer and the outline included,
    // whose own Tab handling would otherwise take them.
    addApplicationFilter(this);
    render();
}

TeamActivityDock::~TeamActivityDock() {
    removeApplicationFilter(this);
}

bool TeamActivityDock::eventFilter(QObject *watched, QEvent *event) {
    // These events are watched and passed on, since the widgets still need them for their own
    // layout. They are the moments when chip positions or the width of the strip may have changed,
    // so a scroll that had to wait can be tried again.
    if ((watched == m_chipRow || watched == m_chipScroll->viewport()) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest ||
         event->type() == QEvent::Show)) {
        followChip();
        return QWidget::eventFilter(watched, event);
    }
    // The larger axis decides. A turn of (0, 120) goes to the horizontal bar and is consumed here,
    // while (120, 0) is already sideways and takes the scroll area's normal path. The event is
    // sent to the bar, not the viewport, so it does not come back into this branch.
    if (event->type() == QEvent::Wheel && watched == m_chipScroll->viewport()) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint delta = wheel->angleDelta();
        // The scroll area sends an upright turn to its empty vertical bar; the horizontal bar takes it.
        if (std::abs(delta.y()) > std::abs(delta.x())) {
            QCoreApplication::sendEvent(m_chipScroll->horizontalScrollBar(), wheel);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    auto *widget = static_cast<QWidget *>(watched);
    // The filter hears key presses from the whole application. Dialogs and other windows keep
    // their own Ctrl+Tab, because their window differs from the dock's.
    if (widget->window() != window())
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // The keypad flag is dropped because the comparisons below are exact: with it left in, the
    // same shortcut pressed with that flag set would not match.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    // Where Tab has a meaning of its own (the outline), Ctrl+Tab is that widget's way to the next control.
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && ui::ctrlTabMovesFocus(widget))
        return QWidget::eventFilter(watched, event);
    if (key->key() == Qt::Key_Tab && modifiers == Qt::ControlModifier) {
        step(1);
        return true;
    }
    // Qt usually reports Shift+Tab as Key_Backtab but can also deliver Key_Tab with the Shift
    // modifier, so both forms step backwards.
    if ((key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Tab) &&
        modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
        step(-1);
        return true;
    }
    if (key->key() == Qt::Key_W && modifiers == (Qt::ControlModifier | Qt::AltModifier)) {
        closeActiveTab();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ----- Actions -----------------------------------------------------------------------------------------

void TeamActivityDock::open(const QString &memberID, const QString &conversationID, bool keepOpen) {
    // A pair of ids that gives no link ends here, before the selection, the opening or the error
    // is touched.
    const std::optional<QString> link = conversationLink(memberID, conversationID);
    if (!link)
        return;
    QString title = QStringLiteral("Conversation");
    const QList<TeamOverviewMember> &members = m_team.overviewMembers();
    // The title comes from the overview when the conversation is listed there, then from the panel
    // if it is on the same conversation, and otherwise stays the general word set above.
    if (const TeamOverviewConversation *found =
            dockFindConversation(dockFindMember(members, memberID), conversationID))
        title = found->title;
    else if (m_selected && m_selected->conversationID == conversationID)
        title = m_selected->title;
    const DockSession session{memberID, conversationID, title};
    // A panel that is already up moves to the conversation being opened, so progress or failure
    // shows there. With nothing selected, opening does not bring up a panel. Cards are dropped
    // only when the conversation really changes.
    if (m_selected) {
        if (!dockSameConversation(*m_selected, session))
            forgetQuestions();
        m_selected = session;
    }
    // m_opening is both the progress flag for the panel and the token that the completion compares
    // with. It has to be set before render, which copies its presence into the panel, and before
    // the request, whose completion looks for it.
    m_opening = session;
    m_error.reset();
    render();
    // The completion can run after the dock is gone, so it goes through a guarded pointer instead
    // of a plain this.
    const QPointer<TeamActivityDock> self(this);
    m_model.openTeamSession(*link, keepOpen, [self, session](bool opened) {
        // Only the latest opening acts on its completion.
        if (!self || self->m_opening != session)
            return;
        self->m_opening.reset();
        // Success takes the panel away, since the conversation itself is now shown. Failure keeps
        // the selection, so the message has a panel to appear in and the owner can try again from
        // there.
        if (opened) {
            self->m_selected.reset();
            self->forgetQuestions();
            self->m_error.reset();
        } else {
            self->m_error = self->m_model.errorMessage().value_or(
                QStringLiteral("The conversation could not be opened. Try again."));
        }
        self->render();
    });
}

void TeamActivityDock::close(const TeamTab &tab) {
    // The fingerprint is taken from the conversation as it stands at this moment and handed over
    // before the tab is closed. A conversation the overview does not list has nothing to take it
    // from, so that step is skipped and the tab is still closed.
    if (const TeamOverviewConversation *conversation =
            dockFindConversation(dockFindMember(m_team.overviewMembers(), tab.memberID), tab.conversationID))
        m_tabs.dismissActivity(tab.id(), TeamActivityPresentation::fingerprint(*conversation));
    // A panel on the closed conversation goes with it, while a panel on another conversation stays
    // as it is.
    if (m_selected && m_selected->memberID == tab.memberID &&
        m_selected->conversationID == tab.conversationID) {
        m_selected.reset();
        forgetQuestions();
    }
    m_model.closeConversationTab(tab.id());
    render();
}

void TeamActivityDock::choose(const TeamOverviewMember &member,
                              const TeamOverviewConversation &conversation) {
    const DockSession session{member.id, conversation.id, conversation.title};
    // A conversation that wants nothing is opened directly. With needsInput false and unreadCount
    // 0 it goes through open; with needsInput set, or with 2 unread, it is selected in the panel
    // instead, so it can be dealt with without leaving the current view.
    if (!conversation.needsInput && conversation.unreadCount <= 0) {
        m_error.reset();
        forgetQuestions();
        open(member.id, conversation.id, false);
        return;
    }
    // The panel already on this conversation keeps its cards and what is typed in them.
    if (m_selected && dockSameConversation(*m_selected, session)) {
        render();
        return;
    }
    m_error.reset();
    forgetQuestions();
    // The earlier focus is noted only on the way from no panel to a panel. Moving from one
    // conversation to another keeps the first note, so closing the panel later returns to where
    // the owner was before it came up.
    if (!m_selected) {
        // The window's own focus, not a menu's that chose the conversation.
        QWidget *focus = window()->focusWidget();
        // A widget inside the panel is not noted, because it could not take the focus back once
        // the panel is hidden.
        m_focusBefore = focus && !m_panel->isAncestorOf(focus) ? focus : nullptr;
    }
    // forgetQuestions has cleared the identity, so the render below finds a different one and
    // loads the cards for the new selection.
    m_selected = session;
    render();
}

void TeamActivityDock::step(int offset) {
    const std::optional<TeamTab> tab = m_tabs.neighbor(offset);
    if (!tab)
        return;
    // Stepping passes no completion and leaves m_opening and m_selected alone, so moving through
    // the tabs does not disturb what the panel shows.
    if (const std::optional<QString> link = conversationLink(tab->memberID, tab->conversationID))
        m_model.openTeamSession(*link, false, nullptr);
}

void TeamActivityDock::closeActiveTab() {
    if (const std::optional<TeamTab> active = m_tabs.active())
        close(*active);
}

void TeamActivityDock::setCollapsed(bool collapsed) {
    // An unchanged value causes neither a write to the stored settings nor a redraw.
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    m_model.defaults().setValue(QString::fromLatin1(collapsedKey), collapsed);
    render();
}

bool TeamActivityDock::drop(const QString &targetID) {
    if (!m_dragging)
        return false;
    const auto isOpen = [this](const QString &id) {
        return std::any_of(m_tabs.tabs().cbegin(), m_tabs.tabs().cend(),
                           [&](const TeamTab &tab) { return tab.id() == id; });
    };
    // The strip can also show conversations that have activity but no open tab. Those have no
    // place in the tab order, so both the dragged chip and the target must be open tabs, looked up
    // now because a tab may have closed during the drag.
    if (!isOpen(*m_dragging) || !isOpen(targetID))
        return false;
    // The id is copied out first, because reset destroys the value that m_dragging holds.
    const QString moving = *m_dragging;
    m_dragging.reset();
    m_tabs.move(moving, targetID);
    return true;
}

void TeamActivityDock::closePanel() {
    m_selected.reset();
    forgetQuestions();
    render();
}

void TeamActivityDock::hideReminders() {
    if (!m_selected)
        return;
    const std::optional<TeamOverviewConversation> conversation =
        dockConversation(m_team.overviewMembers(), m_selected);
    // Set and drawn before the request starts, so the panel shows the hiding state while it runs.
    // runHide clears the flag again, whether the request succeeds or not.
    m_hiding = true;
    m_error.reset();
    render();
    detach(runHide(dockUnacknowledged(*conversation), *m_selected), "hiding dock reminders");
}

QCoro::Task<void> TeamActivityDock::runHide(QList<TeamAttentionItem> reminders, DockSession session) {
    // The reminders and the session are taken by value, so they live in the coroutine frame across
    // the wait. The dock itself may not, hence the guarded pointer, checked before any member is
    // touched again.
    const QPointer<TeamActivityDock> self(this);
    const TeamConversationKey key{session.memberID, session.conversationID};
    const bool hidden = co_await m_team.setReminderVisibility(reminders, true, key);
    if (!self)
        co_return;
    m_hiding = false;
    // The result belongs to the session it was started for. If the owner has moved to another
    // conversation meanwhile, that panel is neither closed nor given this error; only the hiding
    // flag is cleared.
    if (m_selected == session) {
        if (hidden) {
            m_selected.reset();
            forgetQuestions();
        } else {
            m_error = m_team.error();
        }
    }
    render();
}

// ----- Questions ---------------------------------------------------------------------------------------

void TeamActivityDock::forgetQuestions() {
    m_questions.clear();
    // Cards once dropped are loaded again for whatever is selected next, the same conversation included.
    m_questionIdentity.clear();
    // A load still under way holds the old number, so its reply is dropped when it arrives instead
    // of filling cards that were just cleared.
    ++m_questionGeneration;
}

void TeamActivityDock::reloadQuestions() {
    // With nothing selected there is nothing to load, so the signature (a walk of every conversation) is
    // left for when a conversation is selected.
    const QString identity = m_selected ? dockSignature(m_team.overviewMembers()) + m_selected->memberID +
                                              QLatin1Char('/') + m_selected->conversationID
                                        : QString();
    // The identity joins the overview signature with the selected member and conversation. While
    // it stays the same, repeated renders start no request. It is stored before the load, so a
    // failed load is not repeated on each redraw either; a changed overview, another selection or
    // forgetQuestions brings the next attempt.
    if (identity == m_questionIdentity)
        return;
    m_questionIdentity = identity;
    // Raised before the early return below as well, so a load begun while the conversation still
    // needed input cannot bring its cards back afterwards.
    const quint64 generation = ++m_questionGeneration;
    const std::optional<TeamOverviewConversation> conversation =
        dockConversation(m_team.overviewMembers(), m_selected);
    // Cards are fetched for a conversation that needs input and for no other. Otherwise old cards
    // are cleared, and the panel is redrawn only if there were some, because render has already
    // drawn it with the rest of its content.
    if (!m_selected || !conversation || !conversation->needsInput) {
        if (!m_questions.isEmpty()) {
            m_questions.clear();
            renderPanel();
        }
        return;
    }
    detach(loadQuestions(generation, *m_selected), "loading dock questions");
}

QCoro::Task<void> TeamActivityDock::loadQuestions(quint64 generation, DockSession session) {
    const QPointer<TeamActivityDock> self(this);
    ++m_questionLoads;
    std::optional<QList<TeamApproval>> loaded;
    std::optional<QString> failure;
    try {
        // A failed call and a reply that cannot be parsed both end in the catch block if they
        // throw a standard exception. The outcome is kept in two optionals and applied after the
        // checks below, so an outdated load changes nothing.
        const QJsonObject params = dockFeedbackParams(session);
        const QByteArray reply = co_await m_team.client().call(QStringLiteral("team.feedback"), params);
        if (!self)
            co_return;
        loaded = dockParseFeedbackQuestions(reply);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    // A superseded run applies neither its questions nor its failure: the newer run's result stands.
    if (!self || generation != m_questionGeneration || !m_selected ||
        !dockSameConversation(*m_selected, session))
        co_return;
    // An empty list is a valid answer: it replaces the earlier cards and clears the error. On
    // failure the cards already shown stay, with the message added.
    if (loaded) {
        m_questions = *loaded;
        m_error.reset();
    } else {
        m_error = failure;
    }
    // Cards and their error appear in the panel alone, so the bar is not drawn again.
    renderPanel();
}

// ----- Drawing -----------------------------------------------------------------------------------------

void TeamActivityDock::render() {
    // The order matters. followActiveTab may unfold the dock, and both drawing steps read
    // m_collapsed. reloadQuestions comes after them because it can redraw the panel itself once
    // old cards are cleared. rendered is emitted when the synchronous part is done, possibly with
    // a question load still running.
    followActiveTab();
    renderBar();
    renderPanel();
    reloadQuestions();
    emit rendered();
}

void TeamActivityDock::followActiveTab() {
    const std::optional<TeamTab> active = m_tabs.active();
    const std::optional<QString> id = active ? std::optional<QString>(active->id()) : std::nullopt;
    // Only a change of the active tab unfolds the dock, so a dock folded by the owner stays folded
    // through ordinary refreshes. Going from an active tab to none counts as a change too.
    if (id == m_activeID)
        return;
    m_activeID = id;
    if (m_collapsed) {
        m_collapsed = false;
        m_model.defaults().setValue(QString::fromLatin1(collapsedKey), false);
    }
}

// Brings the followed chip wholly into view, with a chip's left edge at the left of the strip. It
// may take several passes: a start near the end first widens the row, and the layout change or the
// new scroll range calls this again to finish the move. Running it again once the strip is in
// place changes nothing, which is what lets it be called from events freely.
void TeamActivityDock::followChip() {
    TeamDockChip *chip = m_following && m_followed ? m_chips.value(*m_followed) : nullptr;
    // Until the chip is laid out in a strip of some width there is nothing to measure; the layout that
    // places it calls again.
    const int view = m_chipScroll->viewport()->width();
    if (!chip) {
        showArrivedChip();
        return;
    }
    if (m_chipScroll->isHidden() || view <= 0 || m_chipRow->width() < chip->geometry().right())
        return;
    QScrollBar *bar = m_chipScroll->horizontalScrollBar();
    const QRect at = chip->geometry();
    const QList<TeamDockChip *> row = chips();
    // Tells whether a scroll position falls inside a chip. For a chip at x 100 and 80 wide,
    // right() is 179: position 100 is a clean start, 101 to 179 cut the chip, and 180 is past it.
    const auto cutAt = [&](int x) {
        return std::any_of(row.cbegin(), row.cend(), [x](const TeamDockChip *other) {
            return other->x() < x && x <= other->geometry().right();
        });
    };
    int value = bar->value();
    // right() is the last pixel inside the chip, so the edge to compare is right() + 1. A strip
    // that already shows the chip whole and starts cleanly keeps its position.
    if (at.left() < value || at.right() + 1 > value + view || cutAt(value)) {
        // The strip starts at a chip, so none shows cut at its left, and the nearest such start that
        // shows the followed chip whole.
        std::optional<int> start;
        // With chips 120 wide at 0, 128, 256 and 384, a view of 300 and the strip at 0, following
        // the chip at 256 means reaching 376. Start 0 reaches 300 and is skipped, 128 reaches 428
        // and 256 reaches 556. The nearest to the present position is 128, so the strip moves no
        // further than it must.
        for (const TeamDockChip *other : row) {
            const int left = other->x();
            if (left > at.left() || left + view < at.right() + 1)
                continue;
            if (!start || std::abs(left - value) < std::abs(*start - value))
                start = left;
        }
        // The followed chip is itself a candidate, so no start is found only when it is wider than
        // the view. Its left edge is then shown.
        value = start.value_or(at.left());
    }
    // A start near the row's end needs room beyond its last chip.
    const int room = value + view > m_chipRow->minimumSizeHint().width() ? value + view : 0;
    // Setting a minimum width causes another layout pass, which leads back here. The comparison
    // ends that circle once the width is right.
    if (m_chipRow->minimumWidth() != room)
        m_chipRow->setMinimumWidth(room);
    // Set again once the room is laid out, when the range has grown to take it.
    if (value != bar->value() && value <= bar->maximum()) {
        // setValue emits valueChanged before it returns. The flag tells that handler the move is
        // the strip's own; without it the first move would switch the following off.
        m_steering = true;
        bar->setValue(value);
        m_steering = false;
    }
    // A chip that came beside it shows too, once the followed chip is where it is to stay.
    if (value == bar->value())
        showArrivedChip();
}

// Brings a newly added chip into view once, if that can be done without disturbing what the owner
// looks at. m_arrived is cleared when the chip is shown, is already visible, or cannot be shown
// under the rules here. It is kept in just two cases, an unfinished layout and a scroll range that
// is still too short, so that a later call can finish.
void TeamActivityDock::showArrivedChip() {
    TeamDockChip *chip = m_arrived ? m_chips.value(*m_arrived) : nullptr;
    if (!chip) {
        m_arrived.reset();
        return;
    }
    const int view = m_chipScroll->viewport()->width();
    if (m_chipScroll->isHidden() || view <= 0 || m_chipRow->width() < chip->geometry().right())
        return;
    QWidget *viewport = m_chipScroll->viewport();
    // A pointer resting on the strip keeps every chip under it where it is.
    if (viewport->underMouse() || viewport->rect().contains(viewport->mapFromGlobal(QCursor::pos()))) {
        m_arrived.reset();
        return;
    }
    QScrollBar *bar = m_chipScroll->horizontalScrollBar();
    const int value = bar->value();
    const QRect at = chip->geometry();
    if (at.left() >= value && at.right() + 1 <= value + view) {
        m_arrived.reset();
        return;
    }
    // The followed or current chip, where it shows whole, keeps showing whole.
    const TeamDockChip *followed = m_following && m_followed ? m_chips.value(*m_followed) : nullptr;
    // The rectangles of the followed and the current chip are joined into one span that the new
    // position must still cover. A chip that is already partly hidden puts no limit on the move.
    std::optional<QRect> current;
    for (const TeamDockChip *other : chips())
        if ((other == followed || other->state().current) && other->x() >= value &&
            other->geometry().right() + 1 <= value + view)
            current = current ? current->united(other->geometry()) : other->geometry();
    // The strip starts at a chip, so none shows cut at its left: the nearest such start that shows both.
    std::optional<int> start;
    for (const TeamDockChip *other : chips()) {
        const int left = other->x();
        if (left > at.left() || left + view < at.right() + 1)
            continue;
        // With a view of 300, a current chip from 256 to 376 and an arrival from 384 to 504, start
        // 256 reaches 556 and shows both. If the current chip ran from 128 to 248 and the arrival
        // from 512 to 632, no start could cover both, and the strip would stay put.
        if (current && (left > current->left() || left + view < current->right() + 1))
            continue;
        if (!start || std::abs(left - value) < std::abs(*start - value))
            start = left;
    }
    if (!start) {
        m_arrived.reset();
        return;
    }
    // A start near the row's end needs room beyond its last chip; the range that grows for it calls again.
    const int room = *start + view > m_chipRow->minimumSizeHint().width() ? *start + view : 0;
    if (m_chipRow->minimumWidth() != room)
        m_chipRow->setMinimumWidth(room);
    if (*start > bar->maximum())
        return;
    m_arrived.reset();
    m_steering = true;
    bar->setValue(*start);
    m_steering = false;
}

// Works out what one chip shows from the saved tab and the latest overview. member may be null,
// for a member the overview does not list; the chip then falls back on the tab's own title and has
// no mark. An openIndex of -1 stands for a chip without an open tab.
TeamDockChipState TeamActivityDock::chipState(const TeamTab &saved, qsizetype openIndex,
                                              const TeamOverviewMember *member) const {
    const TeamTab tab = dockCurrentTab(saved, member, m_model.snapshot().projects);
    const TeamOverviewConversation *conversation = dockFindConversation(member, tab.conversationID);
    TeamDockChipState state;
    state.tab = tab;
    state.title = conversation ? conversation->title : tab.title;
    state.preview = m_tabs.previewID() == tab.id();
    // The team model can keep its member and conversation while another section is on screen, so
    // the section is checked too. Otherwise a chip would look current with its conversation out of
    // sight.
    state.current = m_model.section() == QStringLiteral("team") && m_team.memberId() == tab.memberID &&
                    m_team.conversationId() == tab.conversationID;
    state.subtitle = joinedParts({tab.memberName, tab.projectName});
    QStringList tip{state.title, tab.memberName, tab.projectName};
    if (state.preview)
        tip.append(QStringLiteral("Preview; double-click to keep open"));
    state.tooltip = joinedParts(tip);
    state.emoji = member ? member->emoji : std::nullopt;
    state.open = openIndex >= 0;
    // Index 0 has no tab to its left and -1 has no place in the tab order, so neither can move.
    state.canMoveLeft = openIndex >= 1;
    if (member && conversation) {
        // One mark is shown, and the order of the tests ranks them: input before unread before
        // working. A conversation that needs input and has 3 unread shows the input mark, and its
        // unread number is not filled in.
        if (conversation->needsInput) {
            state.mark = TeamDockChipState::Mark::Input;
            state.markTooltip = TeamActivityPresentation::label(*conversation);
        } else if (conversation->unreadCount > 0) {
            state.mark = TeamDockChipState::Mark::Unread;
            state.unread = conversation->unreadCount;
            state.markTooltip = TeamActivityPresentation::label(*conversation);
        } else if (dockConversationWorking(*conversation)) {
            state.mark = TeamDockChipState::Mark::Working;
            state.markTooltip = QStringLiteral("Working");
        }
    }
    return state;
}

// Called once, when a chip is made. A chip lives on through later updates and gets new states, so
// the handlers read chip->state() when the signal comes instead of capturing the tab as it was at
// the start.
void TeamActivityDock::connectChip(TeamDockChip *chip) {
    connect(chip, &TeamDockChip::openRequested, this, [this, chip] {
        const TeamTab tab = chip->state().tab;
        open(tab.memberID, tab.conversationID, false);
    });
    connect(chip, &TeamDockChip::keepRequested, this, [this, chip] {
        const TeamTab tab = chip->state().tab;
        // The tab is marked as kept first, then opened with keepOpen true, so both the tab list
        // and the opening agree that it is to stay.
        m_tabs.keep(tab.id());
        open(tab.memberID, tab.conversationID, true);
    });
    connect(chip, &TeamDockChip::chooseRequested, this, [this, chip] {
        const TeamTab tab = chip->state().tab;
        const TeamOverviewMember *member = dockFindMember(m_team.overviewMembers(), tab.memberID);
        const TeamOverviewConversation *conversation = dockFindConversation(member, tab.conversationID);
        if (member && conversation) {
            // The two pointers lead into the overview list. choose goes on to redraw or open
            // things, so it works on copies that stay valid even if the list is replaced
            // meanwhile.
            const TeamOverviewMember memberCopy = *member;
            const TeamOverviewConversation conversationCopy = *conversation;
            choose(memberCopy, conversationCopy);
        }
    });
    connect(chip, &TeamDockChip::closeRequested, this, [this, chip] { close(chip->state().tab); });
    connect(chip, &TeamDockChip::moveLeftRequested, this, [this, chip] {
        const QList<TeamTab> &open = m_tabs.tabs();
        // Starts at 1 because the first tab has no left neighbour. With tabs A, B, C, a request
        // from C moves C to the place of B. The loop returns right after the move, since open
        // refers to the list that was just changed.
        for (qsizetype i = 1; i < open.size(); ++i) {
            if (open.at(i).id() == chip->tabID()) {
                m_tabs.move(chip->tabID(), open.at(i - 1).id());
                return;
            }
        }
    });
    connect(chip, &TeamDockChip::dragStarted, this, [this, chip] { m_dragging = chip->tabID(); });
    // The answer goes back through a pointer, so this handler has to run before the emitting call
    // returns, as it does for a direct connection within one thread.
    connect(chip, &TeamDockChip::dropped, this,
            [this, chip](bool *accepted) { *accepted = drop(chip->tabID()); });
}

// Brings the strip and its buttons in line with the present tabs and overview by comparing with
// what was drawn last. Chips are matched by tab id: known ones get a new state, missing ones are
// made, and leftovers are retired. The scroll target is settled after that, because it depends on
// which chip is now current.
void TeamActivityDock::renderBar() {
    const QList<TeamOverviewMember> &members = m_team.overviewMembers();
    const QList<Project> &projects = m_model.snapshot().projects;
    const QList<TeamTab> shown = dockTabs(m_tabs, members, projects);

    // Icons are made only when what they show changes, not on every overview update.
    if (m_shownCollapsed != m_collapsed) {
        m_shownCollapsed = m_collapsed;
        m_collapse->setIcon(m_collapsed ? dockChevronUp() : Icons::icon(QStringLiteral("chevron.down")));
        const QString collapseText =
            m_collapsed ? QStringLiteral("Show conversations") : QStringLiteral("Collapse conversations");
        m_collapse->setToolTip(collapseText);
        m_collapse->setAccessibleName(collapseText);
    }
    m_summary->setVisible(m_collapsed);
    if (m_collapsed)
        m_summary->setText(dockSummary(m_tabs.tabs().size(), members));
    m_chipScroll->setVisible(!m_collapsed && !shown.isEmpty());
    m_empty->setVisible(!m_collapsed && shown.isEmpty());

    // Chips are kept by tab id and changed in place; only a chip whose state changed is measured and painted.
    QHash<QString, qsizetype> openIndex;
    for (qsizetype i = 0; i < m_tabs.tabs().size(); ++i)
        openIndex.insert(m_tabs.tabs().at(i).id(), i);
    // Looked up once an update rather than a walk of the overview per chip.
    QHash<QString, const TeamOverviewMember *> memberByID;
    memberByID.reserve(members.size());
    // The hash holds pointers into the members list, so it must not outlive this call.
    for (const TeamOverviewMember &member : members)
        memberByID.insert(member.id, &member);
    QHash<QString, TeamDockChip *> kept;
    bool reordered = false;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const TeamTab &tab = shown.at(i);
        const TeamDockChipState state =
            chipState(tab, openIndex.value(tab.id(), -1), memberByID.value(tab.memberID, nullptr));
        // Taking each shown chip out of m_chips leaves behind the ones that are no longer shown,
        // which the loop after this one removes.
        TeamDockChip *chip = m_chips.take(tab.id());
        if (chip) {
            chip->setState(state);
        } else {
            chip = new TeamDockChip(state, m_chipRow);
            connectChip(chip);
            reordered = true;
            // The chips of the first drawing are not news; the current one is followed as ever. Only a chip
            // that comes at the strip's end is shown: one that comes before the chips in sight leaves them
            // where they are.
            if (m_drawnOnce && i == shown.size() - 1)
                m_arrived = tab.id();
        }
        // Until something is out of place, the layout still holds a chip or the stretch at this
        // index, so itemAt gives an item. A newly made chip is not in the layout yet; it has set
        // reordered already, and the test is skipped for it.
        if (!reordered && m_chipLayout->itemAt(int(i))->widget() != chip)
            reordered = true;
        kept.insert(tab.id(), chip);
    }
    for (TeamDockChip *gone : std::as_const(m_chips)) {
        // A chip can be gone while its own drag is running.
        m_chipLayout->removeWidget(gone);
        gone->retire();
        reordered = true;
    }
    m_chips = kept;
    if (reordered) {
        // Inserting at the chip's own index keeps the stretch last. Placing the chips before the
        // overview button one after another, in row order, also gives that same order to the Tab
        // key: first A, then B between A and the button.
        for (qsizetype i = 0; i < shown.size(); ++i) {
            TeamDockChip *chip = m_chips.value(shown.at(i).id());
            m_chipLayout->removeWidget(chip);
            m_chipLayout->insertWidget(int(i), chip);
            // A new chip would come last in the Tab order: the chips are read in their row, before the
            // buttons beside it.
            ui::tabBefore(*chip, *m_overview);
            chip->show();
        }
    }
    // The strip brings the current conversation's chip into view when it opens or is selected; a refresh
    // leaves the strip where the owner scrolled it.
    std::optional<QString> follow = m_activeID;
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it) {
        if (it.value()->state().current) {
            follow = it.key();
            break;
        }
    }
    if (m_collapsed) {
        // Forgetting the followed chip while folded means that unfolding finds a change and
        // scrolls to the chip again.
        m_followed.reset();
        m_following = false;
        m_arrived.reset();
    } else if (follow != m_followed) {
        // Following starts only when the target changes. After the owner scrolls, m_following is
        // false and m_followed still holds the same id, so later refreshes do not pull the strip
        // back.
        m_followed = follow;
        m_following = follow.has_value();
    }
    m_drawnOnce = true;
    // Called directly as well, because a change of target alone need not cause any layout event
    // that would trigger it.
    followChip();

    qint64 needInput = 0;
    bool anyInput = false;
    for (const TeamOverviewMember *member : dockActiveMembers(members)) {
        // Members with 2, 0 and 1 waiting give the number 3 beside the attention icon. With
        // nothing waiting the text is empty and the button falls back to the plain icon.
        needInput += member->needsInputCount;
        anyInput = anyInput || member->needsInputCount > 0;
    }
    if (m_shownInput != anyInput) {
        m_shownInput = anyInput;
        m_overview->setIcon(
            anyInput ? Icons::tinted(QStringLiteral("exclamationmark.circle"), ui::attentionColor())
                     : Icons::icon(QStringLiteral("ellipsis.circle")));
        m_overview->setToolButtonStyle(anyInput ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    }
    const QString overviewText = anyInput ? QString::number(needInput) : QString();
    if (m_overview->text() != overviewText)
        m_overview->setText(overviewText);
}

// Builds a separate menu with the same entries as the button's own. It is filled once, at the time
// of the call, and belongs to the given parent.
QMenu *TeamActivityDock::overviewMenu(QWidget *parent) {
    auto *menu = new QMenu(parent);
    fillOverviewMenu(*menu);
    return menu;
}

// Adds entries to the menu without clearing it first; a caller that reuses a menu has to do that.
// Open tabs are listed whether or not they have activity, and go straight to open. Activity
// entries go through choose, which may bring up the panel instead. A conversation with both
// appears in both sections.
void TeamActivityDock::fillOverviewMenu(QMenu &into) {
    QMenu *menu = &into;
    const QList<TeamOverviewMember> &members = m_team.overviewMembers();
    const QList<Project> &projects = m_model.snapshot().projects;
    if (!m_tabs.tabs().isEmpty()) {
        ui::addMenuSection(*menu, QStringLiteral("Open conversations"));
        for (const TeamTab &saved : m_tabs.tabs()) {
            const TeamTab tab = dockCurrentTab(saved, dockFindMember(members, saved.memberID), projects);
            QAction *action = ui::addMenuItem(*menu, {tab.title, tab.memberName, tab.projectName});
            // The ids are copied for the handler, because tab ends with this turn of the loop
            // while the menu entry lives on.
            const QString memberID = tab.memberID;
            const QString conversationID = tab.conversationID;
            connect(action, &QAction::triggered, this,
                    [this, memberID, conversationID] { open(memberID, conversationID, false); });
        }
    }
    const QList<const TeamOverviewMember *> active = dockActiveMembers(members);
    for (const TeamOverviewMember *member : active) {
        ui::addMenuSection(*menu, joinedParts({member->name, dockPlace(*member, projects)}));
        for (const TeamOverviewConversation &conversation : member->conversations) {
            if (!dockConversationActive(conversation))
                continue;
            QAction *action =
                ui::addMenuItem(*menu, {conversation.title}, {TeamActivityPresentation::label(conversation)});
            // The handler keeps its own copies of the member and the conversation, as the overview
            // may be replaced while the menu is open. What it passes on is therefore the state
            // from when the menu was filled.
            const TeamOverviewMember memberCopy = *member;
            connect(action, &QAction::triggered, this,
                    [this, memberCopy, conversation] { choose(memberCopy, conversation); });
        }
    }
    if (active.isEmpty()) {
        QAction *none = menu->addAction(QStringLiteral("No outstanding activity"));
        none->setEnabled(false);
    }
}

void TeamActivityDock::renderPanel() {
    const TeamOverviewMember *member =
        m_selected ? dockFindMember(m_team.overviewMembers(), m_selected->memberID) : nullptr;
    const std::optional<TeamOverviewConversation> conversation =
        dockConversation(m_team.overviewMembers(), m_selected);
    // Hiding the panel does not clear m_selected. Unfolding the dock, or the conversation coming
    // back into the overview, shows the panel again on the same selection. The focus is handed
    // back only if the panel was visible, so a repeated render does not move it.
    if (m_collapsed || !m_selected || !member || !conversation) {
        if (m_panel->isVisible())
            handBackFocus();
        m_panel->hide();
        return;
    }
    TeamActivityPanelContent content;
    content.session = *m_selected;
    content.memberName = member->name;
    content.emoji = member->emoji;
    content.place = dockPlace(*member, m_model.snapshot().projects);
    content.conversation = *conversation;
    // The content is a full snapshot of the dock's state, passed in one piece, so cards, error and
    // progress flags in the panel belong to the same moment.
    content.questions = m_questions;
    content.error = m_error;
    content.opening = m_opening.has_value();
    content.hiding = m_hiding;
    m_panel->setContent(content);
    m_panel->show();
}

void TeamActivityDock::handBackFocus() {
    QWidget *focus = QApplication::focusWidget();
    // Moved before the panel hides: hiding would pass it along the window's chain, to the top bar.
    if (!focus || !m_panel->isAncestorOf(focus))
        return;
    // The noted widget may since have been hidden, disabled or moved to another window, where
    // setFocus would not bring the keyboard back here. The overview button stands in for it, as it
    // stays in the bar whether the dock is folded or not.
    QWidget *back = m_focusBefore;
    if (!back || back->window() != window() || !back->isVisible() || !back->isEnabled() ||
        back->focusPolicy() == Qt::NoFocus)
        back = m_overview;
    back->setFocus(Qt::OtherFocusReason);
}

// Lists the chips from left to right by walking the layout, since the m_chips hash has no order.
// The scroll code relies on this to compare neighbours.
QList<TeamDockChip *> TeamActivityDock::chips() const {
    QList<TeamDockChip *> out;
    for (int i = 0; i < m_chipLayout->count(); ++i) {
        if (auto *chip = qobject_cast<TeamDockChip *>(m_chipLayout->itemAt(i)->widget()))
            out.append(chip);
    }
    return out;
}

// Gives null for an id that has no chip in the strip.
TeamDockChip *TeamActivityDock::chip(const QString &tabID) const {
    return m_chips.value(tabID);
}

} // namespace kelm
