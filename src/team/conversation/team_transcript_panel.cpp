/*
 * Puts one member's conversation on screen as chat rows with a few items above and below them.
 * showConversation() works the rows out at once or through derive() on a worker, apply() stores
 * them and builds the surrounding items, and push() hands ids and versions to the view. The row
 * methods turn an id back into data through item() and make, update or measure its widget. The
 * panel also reports replies as read, while the view follows the latest message, the application
 * is active and the conversation is on screen.
 */
#include "team/conversation/team_transcript_panel.h"

#include "markdown/team_markdown.h"
#include "platform/background_pool.h"
#include "platform/detached_task.h"
#include "platform/window_visibility.h"
#include "team/conversation/team_activity_view.h"
#include "team/conversation/team_approval_view.h"
#include "team/conversation/team_disclosure.h"
#include "team/conversation/team_message_view.h"
#include "team/conversation/team_symbol.h"
#include "team/conversation/team_transcript_selection.h"
#include "team/model/team_card_states.h"
#include "team/model/team_model.h"
#include "team/model/team_replies.h"
#include "ui/markdown/team_markdown_view.h"
#include "ui/markdown/team_selectable_prose.h"
#include "ui/text/ui_style.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kelm {

namespace {

constexpr int maximumContentWidth = 820;
constexpr int sidePadding = 26;
constexpr int rowGap = 10; // half the space between two items, above and below each

// These ids share one space with the chat rows' ids, and item() looks among the chat rows first,
// so they must stay distinct from them.
const QString earlierID = QStringLiteral("earlier");
const QString emptyID = QStringLiteral("empty");
const QString workingID = QStringLiteral("working");

// Centres one item of the transcript in the view's width, at most 820 wide, and measures it for a width.
class RowShell : public QWidget {
public:
    // The content shows with the shell: shown any earlier, it would be polished, laid out and sized
    // for a width it never gets.
    RowShell(QWidget *content, QWidget *parent)
        : QWidget(parent)
        , m_content(content) {
        content->setParent(this);
    }
    QWidget *content() const { return m_content; }
    // Takes ownership of the new content and deletes the old at once, so pointers to the old
    // content are dead afterwards.
    void setContent(QWidget *content) {
        delete m_content;
        m_content = content;
        content->setParent(this);
        // The shell's own size may stay the same, in which case no resize event would place the
        // new content.
        place();
        // A child added to a parent already on screen stays hidden until it is shown.
        content->setVisible(isVisible());
        updateGeometry();
    }
    // A width of 1000 leaves 948 after the padding and is cut to 820; 500 gives 448. Very narrow
    // widths end at 1, so content is never measured for zero or less.
    static int inner(int width) { return std::clamp(width - 2 * sidePadding, 1, maximumContentWidth); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int w = inner(width);
        // Content that wraps is asked for its height at the inner width, other content for its
        // hint. Content 40 high makes a row of 60 with the gaps.
        const int height =
            m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : m_content->sizeHint().height();
        return std::max(height, 0) + 2 * rowGap;
    }
    QSize sizeHint() const override { return QSize(width(), heightForWidth(std::max(width(), 300))); }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        place();
    }

private:
    void place() {
        const int w = inner(width());
        // At a width of 1000 the content is 820 wide and starts at 90.
        m_content->setGeometry((width() - w) / 2, rowGap, w, std::max(height() - 2 * rowGap, 0));
    }
    QWidget *m_content;
};

// Makes a text that changes when the card has to be refreshed: a hash of the wording, questions
// and options, then the revision, then whether an answer is under way. Without a revision, -1
// takes its place, as in "hash:-1:-".
QString approvalVersion(const TeamApproval &approval) {
    size_t hash = qHashMulti(0, approval.kind, approval.title, approval.detail);
    for (const TeamQuestion &question : approval.questions) {
        hash = qHashMulti(hash, question.id, question.question, question.secret());
        for (const TeamQuestionOption &option : question.options.value_or(QList<TeamQuestionOption>()))
            hash = qHashMulti(hash, option.label, option.description.value_or(QString()));
    }
    return QString::number(hash) + QLatin1Char(':') + QString::number(approval.revision.value_or(-1)) +
           QLatin1Char(':') + (approval.answering.value_or(false) ? QLatin1Char('a') : QLatin1Char('-'));
}

