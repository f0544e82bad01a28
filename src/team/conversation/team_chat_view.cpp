/*
 * Lays out one member's conversation screen and keeps its widgets in step with the application and
 * Team models. Model signals pass through scheduleRefresh() to refreshNow(), which gathers a new
 * TeamChatContext and hands it on to the child widgets. Requests from those widgets and from the
 * session menu travel the other way: to the Team model, to the application's sheets or into a
 * coroutine. Handlers decide from m_context and m_member as the last refresh left them. The
 * coroutines can outlast the view, so each one holds a QPointer to it and tests that after its
 * wait, before touching a member.
 */
#include "team/conversation/team_chat_view.h"

#include "team/conversation/task_batch_checklist.h"

#include "core/core_calling.h"
#include "dictation/team_dictation.h"
#include "model/json_decoder.h"
#include "model/team_account_records.h"
#include "platform/detached_task.h"
#include "state/app_model.h"
#include "team/composer/team_composer_view.h"
#include "team/composer/team_conversation_rename_sheet.h"
#include "team/composer/team_message_editor.h"
#include "team/conversation/team_chat_actions.h"
#include "team/conversation/team_chat_banners.h"
#include "team/conversation/team_chat_header.h"
#include "team/conversation/team_conversation_bar.h"
#include "team/conversation/team_mermaid_view.h"
#include "team/conversation/team_transcript_panel.h"
#include "team/conversation/team_unread_bar.h"
#include "team/conversation/team_unread_view.h"
#include "team/model/team_model.h"
#include "ui/text/menu_text.h"
#include "ui/text/ui_style.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace kelm {

namespace {

// Links in agent text open through the application (a "kelm:" link selects its conversation or entry,
// never the desktop's opener), and diagrams are drawn.
TeamLinkActions applicationLinks(const QPointer<AppModel> &model) {
    TeamLinkActions links = TeamLinkActions::application();
    // The QPointer is captured by value, so a link clicked after the application model is gone
    // does nothing.
    links.openSession = [model](const QString &link) {
        if (model)
            model->openKelmLink(link);
    };
    TeamMermaidView::drawDiagrams(links);
    return links;
}

} // namespace

