/*
 * Draws the lasting records of a question card from its stored questions. The answered view lists
 * the questions with their answers, and puts the choices that were offered behind a disclosure.
 * The withdrawal view lists the questions, then who withdrew them and why. Both build their labels
 * once in the constructor and have no way to update, so a changed record needs a new view.
 */
#include "team/conversation/team_question_record_views.h"

#include "model/text_parts.h"
#include "team/conversation/team_disclosure.h"
#include "team/conversation/team_symbol.h"
#include "ui/text/ui_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kelm {

namespace {

// The mask has eight dots whatever the answer's length, so it does not give the length away.
const QString secretMask = QString(8, QChar(0x2022));

// The caller must add the returned line to a layout; it is owned by the parent. The icon and the
// text get the same colour.
QWidget *iconLine(const QString &symbol, const QString &text, const QFont &font, QWidget *parent,
                  const QColor &colour) {
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *icon = new QLabel(line);
    icon->setPixmap(teamSymbol(symbol, colour).pixmap(14, 14));
    row->addWidget(icon);
    QLabel *label = ui::plainLabel(text, line, false);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    row->addWidget(label, 1);
    return line;
}

// The answer box: accent colour, faint, rounded.
class AnswerBox : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // The fill has to be painted before the text, or it would lie over it. The painter is ended
    // first because QLabel opens its own painter on the same widget, and only one may be active at
    // a time.
    void paintEvent(QPaintEvent *event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlphaF(0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

// Answers that were never stored and a question id without an entry both give an empty string. For
// a secret question an empty answer stays empty and anything else becomes the mask: "abc" reads as
// eight dots.
QString TeamAnsweredQuestionView::shownAnswer(const TeamStoredQuestions &saved,
                                              const TeamQuestion &question) {
    const QString answer = saved.answers ? saved.answers->value(question.id) : QString();
    if (question.secret())
        return answer.isEmpty() ? QString() : secretMask;
    return answer;
}

TeamAnsweredQuestionView::TeamAnsweredQuestionView(const TeamStoredQuestions &saved, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("answeredQuestion"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    QFont caption = ui::font(ui::TextStyle::Caption, font());
    caption.setWeight(QFont::Medium);
    column->addWidget(iconLine(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Answer sent"),
                               caption, this, ui::secondaryTextColor(this)));
    // A question without an answer still gets its answer box, which is then empty.
    for (const TeamQuestion &question : saved.questions) {
        auto *item = new QVBoxLayout;
        item->setSpacing(6);
        QLabel *text = ui::plainLabel(question.question, this, false);
        QFont callout = ui::font(ui::TextStyle::Callout, font());
        callout.setWeight(QFont::Medium);
        text->setFont(callout);
        item->addWidget(text);
        // The label receives the masked text, not the stored answer, so selecting and copying a
        // secret answer yields only dots.
        auto *answer = new AnswerBox(shownAnswer(saved, question), this);
        // QLabel would otherwise guess the format and could render an answer containing tags such
        // as "<b>" as rich text.
        answer->setTextFormat(Qt::PlainText);
        answer->setWordWrap(true);
        // Keeps the words clear of the rounded fill that AnswerBox paints out to its edges.
        answer->setMargin(10);
        answer->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        answer->setObjectName(QStringLiteral("answer"));
        item->addWidget(answer);
        // Questions answered in free text have no options, or an empty list, and get no "View
        // options" line.
        if (question.options && !question.options->isEmpty()) {
            auto *options = new TeamDisclosure(this);
            QLabel *title = ui::plainLabel(QStringLiteral("View options"), options, false);
            title->setFont(ui::font(ui::TextStyle::Caption, font()));
            ui::makeSecondary(title);
            options->labelLine()->addWidget(title, 1);
            // The function below can run after the constructor has returned, when the referenced
            // record may be gone, so it captures its own copy of the list.
            const QList<TeamQuestionOption> list = *question.options;
            options->setContent(
                [list](QWidget *parent) {
                    auto *box = new QWidget(parent);
                    auto *lines = new QVBoxLayout(box);
                    lines->setContentsMargins(0, 0, 0, 0);
                    for (const TeamQuestionOption &option : list) {
                        QLabel *label = ui::plainLabel(option.label, box, false);
                        label->setFont(ui::font(ui::TextStyle::Caption, label->font()));
                        ui::makeSecondary(label);
                        lines->addWidget(label);
                    }
                    return box;
                },
                4);
            item->addWidget(options);
        }
        column->addLayout(item);
    }
}

// The card is tinted more faintly than the answer boxes on it, 0.035 against 0.08, so that the
// boxes stand out.
void TeamAnsweredQuestionView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Text);
    fill.setAlphaF(0.035);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

TeamQuestionWithdrawalView::TeamQuestionWithdrawalView(const TeamStoredQuestions &saved, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("questionWithdrawal"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    // Must come before the withdrawal is read further down. The explicit hide() also keeps the
    // empty view hidden when its parent is shown, so it takes no room in the layout.
    if (!saved.withdrawal) {
        hide();
        return;
    }
    const QColor secondary = ui::secondaryTextColor(this);
    for (const TeamQuestion &question : saved.questions) {
        QLabel *text = ui::plainLabel(question.question, this, true);
        text->setFont(ui::font(ui::TextStyle::Callout, font()));
        ui::makeSecondary(text);
        column->addWidget(text);
    }
    // The questions come first in callout size; who withdrew them and the reason follow in the
    // smaller caption size.
    QFont caption = ui::font(ui::TextStyle::Caption, font());
    caption.setWeight(QFont::Medium);
    column->addWidget(
        iconLine(QStringLiteral("minus.circle"),
                 joinedParts({QStringLiteral("No longer needed"), saved.withdrawal->actorLabel()}), caption,
                 this, secondary));
    QLabel *reason = ui::plainLabel(saved.withdrawal->reason, this, true);
    reason->setFont(ui::font(ui::TextStyle::Caption, font()));
    ui::makeSecondary(reason);
    column->addWidget(reason);
}

} // namespace kelm