// The member may be busy in another conversation; only the one whose id is the active one counts
// as running here.
bool isRunning(const TeamState &state) {
    return (state.status == QLatin1String("working") || state.status == QLatin1String("waiting")) &&
           state.activeConversationId && *state.activeConversationId == state.conversationId;
}

QJsonObject gitParams(const QString &memberID, const QString &conversationID) {
    QJsonObject params;
    params.insert(QStringLiteral("memberId"), memberID);
    params.insert(QStringLiteral("conversationId"), conversationID);
    return params;
}

} // namespace

QString teamReadSignature(bool following, const std::optional<TeamState> &state) {
    return teamReadSignature(following, state, state ? teamMessagesReadHash(state->messages) : 0);
}

// The starting value tells following from not following, so reaching the latest message changes
// the signature even when no message did. Without a state that flag is all there is.
QString teamReadSignature(bool following, const std::optional<TeamState> &state, size_t messagesReadHash) {
    // Only ever compared with the last one, so a hash of the parts stands for them.
    size_t hash = following ? 1 : 2;
    if (state)
        hash = qHashMulti(hash, state->conversationId, state->messages.size(), messagesReadHash);
    return QString::number(hash, 36);
}

TeamTranscriptPanel::TeamTranscriptPanel(TeamModel &team, TeamLinkActions links, QWidget *parent)
    : QWidget(parent)
    , m_team(team)
    , m_links(std::move(links)) {
    setObjectName(QStringLiteral("transcriptPanel"));
    // A function rather than a stored flag, so each report asks for the state of that moment;
    // mayReport() takes an empty function as not active.
    applicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    m_view = new TeamTranscriptView(*this, &team.scrollPositions(), this);
    m_view->setObjectName(QStringLiteral("transcript"));
    m_view->setAccessibleName(QStringLiteral("Transcript"));
    stack->addWidget(m_view);
    auto *selection = new TeamTranscriptSelection(m_view);
    selection->wholeTranscript = [this]() -> TeamTranscriptSelection::DocumentMaker {
        // The rows and the style are copied when the maker is asked for, so it can run later
        // without touching the panel, whatever the transcript has become by then.
        return [rows = m_transcript.rows(), style = TeamProseStyle::application()] {
            return transcriptDocument(rows, style);
        };
    };
    // Items above and below the chat are not in the transcript and give no document, nor do chat
    // rows without bubble text.
    selection->rowDocument = [this](const QString &id) -> std::unique_ptr<QTextDocument> {
        const qsizetype index = m_transcript.indexOf(id);
        return index < 0 ? nullptr : chatRowDocument(m_transcript.rows()[index]);
    };

    m_latest =
        new QPushButton(teamSymbol(QStringLiteral("arrow.down"), palette().color(QPalette::ButtonText)),
                        QStringLiteral("Latest"), this);
    m_latest->setObjectName(QStringLiteral("latestButton"));
    m_latest->hide();
    connect(m_latest, &QPushButton::clicked, this, &TeamTranscriptPanel::jumpToLatest);
    // Coming back to the latest message can make replies count as read, so the signature is
    // checked here as well as when a new state arrives.
    connect(m_view, &TeamTranscriptView::followingLatestChanged, this, [this](bool following) {
        m_latest->setVisible(!following);
        placeLatest();
        signatureMayHaveChanged();
    });
    connect(&team, &TeamModel::sentMessageGenerationChanged, this, [this] {
        if (!m_state)
            return;
        // The signal does not say which conversation it concerns. Only a changed number for the
        // one shown here jumps to the end.
        const std::optional<qint64> generation =
            m_team.sentMessageGeneration().value(TeamConversationKey{m_member.id, m_state->conversationId});
        if (generation != m_sentGeneration) {
            m_sentGeneration = generation;
            jumpToLatest();
        }
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            detach(applicationBecameActive(), "reporting replies read on activation");
    });
}

