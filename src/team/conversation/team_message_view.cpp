/*
 * Shows one transcript item and keeps it up to date. The constructor and setMessage() store the
 * message, presentation() picks its form, and rebuild() throws away the old m_body and lets the
 * matching branch fill a new one. paintEvent() then draws the background from the stored form and
 * message, so both must be current before a repaint. When only the text of a Markdown bubble has
 * changed, setMessage() leaves the widgets in place and passes the new text to m_markdown.
 */
#include "team/conversation/team_message_view.h"

#include "team/composer/team_image_attachments_view.h"
#include "team/conversation/team_disclosure.h"
#include "team/conversation/team_question_record_views.h"
#include "team/conversation/team_symbol.h"
#include "ui/markdown/team_markdown_view.h"
#include "ui/text/elided_label.h"
#include "ui/text/ui_style.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

namespace kelm {

namespace {

// The match is exact and case-sensitive. presentation(), setMessage() and the bubble header share
// this test, so they agree on which statuses count: "inProgress" or an empty status does not.
bool failedOrInterrupted(const QString &status) {
    return status == QLatin1String("failed") || status == QLatin1String("interrupted");
}

// Sets both text roles, because widgets differ in which one they draw with. The palette is copied,
// changed and set again, so its other colours stay as they were.
void colour(QWidget *widget, const QColor &colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

QLabel *icon(const QString &symbol, const QColor &tint, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setPixmap(teamSymbol(symbol, tint).pixmap(14, 14));
    return label;
}

// Only the first letter changes: "failed" becomes "Failed", while "inProgress" would become
// "InProgress".
QString capitalised(const QString &text) {
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

// A label cut at two lines: the full text stays in the tooltip.
QString twoLines(const QString &text, const QFontMetrics &metrics, int width) {
    // Without a usable width there is nothing to wrap against, so the text stays whole.
    if (width <= 0)
        return text;
    // The height of 10000 is just generous room: only the width limits the wrapping, and the
    // returned height tells how many lines the text took.
    const QRect bounds = metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text);
    if (bounds.height() <= 2 * metrics.lineSpacing())
        return text;
    QString shown = text;
    // Each pass drops an eighth of what is left and measures again with the ellipsis included: 400
    // characters become 350, then 307. This takes few passes for a long text but may cut somewhat
    // more than needed. Below eight characters the division gives 0, so the minimum of one keeps
    // the loop moving; it stops at a single character even if that does not fit.
    while (shown.size() > 1 &&
           metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, shown + QChar(0x2026)).height() >
               2 * metrics.lineSpacing())
        shown.chop(std::max<qsizetype>(1, shown.size() / 8));
    return shown + QChar(0x2026);
}

} // namespace

// A stored question that does not show as answered is not settled by the first test; it goes on to
// the later rules like any other message.
TeamMessageView::Presentation TeamMessageView::presentation(const TeamMessage &message) {
    const std::optional<TeamStoredQuestions> stored = message.storedQuestion();
    if (stored && stored->showsAnswered())
        return Presentation::AnsweredRecord;
    if (message.isMessage())
        return Presentation::Bubble;
    // A notice with any other status falls through to Activity, where its status is shown beside
    // the label.
    if (message.kind == QLatin1String("notice") && failedOrInterrupted(message.status))
        return Presentation::Notice;
    return Presentation::Activity;
}

// The label is tested by its beginning, so words after "Chief of Staff" make no difference. The
// label counts only for "userMessage"; the other kinds are Markdown whatever they are called.
bool TeamMessageView::rendersMarkdown(const TeamMessage &message) {
    return message.kind != QLatin1String("userMessage") ||
           message.label.startsWith(QStringLiteral("Chief of Staff"));
}

TeamMessageView::TeamMessageView(const TeamMessage &message, const QString &memberName, TeamLinkActions links,
                                 QWidget *parent)
    : QWidget(parent)
    , m_message(message)
    , m_memberName(memberName)
    , m_links(std::move(links))
    , m_layout(new QVBoxLayout(this)) {
    // Wrapped text gets taller as the view gets narrower, so the policy tells the parent layout to
    // ask for a height that fits the width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Comes last because it reads the message, name and links and adds the body to m_layout.
    rebuild();
}

void TeamMessageView::setMessage(const TeamMessage &message, const QString &memberName) {
    // The members take the new values here, before either path below, so message() is right after
    // both. The old message is kept only to find out what changed.
    const TeamMessage previous = std::exchange(m_message, message);
    const bool nameChanged = std::exchange(m_memberName, memberName) != memberName;
    // The common change while a reply streams in: only the text of a Markdown bubble grows, and at its
    // end the status moves on without showing in the header; rebuilding would work a long reply out anew.
    if (presentation(message) == Presentation::Bubble && m_presentation == Presentation::Bubble &&
        m_markdown && !nameChanged && rendersMarkdown(message) && rendersMarkdown(previous) &&
        previous.kind == message.kind && previous.label == message.label &&
        (previous.status == message.status ||
         (!failedOrInterrupted(previous.status) && !failedOrInterrupted(message.status))) &&
        previous.attachments == message.attachments && previous.questions == message.questions) {
        // Reached only if nothing else the bubble shows has changed. A move to or from "failed" or
        // "interrupted" does not get here, since the header has to gain, lose or reword its status
        // label.
        m_markdown->setSource(message.text);
        return;
    }
    // Has to be read before rebuild(), which deletes the disclosure. If the new message is no
    // longer an activity, m_disclosure is null afterwards and the open state is dropped.
    const bool wasOpen = m_disclosure && m_disclosure->expanded();
    rebuild();
    if (m_disclosure && wasOpen)
        m_disclosure->setExpanded(true);
}

// Deleting the body deletes its child widgets too, including those behind m_markdown and
// m_disclosure. Both pointers are therefore cleared at once, and only the builder that makes such
// a widget sets its pointer again. On the first call m_body is null and the delete does nothing.
void TeamMessageView::rebuild() {
    delete m_body;
    m_markdown = nullptr;
    m_disclosure = nullptr;
    m_presentation = presentation(m_message);
    m_body = new QWidget(this);
    m_layout->addWidget(m_body);
    switch (m_presentation) {
    case Presentation::AnsweredRecord: {
        auto *column = new QVBoxLayout(m_body);
        column->setContentsMargins(0, 0, 0, 0);
        // The optional can be dereferenced because presentation() returns AnsweredRecord only when
        // this same message has a stored question.
        column->addWidget(new TeamAnsweredQuestionView(*m_message.storedQuestion(), m_body));
        break;
    }
    case Presentation::Bubble:
        buildBubble();
        break;
    case Presentation::Notice:
        buildNotice();
        break;
    case Presentation::Activity:
        buildActivity();
        break;
    }
    // The new body may need another height, and paintEvent() chooses the background by the new
    // presentation, so both layout and painting are asked to catch up.
    updateGeometry();
    update();
}

void TeamMessageView::buildBubble() {
    const bool own = m_message.kind == QLatin1String("userMessage");
    auto *column = new QVBoxLayout(m_body);
    // The owner's bubble has a painted background and needs room inside its rounded edge. The
    // agent's words stand on no background and need only a small margin.
    const int padding = own ? 16 : 4;
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    // A name without a space ends in "…" within the bubble; the status beside it keeps its words.
    auto *sender = new ui::ElidedLabel(own ? m_message.label : m_memberName, m_body);
    sender->setObjectName(QStringLiteral("sender"));
    QFont caption = ui::font(ui::TextStyle::Caption, font());
    caption.setWeight(QFont::DemiBold);
    sender->setFont(caption);
    ui::makeSecondary(sender);
    header->addWidget(sender);
    if (failedOrInterrupted(m_message.status)) {
        QLabel *status = ui::plainLabel(capitalised(m_message.status), m_body, false);
        status->setObjectName(QStringLiteral("status"));
        status->setFont(ui::font(ui::TextStyle::Caption, font()));
        colour(status, ui::attentionColor());
        // With no wrapping and a fixed size, the status holds its width and the sender's name is
        // what gives way in a narrow header.
        status->setWordWrap(false);
        status->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        header->addWidget(status);
    }
    header->addStretch(1);
    // An owner's message without a label has no header line at all.
    if (!sender->text().isEmpty() || failedOrInterrupted(m_message.status))
        column->addLayout(header);
    else {
        // The sender belongs to m_body, not to the layout, so deleting the layout would leave it
        // visible at the body's corner. The header was never added to the column and has no owner,
        // so it is deleted by hand.
        sender->hide();
        delete header;
    }

    if (m_message.attachments && !m_message.attachments->isEmpty())
        column->addWidget(new TeamImageAttachmentsView(
            *m_message.attachments,
            own ? TeamImageAttachmentsView::Size::Small : TeamImageAttachmentsView::Size::Large, m_body));
    if (rendersMarkdown(m_message)) {
        // Set only for Markdown bubbles. A bubble with plain text leaves m_markdown null, which
        // makes setMessage() rebuild it on a change.
        m_markdown = new TeamMarkdownView(m_message.text, m_links, m_body);
        // Its text is read by what it is: the words are the text itself.
        m_markdown->setAccessibleName(own ? QStringLiteral("Your message")
                                      : m_memberName.isEmpty()
                                          ? QStringLiteral("Reply")
                                          : QStringLiteral("Reply from ") + m_memberName);
        column->addWidget(m_markdown);
    } else {
        // Typed text goes into a plain label, so characters such as "*" or "#" are not taken as
        // Markdown.
        QLabel *text = ui::plainLabel(m_message.text, m_body, true);
        text->setObjectName(QStringLiteral("plainText"));
        column->addWidget(text);
    }
    if (const std::optional<TeamStoredQuestions> withdrawn = m_message.withdrawnQuestion())
        column->addWidget(new TeamQuestionWithdrawalView(*withdrawn, m_body));
}

// Only failed or interrupted notices come here. The icon, label and text share the attention
// colour, and paintEvent() adds no background.
void TeamMessageView::buildNotice() {
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const QColor orange = ui::attentionColor();
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(icon(QStringLiteral("exclamationmark.circle"), orange, m_body));
    QLabel *label = ui::plainLabel(m_message.label, m_body, false);
    QFont callout = ui::font(ui::TextStyle::Callout, font());
    callout.setWeight(QFont::Medium);
    label->setFont(callout);
    colour(label, orange);
    title->addWidget(label, 1);
    column->addLayout(title);
    QLabel *text = ui::plainLabel(m_message.text, m_body, true);
    text->setFont(ui::font(ui::TextStyle::Callout, font()));
    colour(text, orange);
    column->addWidget(text);
}

// The label line is made at once, with an end part that depends on the status. The text under it
// comes from the function given to the disclosure.
void TeamMessageView::buildActivity() {
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(12, 12, 12, 12);
    m_disclosure = new TeamDisclosure(m_body);
    column->addWidget(m_disclosure);
    const QColor secondary = ui::secondaryTextColor(this);
    const QFont caption = ui::font(ui::TextStyle::Caption, font());
    QHBoxLayout *line = m_disclosure->labelLine();
    line->addWidget(icon(m_message.kind == QLatin1String("fileChange") ? QStringLiteral("doc.text")
                                                                       : QStringLiteral("terminal"),
                         secondary, m_disclosure),
                    0, Qt::AlignTop);
    // The cut is worked out once for a width of 600, not for the label's real width, and is not
    // repeated on resize. The metrics must come from the same caption font that is set on the
    // label below, or the two lines would be measured wrongly.
    QLabel *label =
        ui::plainLabel(twoLines(m_message.label, QFontMetrics(caption), 600), m_disclosure, false);
    label->setObjectName(QStringLiteral("activityLabel"));
    label->setToolTip(m_message.label);
    label->setFont(caption);
    ui::makeSecondary(label);
    line->addWidget(label, 1);
    const QString &status = m_message.status;
    if (status == QLatin1String("inProgress")) {
        auto *spinner = new QProgressBar(m_disclosure);
        // An equal minimum and maximum of 0 makes QProgressBar show a busy indicator instead of a
        // percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(36, 8);
        spinner->setAccessibleName(QStringLiteral("In progress"));
        line->addWidget(spinner);
    } else if (status == QLatin1String("failed")) {
        line->addWidget(icon(QStringLiteral("exclamationmark.circle"), ui::attentionColor(), m_disclosure));
        QLabel *text = ui::plainLabel(QStringLiteral("Failed"), m_disclosure, false);
        text->setFont(caption);
        colour(text, ui::attentionColor());
        line->addWidget(text);
    } else if (status == QLatin1String("interrupted")) {
        line->addWidget(icon(QStringLiteral("stop.circle"), secondary, m_disclosure));
        QLabel *text = ui::plainLabel(QStringLiteral("Interrupted"), m_disclosure, false);
        text->setFont(caption);
        ui::makeSecondary(text);
        line->addWidget(text);
    } else {
        // A status without a case of its own is shown word for word, fainter than the label.
        QLabel *text = ui::plainLabel(status, m_disclosure, false);
        text->setObjectName(QStringLiteral("rawStatus"));
        text->setFont(caption);
        QColor tertiary = secondary;
        tertiary.setAlphaF(0.6);
        colour(text, tertiary);
        line->addWidget(text);
    }
    // The function below captures this copy rather than the view, so it does not depend on
    // m_message at the time it runs.
    const TeamMessage message = m_message;
    m_disclosure->setContent([message](QWidget *parent) {
        auto *box = new QWidget(parent);
        auto *content = new QVBoxLayout(box);
        content->setContentsMargins(0, 0, 0, 0);
        // An activity without text shows its status, so the opened panel is not blank unless both
        // are empty.
        QLabel *text = ui::plainLabel(message.text.isEmpty() ? message.status : message.text, box, true);
        text->setObjectName(QStringLiteral("activityContent"));
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(ui::font(ui::TextStyle::Caption, box->font()).pointSizeF());
        text->setFont(mono);
        content->addWidget(text);
        if (const std::optional<TeamStoredQuestions> withdrawn = message.withdrawnQuestion())
            content->addWidget(new TeamQuestionWithdrawalView(*withdrawn, box));
        return box;
    });
}

// The fill is the palette's text colour made nearly transparent, so it tints a light theme darker
// and a dark theme lighter. Notices and agent bubbles get no fill, and an answered record paints
// its own.
void TeamMessageView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = palette().color(QPalette::Text);
    if (m_presentation == Presentation::Bubble && m_message.kind == QLatin1String("userMessage")) {
        fill.setAlphaF(0.07);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    } else if (m_presentation == Presentation::Activity) {
        fill.setAlphaF(0.04);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 9, 9);
    }
}

} // namespace kelm
