/*
 * Draws two signs of agent work. One folds a run of messages behind a summary line; it is thrown
 * away and built again when its messages change, with its open state carried across. The other is
 * a single line that a one-second timer redraws. The counts come from the stored message statuses,
 * and the elapsed time is worked out afresh from the start time and the clock rather than counted
 * up by ticks, so a late tick does no lasting harm.
 */
#include "team/conversation/team_activity_view.h"

#include "model/team_chat_row.h"
#include "team/conversation/team_disclosure.h"
#include "team/conversation/team_message_view.h"
#include "team/conversation/team_symbol.h"
#include "ui/text/ui_style.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace kelm {

namespace {

qsizetype countStatus(const QList<TeamMessage> &messages, QLatin1String status) {
    return std::count_if(messages.begin(), messages.end(),
                         [status](const TeamMessage &message) { return message.status == status; });
}

QLabel *captionLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    // Plain text, so that a "<" in the text is shown and not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ui::font(ui::TextStyle::Caption, parent->font()));
    ui::makeSecondary(label);
    return label;
}

QWidget *spinner(QWidget *parent, int width) {
    auto *bar = new QProgressBar(parent);
    // A range of 0 to 0 puts a progress bar into its busy state, which moves without a value. As
    // it shows no text, the accessible name is what tells a screen reader its purpose.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(width, 8);
    bar->setAccessibleName(QStringLiteral("In progress"));
    return bar;
}

} // namespace

TeamActivityView::TeamActivityView(QList<TeamMessage> messages, QString memberName,
                                   std::optional<qint64> durationSeconds, TeamLinkActions links,
                                   QWidget *parent)
    : QWidget(parent)
    , m_messages(std::move(messages))
    , m_memberName(std::move(memberName))
    , m_duration(durationSeconds)
    , m_links(std::move(links)) {
    setObjectName(QStringLiteral("activitySummary"));
    // The layout has to exist before rebuild(), which adds the group through layout().
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void TeamActivityView::setMessages(QList<TeamMessage> messages, QString memberName,
                                   std::optional<qint64> durationSeconds) {
    m_messages = std::move(messages);
    m_memberName = std::move(memberName);
    m_duration = durationSeconds;
    // Read before rebuild(), which deletes the group that holds the open state. The links are not
    // passed in here and stay those given at construction.
    const bool open = m_disclosure && m_disclosure->expanded();
    rebuild();
    if (open)
        m_disclosure->setExpanded(true);
}

QString TeamActivityView::summaryText() const {
    return teamActivitySummary(m_messages.size(), m_duration);
}

// Zero gives no text, which rebuild() takes as the sign to leave out both the label and its mark.
QString TeamActivityView::failedText() const {
    const qsizetype failed = countStatus(m_messages, QLatin1String("failed"));
    return failed ? QString::number(failed) + QStringLiteral(" failed") : QString();
}

QString TeamActivityView::interruptedText() const {
    const qsizetype interrupted = countStatus(m_messages, QLatin1String("interrupted"));
    return interrupted ? QString::number(interrupted) + QStringLiteral(" interrupted") : QString();
}

bool TeamActivityView::spinning() const {
    return countStatus(m_messages, QLatin1String("inProgress")) > 0;
}

void TeamActivityView::rebuild() {
    // The labels, icons and content are children of the group, so deleting it clears them too; the
    // first time the pointer is null and the delete does nothing. The delete is immediate, so
    // setMessages() must not be called straight from a slot of toggled(): the group would be gone
    // in the middle of its own emission.
    delete m_disclosure;
    m_disclosure = new TeamDisclosure(this);
    connect(m_disclosure, &TeamDisclosure::toggled, this, &TeamActivityView::toggled);
    layout()->addWidget(m_disclosure);
    QHBoxLayout *line = m_disclosure->labelLine();
    const QColor secondary = ui::secondaryTextColor(this);
    auto *icon = new QLabel(m_disclosure);
    icon->setPixmap(teamSymbol(QStringLiteral("terminal"), secondary).pixmap(14, 14));
    line->addWidget(icon);
    QLabel *summary = captionLabel(summaryText(), m_disclosure);
    summary->setObjectName(QStringLiteral("activityText"));
    line->addWidget(summary);
    if (spinning())
        line->addWidget(spinner(m_disclosure, 28));
    if (const QString failed = failedText(); !failed.isEmpty()) {
        QLabel *label = captionLabel(failed, m_disclosure);
        // Set after captionLabel(), so that the attention colour wins over the secondary one for
        // this label.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, ui::attentionColor());
        label->setPalette(palette);
        label->setToolTip(
            QStringLiteral("Past actions that failed. Expand Activity to inspect them; the agent "
                           "may have recovered afterward."));
        auto *mark = new QLabel(m_disclosure);
        mark->setPixmap(
            teamSymbol(QStringLiteral("exclamationmark.circle"), ui::attentionColor()).pixmap(14, 14));
        line->addWidget(label);
        line->addWidget(mark);
    }
    if (const QString interrupted = interruptedText(); !interrupted.isEmpty()) {
        QLabel *label = captionLabel(interrupted, m_disclosure);
        label->setToolTip(
            QStringLiteral("Past actions stopped before completion, including cancelled work."));
        auto *mark = new QLabel(m_disclosure);
        mark->setPixmap(teamSymbol(QStringLiteral("stop.circle"), secondary).pixmap(14, 14));
        line->addWidget(label);
        line->addWidget(mark);
    }
    line->addStretch(1);
    // The builder gets copies and no `this`, so it shows the messages this group was made for,
    // whenever it runs. The list shares its data until one side changes, which keeps the copy
    // cheap.
    const QList<TeamMessage> messages = m_messages;
    const QString memberName = m_memberName;
    const TeamLinkActions links = m_links;
    m_disclosure->setContent([messages, memberName, links](QWidget *parent) {
        auto *box = new QWidget(parent);
        auto *items = new QVBoxLayout(box);
        items->setContentsMargins(0, 0, 0, 0);
        items->setSpacing(8);
        for (const TeamMessage &message : messages)
            items->addWidget(new TeamMessageView(message, memberName, links, box));
        return box;
    });
}

TeamWorkingView::TeamWorkingView(std::optional<QString> startedAt, bool waiting, QWidget *parent)
    : QWidget(parent)
    , m_startedAt(std::move(startedAt))
    , m_waiting(waiting)
    , m_now([] { return QDateTime::currentDateTimeUtc(); }) {
    setObjectName(QStringLiteral("workingIndicator"));
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setPixmap(teamSymbol(QStringLiteral("bubble.left"), ui::attentionColor()).pixmap(14, 14));
    line->addWidget(m_icon);
    m_spinner = spinner(this, 36);
    line->addWidget(m_spinner);
    m_text = captionLabel(QString(), this);
    line->addWidget(m_text);
    line->addStretch(1);
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &TeamWorkingView::redraw);
    m_tick.start();
    // Draws the first text now, since the first tick is a second away.
    redraw();
}