void TeamTranscriptPanel::showConversation(const TeamMember &member, const std::optional<TeamState> &state) {
    // Started before the rows are worked out, so on the short path that work uses up part of the
    // same frame's time.
    const QDeadlineTimer deadline(TeamTranscriptView::frameBuildMilliseconds);
    if (!state || state->messages.size() < backgroundMessages) {
        // Short enough to work out within the frame; whatever a worker was doing is dropped.
        ++m_derivation;
        m_deriving.reset();
        m_pending.reset();
        qsizetype unchanged = 0;
        if (state)
            unchanged = m_transcript.update(state->messages, member.name);
        else
            m_transcript = TeamTranscriptRows();
        apply(member, state, unchanged, deadline);
        return;
    }
    // A long conversation's rows are worked out on a worker thread from the rows last shown, or from
    // none when it is another conversation; the screen shows them when they are ready.
    const Shown *ahead = m_pending ? &*m_pending : m_deriving ? &*m_deriving : nullptr;
    // The new snapshot is compared with the newest one on its way, waiting before deriving, and
    // with the shown one only when neither exists. Otherwise a quick second snapshot of a newly
    // chosen conversation would look like another switch and restart the work.
    const TeamMember &latestMember = ahead ? ahead->member : m_member;
    const std::optional<TeamState> &latestState = ahead ? ahead->state : m_state;
    const bool fresh = member.id != latestMember.id || member.name != latestMember.name || !latestState ||
                       latestState->conversationId != state->conversationId;
    // latestMember and latestState may refer to the old m_pending, so `fresh` has to be settled
    // before this line.
    m_pending = Shown{member, state};
    // Raising the number makes the running worker's result go unused, and clearing m_deriving lets
    // the new conversation start without waiting for it. For the same conversation the worker
    // carries on and the snapshot waits. If B and then C arrive while A is worked out, C replaces
    // B and goes on from A's rows.
    if (fresh) {
        ++m_derivation;
        m_deriving.reset();
    }
    if (!m_deriving)
        derive(fresh ? TeamTranscriptRows() : m_transcript);
}

// Needs m_pending to be filled, with a state, and m_deriving to be free. Moves the snapshot from
// the one to the other and starts a worker on `from`.
void TeamTranscriptPanel::derive(TeamTranscriptRows from) {
    struct Derived {
        TeamTranscriptRows rows;
        qsizetype unchanged = 0;
    };
    m_deriving = std::move(*m_pending);
    m_pending.reset();
    // The finished handler compares this number with the current one, so a result that was
    // overtaken is dropped.
    const quint64 derivation = ++m_derivation;
    auto *watcher = new QFutureWatcher<Derived>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, derivation] {
        watcher->deleteLater();
        if (derivation != m_derivation || !m_deriving)
            return;
        // The frame's time starts when the result arrives; the time spent on the worker does not
        // count against it.
        const QDeadlineTimer deadline(TeamTranscriptView::frameBuildMilliseconds);
        Derived derived = watcher->future().takeResult();
        // The rows replaced are let go on a worker too: most of what they hold is theirs alone by now.
        static_cast<void>(QtConcurrent::run(
            &backgroundPool(), [replaced = std::exchange(m_transcript, std::move(derived.rows))] {}));
        // Taken out and cleared before apply(), so the panel no longer counts this snapshot as
        // being worked out.
        const Shown shown = std::move(*m_deriving);
        m_deriving.reset();
        apply(shown.member, shown.state, derived.unchanged, deadline);
        // A snapshot that came meanwhile goes on from what is shown now.
        if (m_pending)
            derive(m_transcript);
    });
    // The future is set after the handler is connected, so a worker that finishes at once is still
    // noticed. The worker gets its own rows, messages and name and touches nothing of the panel.
    watcher->setFuture(
        QtConcurrent::run(&backgroundPool(), [rows = std::move(from), messages = m_deriving->state->messages,
                                              name = m_deriving->member.name]() mutable {
            Derived derived;
            derived.unchanged = rows.update(messages, name);
            derived.rows = std::move(rows);
            return derived;
        }));
}

