#include "team/conversation/team_transcript_panel.h"

#include "platform/detached_task.h"
#include "team/conversation/team_activity_view.h"
#include "team/conversation/team_approval_view.h"
#include "team/conversation/team_markdown.h"
#include "team/conversation/team_message_view.h"
#include "team/conversation/team_selectable_prose.h"
#include "team/conversation/team_symbol.h"
#include "team/conversation/team_transcript_selection.h"
#include "team/model/team_model.h"
#include "team/model/team_replies.h"
#include "ui/ui_style.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

namespace kelm {

namespace {

constexpr int maximumContentWidth = 820;
constexpr int sidePadding = 26;
constexpr int rowGap = 10; // half the space between two items, above and below each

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
    void setContent(QWidget *content) {
        delete m_content;
        m_content = content;
        content->setParent(this);
        place();
        content->setVisible(isVisible());
        updateGeometry();
    }
    static int inner(int width) { return std::clamp(width - 2 * sidePadding, 1, maximumContentWidth); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int w = inner(width);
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
        m_content->setGeometry((width() - w) / 2, rowGap, w, std::max(height() - 2 * rowGap, 0));
    }
    QWidget *m_content;
};

// A row's version is a hash of what its widgets show: cheap to compare, and a long transcript's update
// builds no text of its own.
size_t messageVersion(size_t seed, const TeamMessage &message) {
    return qHashMulti(seed, message.seq, message.contentRevision.value_or(0), message.status, message.kind,
                      message.text, message.label, message.questions.value_or(QString()),
                      message.attachments ? message.attachments->size() : 0);
}

QString chatRowVersion(const TeamChatRow &row, const QString &memberName) {
    size_t hash = qHashMulti(0, memberName, row.durationSeconds.value_or(-1));
    for (const TeamMessage &message : row.messages)
        hash = messageVersion(hash, message);
    return QString::number(hash, 36);
}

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
    // Only ever compared with the last one, so a hash of the parts stands for them.
    size_t hash = following ? 1 : 2;
    if (state) {
        hash = qHashMulti(hash, state->conversationId, state->messages.size());
        for (const TeamMessage &message : state->messages)
            hash = qHashMulti(hash, message.seq, message.contentRevision.value_or(0),
                              message.readRevision.value_or(0), message.status);
    }
    return QString::number(hash, 36);
}

