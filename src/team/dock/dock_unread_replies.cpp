#include "team/dock/dock_unread_replies.h"

#include "core/core_calling.h"
#include "core/failure_text.h"
#include "model/team_chat_row.h"
#include "model/team_unread_page.h"
#include "platform/detached_task.h"
#include "team/dock/team_dock_rules.h"
#include "team/model/team_model.h"
#include "team/model/team_replies.h"
#include "ui/markdown/team_markdown_view.h"
#include "ui/sheets/busy_area.h"
#include "ui/text/ui_style.h"

#include <QEvent>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kelm {

namespace {

QJsonObject dockUnreadParams(const QString &memberID, const QString &conversationID, qint64 after) {
    QJsonObject params;
    params.insert(QStringLiteral("memberId"), memberID);
    params.insert(QStringLiteral("conversationId"), conversationID);
    params.insert(QStringLiteral("after"), after);
    return params;
}

QJsonObject dockReadParams(const QString &memberID, const QString &conversationID,
                           const QList<TeamMessage> &messages) {
    QJsonArray reports;
    for (const TeamMessage &message : messages) {
        QJsonObject report;
        report.insert(QStringLiteral("seq"), message.seq);
        report.insert(QStringLiteral("contentRevision"), message.contentRevision.value_or(0));
        reports.append(report);
    }
    QJsonObject params;
    params.insert(QStringLiteral("memberId"), memberID);
    params.insert(QStringLiteral("conversationId"), conversationID);
    params.insert(QStringLiteral("messages"), reports);
    return params;
}

} // namespace

DockUnreadReplies::DockUnreadReplies(TeamModel &team, QString memberID, QString conversationID,
                                     std::optional<QString> replyKey, QWidget *parent)
    : QWidget(parent)
    , m_team(team)
    , m_memberID(std::move(memberID))
    , m_conversationID(std::move(conversationID))
    , m_replyKey(std::move(replyKey))
    , m_isActive([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_rowColumn = new QVBoxLayout;
    m_rowColumn->setSpacing(12);
    column->addLayout(m_rowColumn);
    m_loadMore = new QPushButton(QStringLiteral("Load more unread replies"), this);
    m_loadMore->setAutoDefault(false);
    column->addWidget(m_loadMore, 0, Qt::AlignLeft);
    m_progress = ui::busyIndicator(this);
    column->addWidget(m_progress, 0, Qt::AlignLeft);
    m_errorLabel = ui::announcedStyledLabel(QString(), ui::TextStyle::Caption, this);
    QPalette red = m_errorLabel->palette();
    red.setColor(QPalette::WindowText, ui::errorColor(this));
    m_errorLabel->setPalette(red);
    column->addWidget(m_errorLabel);
    m_retry = new QPushButton(QStringLiteral("Retry"), this);
    m_retry->setAutoDefault(false);
    column->addWidget(m_retry, 0, Qt::AlignLeft);

    connect(m_loadMore, &QPushButton::clicked, this, [this] {
        if (m_nextAfter)
            detach(load(*m_nextAfter), "loading more unread replies");
    });
    connect(m_retry, &QPushButton::clicked, this, &DockUnreadReplies::retry);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] {
        m_foreground = m_isActive();
        restartRead();
    });
    m_foreground = m_isActive();
    renderState();
    detach(load(0), "loading unread replies");
}

void DockUnreadReplies::setApplicationActive(std::function<bool()> isActive) {
    m_isActive = std::move(isActive);
    m_foreground = m_isActive();
    restartRead();
}

void DockUnreadReplies::setReplyKey(const std::optional<QString> &replyKey) {
    if (replyKey == m_replyKey)
        return;
    m_replyKey = replyKey;
    detach(load(0), "reloading unread replies");
}

void DockUnreadReplies::setQuestions(const QList<TeamApproval> &questions) {
    m_questions = questions;
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        const auto message =
            std::find_if(m_messages.cbegin(), m_messages.cend(),
                         [&](const TeamMessage &candidate) { return candidate.seq == it.key(); });
        const bool duplicate =
            message != m_messages.cend() && TeamQuestionPresentation::duplicates(message->text, m_questions);
        it->label->setVisible(!duplicate);
        it->text->setVisible(!duplicate);
    }
    scheduleRetest();
}

void DockUnreadReplies::setViewport(const QRectF &viewport) {
    if (viewport == m_viewport)
        return;
    m_viewport = viewport;
    retest();
}

void DockUnreadReplies::retest() {
    m_retestPending = false;
    QMap<qint64, qreal> bottoms;
    if (QWidget *top = window()) {
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
            if (it->marker->isVisibleTo(top))
                bottoms.insert(it.key(), it->marker->mapTo(top, QPoint(0, 0)).y());
        }
    }
    if (bottoms == m_bottoms)
        return;
    m_bottoms = bottoms;
    restartRead();
}

void DockUnreadReplies::scheduleRetest() {
    if (m_retestPending)
        return;
    m_retestPending = true;
    const QPointer<DockUnreadReplies> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_retestPending)
            self->retest();
    });
}

bool DockUnreadReplies::event(QEvent *event) {
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize ||
        event->type() == QEvent::Move || event->type() == QEvent::Show)
        scheduleRetest();
    return QWidget::event(event);
}