void TeamTranscriptPanel::apply(const TeamMember &member, const std::optional<TeamState> &state,
                                qsizetype unchangedChat, QDeadlineTimer deadline) {
    // Has to be worked out before m_member and m_state are overwritten below. A missing state on
    // either side counts as a switch.
    const bool switched =
        member.id != m_member.id || !state || !m_state || state->conversationId != m_state->conversationId;
    m_member = member;
    m_state = state;
    // Takes over the number already reached in this conversation, so a message sent there earlier
    // does not cause a jump on opening it.
    if (switched && state)
        m_sentGeneration =
            m_team.sentMessageGeneration().value(TeamConversationKey{member.id, state->conversationId});

    QList<Item> lead;
    // Present only when there is an older page to load.
    if (state && state->nextBefore)
        lead.append(Item{Item::Kind::Earlier, earlierID, QString(), -1, -1});
    // The version holds the conversation id, which content() reads back to know whose draft the
    // suggestion fills.
    if (state && state->messages.isEmpty())
        lead.append(Item{Item::Kind::Empty, emptyID, state->conversationId, -1, -1});
    // Counted from the top of the whole list. With one unchanged item above and 40 unchanged chat
    // rows this is 41; when the items above differ, no row can be vouched for and it is 0.
    const qsizetype unchanged = lead == m_lead ? lead.size() + unchangedChat : 0;
    m_lead = std::move(lead);
    m_trail.clear();
    // Start time and status together form the version, so the row refreshes when a new turn begins
    // or when working turns into waiting.
    if (state && isRunning(*state))
        m_trail.append(Item{Item::Kind::Working, workingID,
                            state->activeTurnStartedAt.value_or(QString()) + QLatin1Char('|') + state->status,
                            -1, -1});
    if (state) {
        QSet<QString> ids;
        QSet<QString> approvalIDs;
        for (const TeamApproval &approval : state->approvals)
            approvalIDs.insert(approval.id);
        // What the owner typed on a card lasts as long as its item, and no longer.
        m_team.cardStates().retain(member.id, state->conversationId, approvalIDs);
        for (const TeamApproval &approval : state->approvals) {
            // The prefix and the conversation id keep an approval's row id apart from the other
            // ids and from the same approval id in another conversation.
            const QString id = QStringLiteral("approval:") + state->conversationId + approval.id;
            // A repeated approval id gets one row, from its first entry, since row ids have to be
            // unique.
            if (!ids.contains(id)) {
                ids.insert(id);
                // The position within the approvals is kept instead of a copy; it fits m_state,
                // which was set from this same state above.
                m_trail.append(Item{Item::Kind::Approval, id, approvalVersion(approval), -1,
                                    static_cast<int>(&approval - state->approvals.constData())});
            }
        }
    }
    push(deadline, unchanged);
    // After push(), so the signature reads whether the view follows as it stands once the rows are
    // in.
    signatureMayHaveChanged();
}

// Looks an id up in what is shown now. Chat items are made on the spot from the transcript, the
// others come from the lists above and below; an id that has gone gives nothing, which the callers
// have to handle.
std::optional<TeamTranscriptPanel::Item> TeamTranscriptPanel::item(const QString &id) const {
    if (const qsizetype index = m_transcript.indexOf(id); index >= 0)
        return Item{Item::Kind::Chat, id, m_transcript.keys()[index].version, static_cast<int>(index), -1};
    for (const QList<Item> *items : {&m_lead, &m_trail})
        for (const Item &item : *items)
            if (item.id == id)
                return item;
    return std::nullopt;
}

void TeamTranscriptPanel::push(QDeadlineTimer deadline, qsizetype unchangedRows) {
    TranscriptUpdate update;
    update.buildDeadline = deadline;
    if (m_state)
        update.conversationID = m_state->conversationId;
    if (m_state && !m_state->messages.isEmpty())
        update.firstMessageID = m_state->messages.first().seq;
    // A running count, not a flag: jumpToLatest() raises it, and an ordinary refresh passes the
    // same number again.
    update.jumpToLatest = m_jump;
    update.unchangedRows = unchangedRows;
    // The chat rows hash as they are worked out; the few items around them are added here.
    size_t content = m_transcript.contentHash();
    for (const Item &item : std::as_const(m_lead)) {
        update.above.append(TranscriptRowKey{item.id, item.version});
        // The trailing 1 here and 2 below let the same item give a different hash above the chat
        // than beneath it.
        content = qHashMulti(content, item.id, item.version, 1);
    }
    update.rows = m_transcript.keys();
    for (const Item &item : std::as_const(m_trail)) {
        update.below.append(TranscriptRowKey{item.id, item.version});
        content = qHashMulti(content, item.id, item.version, 2);
    }
    update.contentVersion = QString::number(content, 36);
    m_view->update(update);
}