void TeamWorkingView::setTurn(std::optional<QString> startedAt, bool waiting) {
    m_startedAt = std::move(startedAt);
    m_waiting = waiting;
    redraw();
}

// The function must not be empty: redraw() calls it while the agent is not waiting, and calling an
// empty std::function throws.
void TeamWorkingView::setClock(std::function<QDateTime()> now) {
    m_now = std::move(now);
    redraw();
}

QString TeamWorkingView::text() const {
    return m_text->text();
}

void TeamWorkingView::redraw() {
    // One of the two is shown at a time. The timer keeps running in both states.
    m_icon->setVisible(m_waiting);
    m_spinner->setVisible(!m_waiting);
    const QString text = m_waiting ? QStringLiteral("Needs your input")
                                   : QStringLiteral("Working") + teamWorkingElapsed(m_startedAt, m_now());
    m_text->setText(text);
    // Digits of one width: the line is as wide as its text with every digit the widest one, so it keeps its
    // width as the seconds tick and the layout beside it stays still.
    const QFontMetrics metrics(m_text->font());
    QChar widest = QLatin1Char('0');
    // Starts from 0 and moves on only for a wider digit, so 0 stays in a font whose digits are
    // equally wide.
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    }
    QString sample = text;
    // If 8 is the widest digit, "Working for 3m 12s" and "Working for 3m 13s" both become "Working
    // for 8m 88s" and get the same minimum width. A change in the number of digits still changes
    // it.
    for (QChar &c : sample) {
        if (c.isDigit())
            c = widest;
    }
    m_text->setMinimumWidth(metrics.horizontalAdvance(sample) + 1);
}

} // namespace kelm