QList<TeamMessage> DockUnreadReplies::visibleUnread() const {
    return dockVisibleUnread(m_messages, m_bottoms, m_viewport, m_foreground);
}

QWidget *DockUnreadReplies::marker(qint64 seq) const {
    return m_rows.value(seq).marker;
}

QWidget *DockUnreadReplies::row(qint64 seq) const {
    return m_rows.value(seq).widget;
}

void DockUnreadReplies::retry() {
    ++m_readAttempt;
    restartRead();
    detach(load(0), "retrying unread replies");
}

QCoro::Task<void> DockUnreadReplies::load(qint64 after) {
    const QPointer<DockUnreadReplies> self(this);
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    renderState();
    std::optional<TeamUnreadPage> page;
    std::optional<QString> failure;
    try {
        const QJsonObject params = dockUnreadParams(m_memberID, m_conversationID, after);
        const QByteArray reply = co_await m_team.client().call(QStringLiteral("team.unread"), params);
        if (!self)
            co_return;
        page = TeamUnreadPage::parse(reply);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self || generation != m_loadGeneration)
        co_return; // a later load owns the list, the cursor and the message
    if (page) {
        dockMergeUnread(m_messages, page->messages);
        m_nextAfter = page->nextAfter;
        m_error.reset();
        renderRows();
    } else {
        m_error = failure;
    }
    m_loading = false;
    renderState();
}

void DockUnreadReplies::renderRows() {
    for (qsizetype index = 0; index < m_messages.size(); ++index) {
        const TeamMessage &message = m_messages.at(index);
        auto found = m_rows.find(message.seq);
        if (found == m_rows.end()) {
            Row row;
            row.widget = new QWidget(this);
            auto *rowColumn = new QVBoxLayout(row.widget);
            rowColumn->setContentsMargins(0, 0, 0, 0);
            rowColumn->setSpacing(6);
            row.label = ui::styledLabel(QStringLiteral("Reply"), ui::TextStyle::Caption, row.widget, true);
            QFont semibold = row.label->font();
            semibold.setWeight(QFont::DemiBold);
            row.label->setFont(semibold);
            rowColumn->addWidget(row.label);
            row.text = new TeamMarkdownView(message.text, TeamLinkActions::application(), row.widget);
            rowColumn->addWidget(row.text);
            row.marker = new QWidget(row.widget);
            row.marker->setFixedHeight(1);
            rowColumn->addWidget(row.marker);
            rowColumn->addWidget(ui::divider(row.widget));
            m_rowColumn->insertWidget(int(index), row.widget);
            found = m_rows.insert(message.seq, row);
        } else if (found->text->source() != message.text) {
            found->text->setSource(message.text);
        }
        const bool duplicate = TeamQuestionPresentation::duplicates(message.text, m_questions);
        found->label->setVisible(!duplicate);
        found->text->setVisible(!duplicate);
        if (m_rowColumn->indexOf(found->widget) != index) {
            m_rowColumn->removeWidget(found->widget);
            m_rowColumn->insertWidget(int(index), found->widget);
        }
    }
    scheduleRetest();
    restartRead();
}

void DockUnreadReplies::renderState() {
    m_loadMore->setVisible(m_nextAfter.has_value());
    // Each load waits for the one before it, with the keyboard where it is.
    const QString loading = QStringLiteral("Loading unread replies\u2026");
    ui::setBusy(*m_loadMore, m_loading, loading);
    m_progress->setVisible(m_loading);
    m_errorLabel->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
    m_retry->setVisible(m_error.has_value());
    ui::setBusy(*m_retry, m_loading, loading);
}

void DockUnreadReplies::restartRead() {
    const QList<TeamMessage> visible = visibleUnread();
    const QString identity = dockReadKey(visible) + QLatin1Char(':') + QString::number(m_readAttempt);
    if (identity == m_readIdentity)
        return;
    m_readIdentity = identity;
    const quint64 generation = ++m_readGeneration;
    if (visible.isEmpty())
        return;
    detach(markRead(generation, visible), "marking dock replies read");
}

QCoro::Task<void> DockUnreadReplies::markRead(quint64 generation, QList<TeamMessage> taken) {
    const QPointer<DockUnreadReplies> self(this);
    if (!co_await m_delays.wait(m_readDelay))
        co_return; // the list went while waiting
    if (!self || generation != m_readGeneration || !m_isActive())
        co_return;
    QCoro::Task<std::optional<QString>> call =
        callForFailure(m_team.sharedClient(), QStringLiteral("team.read"),
                       dockReadParams(m_memberID, m_conversationID, taken));
    const std::optional<QString> failure = co_await std::move(call);
    if (!self)
        co_return;
    if (failure) {
        if (generation == m_readGeneration) {
            m_error = failure;
            renderState();
        }
        co_return;
    }
    for (const TeamMessage &read : taken) {
        const auto found =
            std::find_if(m_messages.begin(), m_messages.end(), [&](const TeamMessage &message) {
                return message.seq == read.seq && message.contentRevision == read.contentRevision;
            });
        if (found != m_messages.end())
            found->readRevision = read.contentRevision;
    }
    restartRead();
    co_await m_team.refresh();
}

} // namespace kelm