void TeamTranscriptPanel::jumpToLatest() {
    ++m_jump;
    // No row changed, so all the rows the view has are given as unchanged and only the raised
    // count is new.
    push(QDeadlineTimer(TeamTranscriptView::frameBuildMilliseconds), m_view->rowCount());
}

// Gives the text of one row as a document the caller owns, or null for activity groups, empty rows
// and messages that are not shown as bubbles. Markdown messages are formatted in the given style;
// others go in as plain text.
std::unique_ptr<QTextDocument> TeamTranscriptPanel::chatRowDocument(const TeamChatRow &row,
                                                                    const TeamProseStyle &style) {
    if (row.isActivity || row.messages.isEmpty())
        return nullptr;
    const TeamMessage &message = row.messages.first();
    if (TeamMessageView::presentation(message) != TeamMessageView::Presentation::Bubble ||
        message.text.isEmpty())
        return nullptr;
    if (TeamMessageView::rendersMarkdown(message))
        return TeamSelectableProse::attributed(TeamMarkdown::blocks(message.text), style);
    auto document = std::make_unique<QTextDocument>();
    QTextCursor(document.get()).insertText(message.text);
    return document;
}

std::unique_ptr<QTextDocument> TeamTranscriptPanel::transcriptDocument(const QList<TeamChatRow> &rows,
                                                                       const TeamProseStyle &style) {
    // From the messages themselves, so rows never built are copied too.
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    bool first = true;
    for (const TeamChatRow &row : rows) {
        const std::unique_ptr<QTextDocument> text = chatRowDocument(row, style);
        if (!text)
            continue;
        // The two line breaks leave one empty line between messages. Rows without text are skipped
        // before this, so they add no gap, and the first text has none before it.
        if (!first)
            cursor.insertText(QStringLiteral("\n\n"));
        first = false;
        cursor.insertFragment(QTextDocumentFragment(text.get()));
    }
    return document;
}

// Lists the ids from top to bottom, in the order push() hands the rows over.
QStringList TeamTranscriptPanel::rowIds() const {
    QStringList ids;
    for (const Item &item : m_lead)
        ids.append(item.id);
    for (const TranscriptRowKey &key : m_transcript.keys())
        ids.append(key.id);
    for (const Item &item : m_trail)
        ids.append(item.id);
    return ids;
}

void TeamTranscriptPanel::setBlockingSheetOpen(bool open) {
    // While a sheet is open, mayReport() refuses, as the replies behind it do not count as read.
    m_blocking = open;
}

// May be called as often as wanted: an unchanged signature ends here, so the same replies do not
// start a new report at every refresh.
void TeamTranscriptPanel::signatureMayHaveChanged() {
    const QString signature = teamReadSignature(m_view->follows(), m_state, m_transcript.readHash());
    if (signature == m_signature)
        return;
    m_signature = signature;
    detach(markVisibleMessagesRead(), "reporting replies read");
}

bool TeamTranscriptPanel::onScreen() const {
    // Qt still counts the widgets of a minimised window as visible, so the window itself is asked
    // too.
    return isVisible() && windowShown(window()->windowHandle());
}

// Besides answering, this notes a report held back because the panel is off screen, for
// reportHeldBack() to make up later. The earlier refusals leave no such note, so the order of the
// tests matters.
bool TeamTranscriptPanel::mayReport() {
    if (!m_view->follows() || !applicationActive || !applicationActive() || m_blocking)
        return false;
    if (!onScreen()) {
        // The window comes back showing these replies: they are reported then.
        m_heldBack = true;
        return false;
    }
    // Only the conversation this panel shows, and only while it is the one selected: a record the model
    // still holds for another conversation was never on screen here.
    const std::optional<TeamState> &state = m_team.state();
    return m_team.memberId() == m_member.id && state && m_state &&
           state->conversationId == m_state->conversationId &&
           m_team.conversationId() == state->conversationId;
}

