#include "team/conversation/team_unread_view.h"

#include "core/core_calling.h"
#include "core/core_error.h"
#include "core/failure_text.h"
#include "model/json_decoder.h"
#include "platform/detached_task.h"
#include "platform/web_content.h"
#include "team/model/team_model.h"
#include "team/model/team_replies.h"
#include "ui/focus/scroll_focus.h"
#include "ui/keys/return_key.h"
#include "ui/markdown/team_markdown_view.h"
#include "ui/sheets/busy_area.h"
#include "ui/text/ui_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace kelm {

namespace {

QJsonObject unreadParams(const QString &memberID, const QString &conversationID, qint64 after) {
    QJsonObject params;
    params.insert(QStringLiteral("memberId"), memberID);
    params.insert(QStringLiteral("conversationId"), conversationID);
    params.insert(QStringLiteral("after"), after);
    return params;
}

QJsonObject readParams(const QString &memberID, const QString &conversationID, const TeamMessage &message) {
    QJsonObject report;
    report.insert(QStringLiteral("seq"), message.seq);
    report.insert(QStringLiteral("contentRevision"), message.contentRevision.value_or(1));
    QJsonObject params;
    params.insert(QStringLiteral("memberId"), memberID);
    params.insert(QStringLiteral("conversationId"), conversationID);
    params.insert(QStringLiteral("messages"), QJsonArray{report});
    return params;
}

} // namespace

TeamUnreadView::TeamUnreadView(TeamModel &team, QString memberID, QString conversationID,
                               TeamLinkActions links, QWidget *parent)
    : QDialog(parent)
    , m_team(team)
    , m_memberID(std::move(memberID))
    , m_conversationID(std::move(conversationID))
    , m_links(std::move(links)) {
    // Its replies may hold diagrams, drawn by the web engine: a window made ready for it is not rebuilt
    // (flickering, losing the keyboard) when the first one shows.
    prepareWindowForWebContent(this);
    ui::focusReturn(*this);
    setObjectName(QStringLiteral("unreadRepliesSheet"));
    setWindowTitle(QStringLiteral("Unread replies"));
    resize(720, 550);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Unread replies"), this);
    QFont titleFont = ui::font(ui::TextStyle::Title2, title->font());
    titleFont.setBold(true);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch(1);
    auto *done = new QPushButton(QStringLiteral("Done"), this);
    done->setAutoDefault(false);
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(done);
    column->addLayout(header);
    auto *explanation = new QLabel(QStringLiteral("Replies from this conversation, including older messages. "
                                                  "Questions and approvals stay pending until answered."),
                                   this);
    explanation->setWordWrap(true);
    explanation->setFont(ui::font(ui::TextStyle::Caption, explanation->font()));
    ui::makeSecondary(explanation);
    column->addWidget(explanation);

    auto *scroll = new QScrollArea(this);

    ui::leaveFocusToControls(*scroll);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inside = new QWidget(scroll);
    m_list = new QVBoxLayout(inside);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(18);
    auto *rows = new QWidget(inside);
    m_rowColumn = new QVBoxLayout(rows);
    m_rowColumn->setContentsMargins(0, 0, 0, 0);
    m_rowColumn->setSpacing(18);
    m_list->addWidget(rows);
    m_empty = new QLabel(QStringLiteral("No unread replies."), inside);
    ui::makeSecondary(m_empty);
    m_list->addWidget(m_empty);
    m_loadMore = new QPushButton(QStringLiteral("Load more"), inside);
    m_loadMore->setAutoDefault(false);
    connect(m_loadMore, &QPushButton::clicked, this, [this] {
        if (m_nextAfter && !m_busy)
            detach(load(*m_nextAfter), "loading unread replies");
    });
    m_list->addWidget(m_loadMore, 0, Qt::AlignLeft);
    m_list->addStretch(1);
    scroll->setWidget(inside);
    column->addWidget(scroll, 1);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(60, 8);
    column->addWidget(m_progress);
    m_errorLabel = new ui::AnnouncedLabel(this);
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    QPalette palette = m_errorLabel->palette();
    palette.setColor(QPalette::WindowText, ui::errorColor(this));
    m_errorLabel->setPalette(palette);
    column->addWidget(m_errorLabel);
    refreshState();
}