TeamTranscriptPanel::TeamTranscriptPanel(TeamModel &team, TeamLinkActions links, QWidget *parent)
    : QWidget(parent)
    , m_team(team)
    , m_links(std::move(links)) {
    setObjectName(QStringLiteral("transcriptPanel"));
    applicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    m_view = new TeamTranscriptView(*this, &team.scrollPositions(), this);
    m_view->setObjectName(QStringLiteral("transcript"));
    m_view->setAccessibleName(QStringLiteral("Transcript"));
    stack->addWidget(m_view);
    auto *selection = new TeamTranscriptSelection(m_view);
    selection->wholeTranscript = [this] { return transcriptDocument(); };

    m_latest =
        new QPushButton(teamSymbol(QStringLiteral("arrow.down"), palette().color(QPalette::ButtonText)),
                        QStringLiteral("Latest"), this);
    m_latest->setObjectName(QStringLiteral("latestButton"));
    m_latest->hide();
    connect(m_latest, &QPushButton::clicked, this, &TeamTranscriptPanel::jumpToLatest);
    connect(m_view, &TeamTranscriptView::followingLatestChanged, this, [this](bool following) {
        m_latest->setVisible(!following);
        placeLatest();
        signatureMayHaveChanged();
    });
    connect(&team, &TeamModel::sentMessageGenerationChanged, this, [this] {
        if (!m_state)
            return;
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
    const QDeadlineTimer deadline(TeamTranscriptView::frameBuildMilliseconds);
    const bool switched =
        member.id != m_member.id || !state || !m_state || state->conversationId != m_state->conversationId;
    m_member = member;
    m_state = state;
    if (switched && state)
        m_sentGeneration =
            m_team.sentMessageGeneration().value(TeamConversationKey{member.id, state->conversationId});
    m_chatRows = state ? m_rowBuilder.update(state->messages) : QList<TeamChatRow>();
    // Rows the builder kept are unchanged, and so are their versions while the member's name is.
    const qsizetype kept =
        member.name == m_versionsName && state ? std::min(m_rowBuilder.keptRows(), m_rowVersions.size()) : 0;
    m_rowVersions.resize(kept);
    for (qsizetype i = kept; i < m_chatRows.size(); ++i)
        m_rowVersions.append(chatRowVersion(m_chatRows[i], member.name));
    m_versionsName = member.name;
    m_items.clear();
    m_itemIndex.clear();
    m_items.reserve(m_chatRows.size() + 3);
    m_itemIndex.reserve(m_chatRows.size() + 3);
    auto add = [this](Item item) {
        m_itemIndex.insert(item.id, static_cast<int>(m_items.size()));
        m_items.append(std::move(item));
    };
    if (state && state->nextBefore)
        add(Item{Item::Kind::Earlier, earlierID, QString(), -1, -1});
    if (state && state->messages.isEmpty())
        add(Item{Item::Kind::Empty, emptyID, state->conversationId, -1, -1});
    for (int i = 0; i < m_chatRows.size(); ++i) {
        const TeamChatRow &row = m_chatRows[i];
        // A faulty core's repeated sequence number still gets a row of its own.
        QString id = row.id;
        for (int n = 1; m_itemIndex.contains(id); ++n)
            id = row.id + QStringLiteral("#%1").arg(n);
        add(Item{Item::Kind::Chat, std::move(id), m_rowVersions[i], i, -1});
    }
    if (state && isRunning(*state))
        add(Item{Item::Kind::Working, workingID,
                 state->activeTurnStartedAt.value_or(QString()) + QLatin1Char('|') + state->status, -1, -1});
    if (state) {
        for (const TeamApproval &approval : state->approvals) {
            const QString id = QStringLiteral("approval:") + state->conversationId + approval.id;
            if (!m_itemIndex.contains(id))
                add(Item{Item::Kind::Approval, id, approvalVersion(approval), -1,
                         static_cast<int>(&approval - state->approvals.constData())});
        }
    }
    push(deadline);
    signatureMayHaveChanged();
}

void TeamTranscriptPanel::push(QDeadlineTimer deadline) {
    TranscriptUpdate update;
    update.buildDeadline = deadline;
    if (m_state)
        update.conversationID = m_state->conversationId;
    if (m_state && !m_state->messages.isEmpty())
        update.firstMessageID = m_state->messages.first().seq;
    update.jumpToLatest = m_jump;
    size_t content = 0;
    update.rows.reserve(m_items.size());
    for (const Item &item : std::as_const(m_items)) {
        update.rows.append(TranscriptRowKey{item.id, item.version});
        content = qHashMulti(content, item.id, item.version);
    }
    update.contentVersion = QString::number(content, 36);
    m_view->update(update);
}

void TeamTranscriptPanel::jumpToLatest() {
    ++m_jump;
    push(QDeadlineTimer(TeamTranscriptView::frameBuildMilliseconds));
}

std::unique_ptr<QTextDocument> TeamTranscriptPanel::transcriptDocument() const {
    // From the messages themselves, so rows never built are copied too.
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    bool first = true;
    for (const TeamChatRow &row : m_chatRows) {
        if (row.isActivity || row.messages.isEmpty())
            continue;
        const TeamMessage &message = row.messages.first();
        if (TeamMessageView::presentation(message) != TeamMessageView::Presentation::Bubble ||
            message.text.isEmpty())
            continue;
        if (!first)
            cursor.insertText(QStringLiteral("\n\n"));
        first = false;
        if (!TeamMessageView::rendersMarkdown(message)) {
            cursor.insertText(message.text);
            continue;
        }
        const std::unique_ptr<QTextDocument> prose =
            TeamSelectableProse::attributed(TeamMarkdown::blocks(message.text));
        cursor.insertFragment(QTextDocumentFragment(prose.get()));
    }
    return document;
}

QStringList TeamTranscriptPanel::rowIds() const {
    QStringList ids;
    for (const Item &item : m_items)
        ids.append(item.id);
    return ids;
}

void TeamTranscriptPanel::setBlockingSheetOpen(bool open) {
    m_blocking = open;
}

void TeamTranscriptPanel::signatureMayHaveChanged() {
    const QString signature = teamReadSignature(m_view->follows(), m_state);
    if (signature == m_signature)
        return;
    m_signature = signature;
    detach(markVisibleMessagesRead(), "reporting replies read");
}

QCoro::Task<void> TeamTranscriptPanel::markVisibleMessagesRead() {
    if (!m_view->follows() || !applicationActive || !applicationActive() || m_blocking)
        co_return;
    if (m_team.memberId() != m_member.id || !m_team.state())
        co_return;
    // The report is built before the first suspension, so the model's record needs no copy.
    QCoro::Task<void> mark = m_team.markRead(*m_team.state(), m_member.id);
    co_await std::move(mark);
}

QCoro::Task<void> TeamTranscriptPanel::applicationBecameActive() {
    const QPointer<TeamModel> team(&m_team);
    const QString memberID = m_member.id;
    QCoro::Task<void> mark = markVisibleMessagesRead();
    co_await std::move(mark);
    if (!team || team->memberId() != memberID || !team->state())
        co_return;
    // The Git status is a courtesy: its failure is not shown, and the refresh below runs either way.
    QCoro::Task<std::optional<QString>> git =
        callForFailure(team->sharedClient(), QStringLiteral("team.workspace.git"),
                       gitParams(memberID, team->state()->conversationId));
    co_await std::move(git);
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
    m_latest->adjustSize();
    const int margin =
        12 + (m_view->verticalScrollBar()->isVisible() ? m_view->verticalScrollBar()->width() : 0);
    m_latest->move(width() - m_latest->width() - margin, height() - m_latest->height() - 12);
    m_latest->raise();
}

QWidget *TeamTranscriptPanel::createRow(const QString &id, QWidget *parent) {
    const auto found = m_itemIndex.constFind(id);
    QWidget *inner = found == m_itemIndex.cend() ? new QWidget : content(m_items[*found], nullptr);
    return new RowShell(inner, parent);
}

void TeamTranscriptPanel::updateRow(const QString &id, QWidget *widget) {
    auto *shell = static_cast<RowShell *>(widget);
    const auto found = m_itemIndex.constFind(id);
    if (found == m_itemIndex.cend())
        return;
    const Item &item = m_items[*found];
    QWidget *current = shell->content();
    switch (item.kind) {
    case Item::Kind::Chat: {
        const TeamChatRow &row = m_chatRows[item.chatIndex];
        if (auto *message = qobject_cast<TeamMessageView *>(current);
            message && !row.isActivity && !row.messages.isEmpty()) {
            message->setMessage(row.messages.first(), m_member.name);
            return;
        }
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
            card->setApproval(m_state->approvals[item.approvalIndex]);
            return;
        }
        break;
    case Item::Kind::Earlier:
    case Item::Kind::Empty:
        break;
    }
    shell->setContent(content(item, nullptr));
}

int TeamTranscriptPanel::estimatedHeight(const QString &id, int width) const {
    const auto found = m_itemIndex.constFind(id);
    if (found == m_itemIndex.cend())
        return 0;
    const Item &item = m_items[*found];
    if (item.kind != Item::Kind::Chat)
        return 80;
    const TeamChatRow &row = m_chatRows[item.chatIndex];
    if (row.isActivity || row.messages.isEmpty())
        return 60;
    const int perLine = std::max(RowShell::inner(width) / 8, 20);
    return 2 * rowGap + 40 + 20 * static_cast<int>(row.messages.first().text.size() / perLine + 1);
}

QWidget *TeamTranscriptPanel::content(const Item &item, QWidget *parent) {
    switch (item.kind) {
    case Item::Kind::Earlier: {
        auto *box = new QWidget(parent);
        auto *line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->addStretch(1);
        auto *button = new QPushButton(QStringLiteral("Load earlier messages"), box);
        const QPointer<TeamModel> team(&m_team);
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
    const TeamChatRow &row = m_chatRows[item.chatIndex];
    if (row.isActivity) {
        auto *box = new QWidget(parent);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        column->addWidget(
            new TeamActivityView(row.messages, m_member.name, row.durationSeconds, m_links, box));
        column->addWidget(ui::divider(box));
        return box;
    }
    if (row.messages.isEmpty())
        return new QWidget(parent);
    return new TeamMessageView(row.messages.first(), m_member.name, m_links, parent);
}

} // namespace kelm