QCoro::Task<void> TeamTranscriptPanel::markVisibleMessagesRead() {
    // Counts the reports under way: raised before the first suspension and lowered only if the
    // panel still exists.
    ++m_readReports;
    QCoro::Task<bool> report = reportVisibleMessagesRead();
    // False: the panel went, and its count with it.
    if (co_await std::move(report))
        --m_readReports;
}

// The result tells whether the panel is still there, not whether anything was reported: a refusal
// by mayReport() also gives true. After false the caller must not touch the panel.
QCoro::Task<bool> TeamTranscriptPanel::reportVisibleMessagesRead() {
    if (!mayReport())
        co_return true;
    // A screen built for a conversation link shows the record the model holds until the link's selection
    // replaces it in the same turn: what is still shown a turn later is what the owner sees.
    const bool stood = co_await m_delays.wait(std::chrono::milliseconds(0));
    // The wait ends this way when the panel is going away, so none of its members may be used any
    // more.
    if (!stood)
        co_return false;
    // Selection, focus or visibility may have changed during the wait. This check also makes sure
    // that the state dereferenced below exists.
    if (!mayReport())
        co_return true;

    // The report is built before the next suspension, so the model's record needs no copy.
    const QPointer<TeamTranscriptPanel> self(this);
    QCoro::Task<void> mark = m_team.markRead(*m_team.state(), m_member.id);
    co_await std::move(mark);
    // The guard lives in the coroutine, not in the panel, so it can be read even after the panel
    // has gone.
    co_return !self.isNull();
}

void TeamTranscriptPanel::reportHeldBack() {
    // While still off screen the note is kept for the next time the window shows.
    if (!m_heldBack || !onScreen())
        return;
    // Cleared before reporting, because mayReport() may set it again if the panel is hidden once
    // more.
    m_heldBack = false;
    detach(markVisibleMessagesRead(), "reporting replies read once shown again");
}

void TeamTranscriptPanel::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The window's minimising reaches only the window itself.
    if (window() != m_watchedWindow) {
        // The panel may have moved to another window, so the filter leaves the old one before it
        // is put on the new. A panel that is its own window needs none.
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        if (m_watchedWindow != this)
            m_watchedWindow->installEventFilter(this);
    }
    // The window's own surface is shown only after its widgets hear of it.
    QTimer::singleShot(0, this, &TeamTranscriptPanel::reportHeldBack);
}

bool TeamTranscriptPanel::eventFilter(QObject *watched, QEvent *event) {
    // Waits a turn as showEvent() does, so the window is asked after the change has been dealt
    // with.
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange)
        QTimer::singleShot(0, this, &TeamTranscriptPanel::reportHeldBack);
    // The event is only observed, not swallowed, so the window still handles it.
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<void> TeamTranscriptPanel::applicationBecameActive() {
    const QPointer<TeamModel> team(&m_team);
    // Copied before the first suspension; the steps after the report use this id and the guarded
    // model instead of the panel's members.
    const QString memberID = m_member.id;
    // A panel going away resumes the wait while its parent is being destroyed: a refresh then would reach
    // widgets already half gone.
    QCoro::Task<bool> report = reportVisibleMessagesRead();
    if (!co_await std::move(report))
        co_return;
    // The owner may have chosen another member during the wait, in which case neither the Git
    // status nor the refresh is wanted here.
    if (!team || team->memberId() != memberID || !team->state())
        co_return;
    // The Git status is a courtesy: its failure is not shown, and the refresh below runs either way.
    QCoro::Task<std::optional<QString>> git =
        callForFailure(team->sharedClient(), QStringLiteral("team.workspace.git"),
                       gitParams(memberID, team->state()->conversationId));
    co_await std::move(git);
    // The model may have gone during the call, so it is checked again after the suspension.
    if (!team)
        co_return;
    QCoro::Task<void> refresh = team->refresh();
    co_await std::move(refresh);
}

void TeamTranscriptPanel::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeLatest();
}