void TeamUnreadView::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!std::exchange(m_loadedOnce, true))
        detach(load(0), "loading unread replies");
}

bool TeamUnreadView::showsEmptyText() const {
    return m_messages.isEmpty() && !m_busy && !m_error;
}

QWidget *TeamUnreadView::row(int index) const {
    return index >= 0 && index < m_rows.size() ? m_rows[index].widget : nullptr;
}

QPushButton *TeamUnreadView::markButton(int index) const {
    return index >= 0 && index < m_rows.size() ? m_rows[index].mark : nullptr;
}

QCoro::Task<void> TeamUnreadView::load(qint64 after) {
    const QPointer<TeamUnreadView> self(this);
    m_busy = true;
    m_error.reset();
    refreshState();
    const std::shared_ptr<CoreCalling> client = m_team.sharedClient();
    std::optional<TeamUnreadPage> page;
    std::optional<QString> failure;
    try {
        QCoro::Task<QByteArray> call =
            client->call(QStringLiteral("team.unread"), unreadParams(m_memberID, m_conversationID, after));
        const QByteArray reply = co_await std::move(call);
        page = TeamUnreadPage::parse(reply);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self)
        co_return;
    if (page) {
        m_messages.append(page->messages);
        m_nextAfter = page->nextAfter;
        appendRows(page->messages);
    }
    m_error = failure;
    m_busy = false;
    refreshState();
}

QCoro::Task<void> TeamUnreadView::mark(TeamMessage message) {
    const QPointer<TeamUnreadView> self(this);
    const QPointer<TeamModel> team(&m_team);
    m_error.reset();
    refreshState();
    QCoro::Task<std::optional<QString>> call =
        callForFailure(m_team.sharedClient(), QStringLiteral("team.read"),
                       readParams(m_memberID, m_conversationID, message));
    const std::optional<QString> failure = co_await std::move(call);
    if (!self)
        co_return;
    if (failure) {
        m_error = failure;
        refreshState();
        co_return;
    }
    removeRows(message.seq);
    refreshState();
    if (team) {
        QCoro::Task<void> refresh = team->refresh();
        co_await std::move(refresh);
    }
}

void TeamUnreadView::appendRows(const QList<TeamMessage> &messages) {
    QWidget *parent = m_rowColumn->parentWidget();
    for (const TeamMessage &message : messages) {
        auto *widget = new QWidget(parent);
        auto *item = new QVBoxLayout(widget);
        item->setContentsMargins(0, 0, 0, 0);
        item->setSpacing(8);
        item->addWidget(new TeamMarkdownView(message.text, m_links, widget));
        auto *button = new QPushButton(QStringLiteral("Mark reply read"), widget);
        button->setAutoDefault(false);
        button->setFont(ui::font(ui::TextStyle::Caption, button->font()));
        connect(button, &QPushButton::clicked, this,
                [this, message] { detach(mark(message), "marking a reply read"); });
        item->addWidget(button, 0, Qt::AlignLeft);
        item->addSpacing(10);
        auto *line = new QFrame(widget);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        item->addWidget(line);
        m_rowColumn->addWidget(widget);
        m_rows.append(Row{widget, button});
    }
}

void TeamUnreadView::removeRows(qint64 seq) {
    for (qsizetype i = m_messages.size() - 1; i >= 0; --i) {
        if (m_messages[i].seq != seq)
            continue;
        m_messages.removeAt(i);
        // Deleted later: the click that started the mark may still be on this row's button's stack.
        QWidget *widget = m_rows.takeAt(i).widget;
        widget->hide();
        widget->deleteLater();
    }
}

void TeamUnreadView::refreshState() {
    // "No unread replies." only for a load that succeeded and found none.
    m_empty->setVisible(showsEmptyText());
    m_rowColumn->parentWidget()->setVisible(!m_rows.isEmpty());
    m_loadMore->setVisible(m_nextAfter.has_value());
    ui::setBusy(*m_loadMore, m_busy, QStringLiteral("Loading more replies\u2026"));
    m_progress->setVisible(m_busy);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
}

} // namespace kelm