// The order of the addWidget() calls is the order on screen from top to bottom. The handlers
// capture only `this` and read m_member when they run, so a sheet opened later gets the record of
// the latest refresh rather than the one passed in here.
TeamChatView::TeamChatView(AppModel &model, TeamModel &team, const TeamMember &member, QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_team(&team)
    , m_member(member) {
    setObjectName(QStringLiteral("teamChatView"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    m_header = new TeamChatHeader(this);
    stack->addWidget(m_header);
    m_banners = new TeamAccountBanners(model, team, this);
    stack->addWidget(m_banners);
    // Starts with an empty batch and hidden; refreshNow() fills and shows it once the state
    // carries a task batch.
    m_taskBatch = new TaskBatchChecklist(model, team, TaskBatchSnapshot{}, false, this);
    m_taskBatch->hide();
    stack->addWidget(m_taskBatch);
    m_bar = new TeamConversationBar(this);
    stack->addWidget(m_bar);
    stack->addWidget(ui::divider(this));
    m_status = new TeamStatusRows(team, this);
    stack->addWidget(m_status);

    // The plain-text rows stay as the accessible outline of the transcript.
    m_transcript = new TeamTranscriptPanel(team, applicationLinks(m_model), this);
    // The stretch of 1 gives the transcript the height the other rows leave over.
    stack->addWidget(m_transcript, 1);
    // This label is not in the layout: it lies over the whole view, resizeEvent() sizes it, and
    // refreshNow() raises it while a conversation loads. Being transparent for the mouse, it lets
    // clicks through to the widgets below.
    m_opening = new QLabel(QString::fromUtf8("Opening conversation…"), this);
    m_opening->setObjectName(QStringLiteral("openingConversation"));
    m_opening->setAlignment(Qt::AlignCenter);
    m_opening->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui::makeSecondary(m_opening);
    m_opening->hide();

    stack->addWidget(ui::divider(this));
    m_unreadBar = new TeamUnreadBar(team, this);
    stack->addWidget(m_unreadBar);

    m_composer = new TeamComposerView(model, team, this);
    stack->addWidget(m_composer);

    connect(m_header, &TeamChatHeader::deliveriesRequested, this, [this] {
        if (m_model)
            m_model->sheets().setDeliveries(m_member);
    });
    connect(m_header, &TeamChatHeader::loopsRequested, this, [this] {
        if (m_model)
            m_model->sheets().setMemberLoops(m_member);
    });
    connect(m_header, &TeamChatHeader::knowledgeRequested, this, [this] {
        if (m_model)
            m_model->sheets().setMemberKnowledge(m_member);
    });
    connect(m_header, &TeamChatHeader::integrationsRequested, this, [this] {
        if (m_model)
            m_model->sheets().setMemberIntegrations(m_member);
    });
    connect(m_header, &TeamChatHeader::settingsRequested, this, [this] {
        // Tested again on the click, because the context may have changed since the header was
        // last drawn.
        if (m_model && m_context.settingsEnabled())
            m_model->sheets().setMemberSheet(TeamMemberSheetRequest{m_member, false});
    });
    connect(m_header, &TeamChatHeader::sessionMenuRequested, this,
            [this](QMenu *menu) { fillSessionMenu(*menu); });
    connect(m_banners, &TeamAccountBanners::accountsRequested, this, [this] {
        if (m_model)
            m_model->sheets().setCodexAccounts(true);
    });
    // Agent access is read from the snapshot at the moment of the choice, not from the context of
    // the last refresh.
    connect(m_bar, &TeamConversationBar::conversationChosen, this, [this](const QString &conversationID) {
        if (m_model)
            teamchat::openConversation(m_team, m_member.id, conversationID, m_model->snapshot().agentAccess);
    });
    connect(m_bar, &TeamConversationBar::newSessionRequested, this, [this] {
        if (m_model && !m_context.cannotStartConversation())
            detach(startConversation(), "starting a conversation");
    });
    connect(m_bar, &TeamConversationBar::gitDetailsRequested, this, [this] {
        if (m_team && m_context.state)
            m_team->setWorkspaceChanges(TeamConversationKey{m_member.id, m_context.state->conversationId});
    });
    connect(m_bar, &TeamConversationBar::workspaceRequested, this, &TeamChatView::changeWorkspace);
    connect(m_status, &TeamStatusRows::codexSetupRequested, this, [this] {
        if (m_model)
            m_model->setShowingCodexSetup(true);
    });
    connect(m_status, &TeamStatusRows::storageRequested, this, [this] {
        if (m_model)
            m_model->setShowingStorage(true);
    });
    connect(m_status, &TeamStatusRows::archiveDismissed, this, [this] {
        // Only the view's own copy of the message is dropped; the Team model's error is left
        // alone.
        m_archiveError.reset();
        scheduleRefresh();
    });

    // An interval of 0 fires once control is back in the event loop, so a burst of signals ends in
    // one refresh. Three signals emitted in one call, for example, restart the timer three times
    // and run refreshNow() once.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(0);
    connect(&m_refresh, &QTimer::timeout, this, &TeamChatView::refreshNow);
    // The braced list compiles only while its signals share one type, so a TeamModel signal with
    // other arguments needs its own connect().
    for (auto signal : {&TeamModel::stateChanged, &TeamModel::membersChanged, &TeamModel::actingChanged,
                        &TeamModel::errorChanged, &TeamModel::selectionChanged, &TeamModel::loadingChanged,
                        &TeamModel::workspaceOperationsChanged, &TeamModel::stoppingConversationsChanged,
                        &TeamModel::gitSetupMemberChanged})
        connect(&team, signal, this, &TeamChatView::scheduleRefresh);
    connect(&team.dictation(), &TeamDictation::phaseChanged, this, &TeamChatView::scheduleRefresh);
    connect(&team.dictation(), &TeamDictation::targetChanged, this, &TeamChatView::scheduleRefresh);
    connect(&model, &AppModel::snapshotChanged, this, &TeamChatView::scheduleRefresh);
    // Run directly, not through the timer, so the widgets have their content before the view is
    // first shown. It has to come last, as it uses every child created above.
    refreshNow();
}

void TeamChatView::scheduleRefresh() {
    m_refresh.start();
}

// Brings the whole screen up to date at once. The order matters: the member record feeds the
// context, and the context decides the archive message and the model list before any widget is
// given them.
void TeamChatView::refreshNow() {
    // A refresh already scheduled is covered by this one, so it is cancelled.
    m_refresh.stop();
    if (!m_model || !m_team)
        return;
    // When the member is no longer in the list, the last known record stays in use.
    for (const TeamMember &member : m_team->members()) {
        if (member.id == m_member.id) {
            m_member = member;
            break;
        }
    }
    m_context = TeamChatContext::from(*m_model, *m_team, m_member);
    const std::optional<TeamState> &state = m_context.state;

    // A message about the archive of one conversation never follows the owner to another.
    const std::optional<QString> shown = state ? std::optional<QString>(state->conversationId) : std::nullopt;
    // Having no conversation counts as a change too: going from conversation A to none and back to
    // A clears the message.
    if (shown != m_shownConversationID) {
        m_shownConversationID = shown;
        m_archiveError.reset();
    }

    // A conversation that is gone leaves no state, but the member is as it was: its model and effort are
    // named from the models the screen last saw, or from the core's list.
    if (state)
        m_catalogue = state->models;
    else if (!m_context.loading && m_context.errorMessage() && m_catalogue.isEmpty() && !m_catalogueAsked) {
        // Set before the call starts, so refreshes that run while it is under way don't start
        // another. Nothing below sets it back, so a failed call is not repeated by this view.
        m_catalogueAsked = true;
        detach(loadCatalogue(), "reading the Codex models");
    }
    m_header->show(m_context, m_catalogue);
    m_banners->show(m_context);
    if (state && state->taskBatch)
        m_taskBatch->setBatch(*state->taskBatch, m_context.busyStatus());
    m_taskBatch->setVisible(state && state->taskBatch);
    m_bar->setVisible(state && !state->conversations.isEmpty());
    m_bar->show(m_context);
    m_status->show(m_context, m_archiveError);

    m_opening->setVisible(m_context.loading);
    if (m_context.loading)
        m_opening->raise();

    // The member settings and Codex set-up sheets hold back read reports while they are open.
    m_transcript->setBlockingSheetOpen(m_model->sheets().memberSheet().has_value() ||
                                       m_model->showingCodexSetup());
    m_transcript->showConversation(m_member, state);
    m_unreadBar->showCount(m_member.id, state);

    // A target has to come with a state, because handing it to the composer below reads *state.
    const std::optional<TeamConversationTarget> target = m_context.composerTarget();
    // While "New conversation" opens one, the composer keeps the keyboard in place for it: hidden, it would
    // hand the keyboard on to the next control, and a screen reader would announce each on the way.
    const bool awaiting = !target && m_startingConversation && m_composer->isVisible();
    // Waiting keeps a visible composer in place but never brings up a hidden one, since `awaiting`
    // itself asks for isVisible().
    m_composer->setVisible(target.has_value() || awaiting);
    if (target)
        m_composer->show(m_member, *state, *target);
    else if (awaiting)
        m_composer->awaitConversation();
}

// Asks the core for its model list, for a screen that has no state to take one from. The result
// reaches the header through m_catalogue and a scheduled refresh.
QCoro::Task<void> TeamChatView::loadCatalogue() {
    const QPointer<TeamChatView> self(this);
    if (!m_team)
        co_return;
    // Holding the shared pointer keeps the client alive across the wait, even if the Team model
    // goes meanwhile.
    const std::shared_ptr<CoreCalling> client = m_team->sharedClient();
    QList<TeamCodexModel> models;
    try {
        QCoro::Task<QByteArray> call = client->call(QStringLiteral("team.models"), QJsonObject());
        const QByteArray bytes = co_await std::move(call);
        models = decodeRecord<TeamModelList>(bytes).models;
    } catch (const std::exception &) {
        // Without the list the header names the model as the member's record does.
        co_return;
    }
    // A state that arrived during the wait may already have filled the catalogue; its models are
    // kept in preference to this answer.
    if (!self || models.isEmpty() || !self->m_catalogue.isEmpty())
        co_return;
    self->m_catalogue = std::move(models);
    self->scheduleRefresh();
}

void TeamChatView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The label has no layout to size it, so it follows the view's full area here.
    m_opening->setGeometry(rect());
    // In a window near its smallest size the header gives its margins to the transcript.
    m_header->setCompact(height() < compactBelow);
    m_composer->setCompact(height() < compactBelow);
}

// Shows one sheet at a time: another one still open is closed first. The sheet deletes itself when
// closed, so callers pass a fresh one from `new` and keep no pointer. open() returns at once,
// without waiting for an answer.
void TeamChatView::presentSheet(QDialog *sheet) {
    if (m_sheet && m_sheet != sheet)
        m_sheet->close();
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_sheet = sheet;
    sheet->open();
}

void TeamChatView::fillSessionMenu(QMenu &menu) {
    // A scheduled refresh may still be pending, so the items are built from a context gathered
    // now.
    refreshNow();
    menu.clear();
    for (const TeamMenuItem &item : m_context.sessionMenu()) {
        if (item.kind == TeamMenuItem::Kind::Divider) {
            menu.addSeparator();
            continue;
        }
        // "&" would mark a keyboard shortcut: "Storage & automatic cleanup…" keeps it as written.
        QAction *action = menu.addAction(ui::menuItemText(item.title));
        action->setEnabled(item.enabled);
        if (item.kind == TeamMenuItem::Kind::Toggle) {
            // Setting the check mark emits toggled() but not triggered(), so filling the menu
            // never runs a choice.
            action->setCheckable(true);
            action->setChecked(item.checked);
        }
        // The title is copied as sessionMenu() wrote it, not as the menu shows it, because
        // chooseSessionItem() compares it with the plain text. The list behind `item` is gone by
        // the time the user chooses.
        const QString title = item.title;
        connect(action, &QAction::triggered, this,
                [this, title](bool checked) { chooseSessionItem(title, checked); });
    }
}

// Picks the action by the item's exact title, so a title changed in sessionMenu() must change here
// as well; one that matches nothing does nothing. The ellipsis is the single character "…", not
// three dots.
void TeamChatView::chooseSessionItem(const QString &title, bool checked) {
    if (!m_model || !m_team)
        return;
    const std::optional<TeamState> &state = m_context.state;
    if (title == QString::fromUtf8("Unread replies…")) {
        // Without a state there is no conversation to name, so the choice has no effect.
        if (state)
            presentSheet(new TeamUnreadView(*m_team, m_member.id, state->conversationId,
                                            applicationLinks(m_model), this));
    } else if (title == QStringLiteral("Show reminders again")) {
        if (state)
            teamchat::showReminders(m_team, m_context.acknowledgedReminders(),
                                    TeamConversationKey{m_member.id, state->conversationId});
    } else if (title == QString::fromUtf8("Rename conversation…")) {
        if (const std::optional<TeamConversation> conversation = m_context.openConversation())
            presentSheet(new TeamConversationRenameSheet(*m_team, *conversation, this));
    } else if (title == QStringLiteral("New conversation")) {
        // Unlike the bar's button, this branch tests nothing itself: a disabled action doesn't
        // trigger, so the enabled mark set in fillSessionMenu() is what holds it back.
        detach(startConversation(), "starting a conversation");
    } else if (title == QStringLiteral("Use worktrees for new conversations")) {
        // Qt flips a checkable action before it emits triggered(), so `checked` is already the
        // setting the user wants.
        teamchat::configureWorktrees(m_team, m_member, checked);
    } else if (title == QString::fromUtf8("Set up Git…")) {
        m_team->setGitSetupMember(m_member);
    } else if (title == QString::fromUtf8("Storage & automatic cleanup…")) {
        m_model->setShowingStorage(true);
    } else if (title == QStringLiteral("Compact conversation")) {
        teamchat::action(m_team, QStringLiteral("team.compact"));
    } else if (title == QStringLiteral("Connect Codex")) {
        teamchat::action(m_team, QStringLiteral("team.connect"));
    } else if (title == QStringLiteral("Disconnect Codex")) {
        teamchat::action(m_team, QStringLiteral("team.stop"));
    } else if (title == QString::fromUtf8("Codex setup…")) {
        m_model->setShowingCodexSetup(true);
    } else if (title == QString::fromUtf8("Codex accounts…")) {
        m_model->sheets().setCodexAccounts(true);
    } else if (title == QStringLiteral("Sign out of ChatGPT")) {
        teamchat::action(m_team, QStringLiteral("team.logout"));
    } else if (title == QString::fromUtf8("Rename member…")) {
        m_model->sheets().setMemberAction(TeamMemberAction{m_member, TeamMemberAction::Kind::Rename});
    } else if (title == QString::fromUtf8("Move to project…")) {
        m_model->sheets().setMemberAction(TeamMemberAction{m_member, TeamMemberAction::Kind::Move});
    } else if (title == QString::fromUtf8("Remove member…")) {
        m_model->sheets().setMemberAction(TeamMemberAction{m_member, TeamMemberAction::Kind::Remove});
    }
}

// Opens a new conversation and moves the keyboard to its composer. While m_startingConversation is
// set, refreshNow() keeps the composer visible even when there is no target for it.
QCoro::Task<void> TeamChatView::startConversation() {
    const QPointer<TeamChatView> self(this);
    const QPointer<TeamModel> team = m_team;
    if (!team || !m_model)
        co_return;
    // Kept to tell a new conversation from a start that left the old one shown. With "c1" before
    // and "c2" after, the editor may take the focus; with "c1" both times it is not moved again.
    const std::optional<QString> before = m_shownConversationID;
    // The control that asked goes while the conversation opens, New session with the bar and the menu's
    // item with its menu: the keyboard goes to the composer at once, which waits there for the new
    // conversation.
    m_startingConversation = true;
    // However the start ends, a throw included, the composer stops waiting for it.
    const auto stopWaiting = qScopeGuard([self] {
        // On the normal path the flag is already cleared below and this does nothing; it acts when
        // the wait ends in an exception.
        if (self && self->m_startingConversation) {
            self->m_startingConversation = false;
            self->refreshNow();
        }
    });
    if (m_composer->isVisible())
        m_composer->editor()->setFocus(Qt::OtherFocusReason);
    QCoro::Task<void> starting = team->newConversation(m_model->snapshot().agentAccess);
    co_await std::move(starting);
    if (!self)
        co_return;
    self->m_startingConversation = false;
    // Run at once rather than scheduled, because the test below needs the new
    // m_shownConversationID and the composer's new visibility.
    self->refreshNow();
    TeamMessageEditor *editor = self->m_composer->editor();
    if (self->m_shownConversationID && self->m_shownConversationID != before &&
        self->m_composer->isVisible() && !editor->hasFocus())
        editor->setFocus(Qt::OtherFocusReason);
}

void TeamChatView::changeWorkspace(const TeamState &state, bool restore) {
    detach(runWorkspaceChange(state, restore), "archiving or restoring a worktree");
}

// Archives or restores one conversation's worktree and, on failure, shows the reason beside the
// conversation it concerns. The state is taken by value because the caller's reference need not
// outlive the first suspension.
QCoro::Task<void> TeamChatView::runWorkspaceChange(TeamState state, bool restore) {
    const QPointer<TeamChatView> self(this);
    const QPointer<TeamModel> team = m_team;
    if (!team || !m_model)
        co_return;
    // The message of an earlier attempt goes before the new one starts.
    m_archiveError.reset();
    scheduleRefresh();
    // Decided before the wait. Archiving never reconnects; a restore does so only with agent
    // access on and a member that is not revoked.
    const bool reconnect = restore && m_model->snapshot().agentAccess && !m_member.revoked;
    const QString memberID = m_member.id;
    const TeamConversationKey key{memberID, state.conversationId};
    QCoro::Task<bool> change = team->changeWorkspace(
        restore ? TeamWorkspaceOperation::Restoring : TeamWorkspaceOperation::Archiving, key, reconnect);
    const bool changed = co_await std::move(change);
    // A change that succeeded needs nothing more here, since the model's signals refresh the
    // screen.
    if (changed || !self || !team)
        co_return;
    // Only while the same conversation is still shown (and, for a restore, still removed) does the failure
    // move into the archive message; otherwise it stays in the error row.
    const std::optional<TeamState> &now = team->state();
    if (team->memberId() != memberID || !now || now->conversationId != state.conversationId)
        co_return;
    // A state that doesn't say whether the worktree was removed counts as not removed, so the
    // failure then stays in the error row.
    if (restore && !now->workspaceRemoved.value_or(false))
        co_return;
    // The error is copied before it is cleared; the other way round the message would be lost.
    // Clearing it keeps the same failure from showing in both places.
    self->m_archiveError = team->error();
    team->setError(std::nullopt);
    self->refreshNow();
}

} // namespace kelm