void TeamTranscriptPanel::placeLatest() {
    // Sized when shown: a hidden button is placed again when it appears.
    if (m_latest->isHidden())
        return;
    // The button is in no layout, so its size and place are set by hand.
    m_latest->adjustSize();
    const int margin =
        12 + (m_view->verticalScrollBar()->isVisible() ? m_view->verticalScrollBar()->width() : 0);
    // With a panel 800 wide, a button of 90 and a scroll bar of 14, the margin is 26 and the
    // button starts at 684. Without a scroll bar it keeps 12 from the edge.
    m_latest->move(width() - m_latest->width() - margin, height() - m_latest->height() - 12);
    // The view is a sibling filling the same area, so the button has to lie above it.
    m_latest->raise();
}

QWidget *TeamTranscriptPanel::createRow(const QString &id, QWidget *parent) {
    const std::optional<Item> found = item(id);
    // An id no longer known gets an empty widget. The content is made without a parent because the
    // shell adopts it.
    QWidget *inner = found ? content(*found, nullptr) : new QWidget;
    return new RowShell(inner, parent);
}

// Refreshes a row's widget in place where its kind allows, so the existing widget stays. When the
// widget does not fit the row any more, such as a message row that became an activity group, the
// content is rebuilt inside the same shell.
void TeamTranscriptPanel::updateRow(const QString &id, QWidget *widget) {
    // Holds because createRow() makes every row as a RowShell.
    auto *shell = static_cast<RowShell *>(widget);
    const std::optional<Item> found = item(id);
    if (!found)
        return;
    QWidget *current = shell->content();
    switch (found->kind) {
    case Item::Kind::Chat: {
        const TeamChatRow &row = m_transcript.rows()[found->chatIndex];
        if (auto *message = qobject_cast<TeamMessageView *>(current);
            message && !row.isActivity && !row.messages.isEmpty()) {
            message->setMessage(row.messages.first(), m_member.name);
            return;
        }
        // content() wraps an activity view in a box with a divider, so it is searched for among
        // the children, while a message view is the content itself.
        if (auto *activity = current->findChild<TeamActivityView *>(); activity && row.isActivity) {
            activity->setMessages(row.messages, m_member.name, row.durationSeconds);
            return;
        }
        break;
    }
    case Item::Kind::Working:
        if (auto *working = qobject_cast<TeamWorkingView *>(current); working && m_state) {
            working->setTurn(m_state->activeTurnStartedAt, m_state->status == QLatin1String("waiting"));
            return;
        }
        break;
    case Item::Kind::Approval:
        if (auto *card = qobject_cast<TeamApprovalView *>(current)) {
            card->setApproval(m_state->approvals[found->approvalIndex]);
            return;
        }
        break;
    // These two have no update method here, so a changed version rebuilds them below.
    case Item::Kind::Earlier:
    case Item::Kind::Empty:
        break;
    }
    shell->setContent(content(*found, nullptr));
}

// A rough guess from the text length, without building a widget. Items outside the chat count as
// 80 high, and activity groups as 60.
int TeamTranscriptPanel::estimatedHeight(const QString &id, int width) const {
    const qsizetype index = m_transcript.indexOf(id);
    if (index < 0)
        return 80;
    const TeamChatRow &row = m_transcript.rows()[index];
    if (row.isActivity || row.messages.isEmpty())
        return 60;
    // Takes 8 pixels a character and at least 20 characters a line. At a width of 1000 the content
    // is 820 wide, which gives 102 characters; a text of 500 then makes 4 + 1 lines, and the row
    // 20 + 40 + 100 = 160.
    const int perLine = std::max(RowShell::inner(width) / 8, 20);
    return 2 * rowGap + 40 + 20 * static_cast<int>(row.messages.first().text.size() / perLine + 1);
}

// One markdown view whose height is not final makes the whole row's height provisional.
bool TeamTranscriptPanel::heightProvisional(const QString &, const QWidget *widget) const {
    const QList<TeamMarkdownView *> texts = widget->findChildren<TeamMarkdownView *>();
    return std::any_of(texts.cbegin(), texts.cend(),
                       [](const TeamMarkdownView *text) { return text->heightProvisional(); });
}

// Makes the widget for one item from the current state and transcript. The indexes in the item are
// only good for the state they were made from, so items should come fresh from item(). Chat items
// leave the switch and are handled at the end.
QWidget *TeamTranscriptPanel::content(const Item &item, QWidget *parent) {
    switch (item.kind) {
    case Item::Kind::Earlier: {
        auto *box = new QWidget(parent);
        auto *line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->addStretch(1);
        auto *button = new QPushButton(QStringLiteral("Load earlier messages"), box);
        const QPointer<TeamModel> team(&m_team);
        // The box is the connection's context, so the link ends when the row is rebuilt or
        // removed.
        connect(button, &QPushButton::clicked, box, [team] {
            if (team)
                detach(team->older(), "loading earlier messages");
        });
        line->addWidget(button);
        line->addStretch(1);
        return box;
    }
    case Item::Kind::Empty: {
        auto *box = new QWidget(parent);
        box->setObjectName(QStringLiteral("transcriptEmptyState"));
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 40, 0, 40);
        column->setSpacing(12);
        QLabel *title = ui::plainLabel(QStringLiteral("What shall we work on?"), box);
        QFont font = ui::font(ui::TextStyle::Title2, title->font());
        font.setWeight(QFont::Medium);
        title->setFont(font);
        column->addWidget(title);
        QLabel *detail = ui::plainLabel(
            QStringLiteral(
                "Discuss the roadmap, work through a design, or ask for a change in your project."),
            box);
        ui::makeSecondary(detail);
        column->addWidget(detail);
        auto *suggestion =
            new QPushButton(QStringLiteral("Review the roadmap and suggest what to tackle next"), box);
        suggestion->setFlat(true);
        suggestion->setCursor(Qt::PointingHandCursor);
        QPalette palette = suggestion->palette();
        palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
        suggestion->setPalette(palette);
        // Captured by value below, so a click goes to the draft of the conversation this item was
        // made for.
        const TeamConversationKey key{m_member.id, item.version};
        const QPointer<TeamModel> team(&m_team);
        connect(suggestion, &QPushButton::clicked, box, [team, key] {
            if (team)
                team->editDraft(key, QString::fromUtf8("Review this project’s roadmap and suggest what we "
                                                       "should tackle next."));
        });
        column->addWidget(suggestion, 0, Qt::AlignLeft);
        return box;
    }
    case Item::Kind::Working:
        return new TeamWorkingView(m_state ? m_state->activeTurnStartedAt : std::nullopt,
                                   m_state && m_state->status == QLatin1String("waiting"), parent);
    case Item::Kind::Approval:
        return new TeamApprovalView(
            m_team, m_state->approvals[item.approvalIndex],
            TeamConversationKey{m_member.id, m_state ? m_state->conversationId : QString()}, parent);
    case Item::Kind::Chat:
        break;
    }
    const TeamChatRow &row = m_transcript.rows()[item.chatIndex];
    if (row.isActivity) {
        auto *box = new QWidget(parent);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        auto *activity = new TeamActivityView(row.messages, m_member.name, row.durationSeconds, m_links, box);
        // Kept apart from the widget, so the group opens as left when its row or conversation comes back.
        const QString groupID =
            TeamCardStates::cardID(m_member.id, m_state ? m_state->conversationId : QString(), row.id);
        // Restored before the signal is connected, so reopening the group is not recorded as a new
        // toggle.
        if (m_team.cardStates().activityOpen(groupID))
            activity->disclosure()->setExpanded(true);
        TeamCardStates *states = &m_team.cardStates();
        // The card states are the connection's context as well as its target, so the raw pointer
        // is not used after they have gone.
        connect(activity, &TeamActivityView::toggled, states,
                [states, groupID](bool open) { states->setActivityOpen(groupID, open); });
        column->addWidget(activity);
        column->addWidget(ui::divider(box));
        return box;
    }
    // A row without messages still needs a widget, and taking its first message would be out of
    // range.
    if (row.messages.isEmpty())
        return new QWidget(parent);
    return new TeamMessageView(row.messages.first(), m_member.name, m_links, parent);
}

} // namespace kelm
