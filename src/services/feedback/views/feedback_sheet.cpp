/*
 * Draws the feedback form over a model that owns the entered values, and swaps it for a thank-you
 * page once the model reports a submission. Edits go from the widgets into the model's setters,
 * and changed() brings sync(), which writes the model's state back into the widgets. A timer runs
 * the smaller syncButtons() once a second, because the wait named on the send button falls with
 * the clock. The model is held weakly, so the handlers test for it before use. While a send runs,
 * closing and discarding are refused.
 */
#include "services/feedback/views/feedback_sheet.h"

#include "model/text_parts.h"
#include "platform/detached_task.h"
#include "services/feedback/feedback_model.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/text/ui_style.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace kelm {

namespace {

constexpr int kWidth = 560;

QFont titleFont(const QFont &base) {
    QFont font = ui::font(ui::TextStyle::Title2, base);
    font.setBold(true);
    return font;
}

void colour(QLabel *label, const QColor &color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

const QColor kRed(0xD7, 0x30, 0x2A);

// The layout moves the text label into the new row, so the caller may create it without a parent.
// The icon is as high as one line of the label's font, so that font has to be set before the call.
QWidget *symbolRow(const QIcon &icon, QLabel *text, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *symbol = new QLabel(row);
    const int size = QFontMetrics(text->font()).height();
    symbol->setPixmap(icon.pixmap(size, size));
    layout->addWidget(symbol);
    layout->addWidget(text, 1);
    return row;
}

} // namespace

// Both pages are built before changed() is connected and sync() runs, because sync() touches
// widgets of either page without testing for null.
FeedbackSheet::FeedbackSheet(FeedbackModel &model, QWidget *parent)
    : QDialog(parent)
    , m_model(&model) {
    ui::focusReturn(*this);
    setWindowTitle(QStringLiteral("Send feedback"));
    SheetDrafts::declare(*this, DraftTarget::fresh(QStringLiteral("feedback"), QString()));
    setFixedWidth(kWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    // The dialog follows its content: it grows and shrinks as the security note or the status line
    // comes and goes, or as the pages change places.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_form = buildForm();
    m_submitted = buildSubmitted();
    layout->addWidget(m_form);
    layout->addWidget(m_submitted);

    // Time passing changes no member of the model, so the countdown needs its own beat. A full
    // sync() is not needed for it, since only the buttons depend on the clock.
    m_tick = new QTimer(this);
    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, &FeedbackSheet::syncButtons);
    m_tick->start();
    connect(&model, &FeedbackModel::changed, this, &FeedbackSheet::sync);
    // The model outlives the sheet and may already hold a draft, which has to show from the start.
    sync();
}

QWidget *FeedbackSheet::buildForm() {
    auto *form = new QWidget(this);
    // What the dialog's two margins of 24 leave: 560 - 48 = 512. The submitted page uses the same
    // width, so the dialog stays as wide when they swap.
    form->setFixedWidth(kWidth - 48);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const FeedbackApp &app = m_model->app();

    auto *title = new QLabel(QStringLiteral("Send feedback"), form);
    title->setFont(titleFont(font()));
    column->addWidget(title);
    m_subtitle = new QLabel(QStringLiteral("What could work better in ") + app.name + QLatin1Char('?'), form);
    ui::makeSecondary(m_subtitle);
    column->addWidget(m_subtitle);

    auto *categoryRow = new QHBoxLayout;
    auto *categoryLabel = new QLabel(QStringLiteral("Category"), form);
    m_category = new QComboBox(form);
    m_category->setObjectName(QStringLiteral("feedbackCategory"));
    // The category travels as an int in the item data. The handler below and findData() in sync()
    // rely on that same type, so the order of the items is free.
    for (FeedbackCategory category : feedback::allCategories())
        m_category->addItem(feedback::title(category), int(category));
    categoryLabel->setBuddy(m_category);
    categoryRow->addWidget(categoryLabel);
    categoryRow->addWidget(m_category);
    categoryRow->addStretch(1);
    column->addLayout(categoryRow);
    // activated comes only from a person's choice, so sync() can set the index without writing
    // back to the model.
    connect(m_category, &QComboBox::activated, this, [this](int index) {
        if (m_model)
            m_model->setCategory(FeedbackCategory(m_category->itemData(index).toInt()));
    });

    auto *securityText =
        new QLabel(QStringLiteral("Security reports are sent privately to the Corvanta team."));
    securityText->setFont(ui::font(ui::TextStyle::Callout, font()));
    // The style's warning icon stands in when the icon theme has no such icon.
    m_securityNote = symbolRow(QIcon::fromTheme(QStringLiteral("changes-prevent"),
                                                style()->standardIcon(QStyle::SP_MessageBoxWarning)),
                               securityText, form);
    m_securityNote->setObjectName(QStringLiteral("securityNote"));
    column->addWidget(m_securityNote);

    auto *messageBlock = new QVBoxLayout;
    messageBlock->setSpacing(6);
    messageBlock->addWidget(new QLabel(QStringLiteral("Message"), form));
    m_message = new QPlainTextEdit(form);
    m_message->setObjectName(QStringLiteral("feedbackMessage"));
    m_message->setAccessibleName(QStringLiteral("Feedback message"));
    m_message->setFixedHeight(170);
    // Tab moves on to the next field instead of being typed into the message.
    m_message->setTabChangesFocus(true);
    m_message->document()->setDocumentMargin(6);
    messageBlock->addWidget(m_message);
    // This fires for setPlainText() in sync() as well as for typing. The comparison in sync() is
    // what keeps the two from calling each other without end.
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] {
        if (m_model)
            m_model->setMessage(m_message->toPlainText());
    });
    m_counter = new QLabel(form);
    m_counter->setObjectName(QStringLiteral("feedbackCounter"));
    m_counter->setFont(ui::font(ui::TextStyle::Caption, font()));
    m_counter->setAlignment(Qt::AlignRight);
    messageBlock->addWidget(m_counter);
    column->addLayout(messageBlock);

    auto *replyBlock = new QVBoxLayout;
    replyBlock->setSpacing(6);
    replyBlock->addWidget(new QLabel(QStringLiteral("Email for a reply (optional)"), form));
    m_email = new QLineEdit(form);
    m_email->setObjectName(QStringLiteral("feedbackEmail"));
    m_email->setPlaceholderText(QStringLiteral("you@example.com"));
    m_email->setAccessibleName(QStringLiteral("Email for a reply (optional)"));
    replyBlock->addWidget(m_email);
    // textEdited, unlike textChanged, stays silent when sync() sets the text, so only typing
    // reaches the model.
    connect(m_email, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_model)
            m_model->setReplyEmail(text);
    });
    column->addLayout(replyBlock);

    // Tells the owner what goes along with the message. A field added to FeedbackSubmission may
    // need a mention here.
    m_disclosure =
        new QLabel(QStringLiteral("Includes ") + app.name + QLatin1Char(' ') +
                       withNote(app.version, app.build) + QStringLiteral(" and Linux ") + app.osVersion +
                       QStringLiteral(". No logs or files are attached. Your message and optional "
                                      "email are sent to the Corvanta team."),
                   form);
    m_disclosure->setWordWrap(true);
    m_disclosure->setFont(ui::font(ui::TextStyle::Caption, font()));
    ui::makeSecondary(m_disclosure);
    column->addWidget(m_disclosure);

    m_status = new ui::AnnouncedLabel(form);
    m_status->setObjectName(QStringLiteral("feedbackStatus"));
    m_status->setWordWrap(true);
    // Without this, QLabel would guess the format, and a text with angle brackets could be drawn
    // as markup.
    m_status->setTextFormat(Qt::PlainText);
    column->addWidget(m_status);

    auto *buttons = new QHBoxLayout;
    m_copy = new QPushButton(QStringLiteral("Copy message"), form);
    m_discard = new QPushButton(QStringLiteral("Discard\u2026"), form);
    m_close = new QPushButton(QStringLiteral("Close"), form);
    m_send = new QPushButton(QStringLiteral("Send feedback"), form);
    m_send->setObjectName(QStringLiteral("feedbackSend"));
    ui::bindReturn(*this, *m_email, *m_send);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_discard);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    m_progress = new QProgressBar(form);
    m_progress->setObjectName(QStringLiteral("feedbackProgress"));
    // An empty range makes the bar a moving busy sign, as the model reports no measure of
    // progress.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(48);
    m_progress->hide();
    buttons->addWidget(m_progress);
    buttons->addWidget(m_send);
    column->addLayout(buttons);
    connect(m_copy, &QPushButton::clicked, this, &FeedbackSheet::copyMessage);
    connect(m_discard, &QPushButton::clicked, this, &FeedbackSheet::confirmDiscard);
    // Close takes the same path as Escape, through the override that refuses while a send runs.
    connect(m_close, &QPushButton::clicked, this, &FeedbackSheet::reject);
    connect(m_send, &QPushButton::clicked, this, &FeedbackSheet::send);
    return form;
}

// This page exists from the start and is only shown or hidden by sync(), so a later submission
// needs no rebuilding.
QWidget *FeedbackSheet::buildSubmitted() {
    auto *done = new QWidget(this);
    done->setFixedWidth(kWidth - 48);
    auto *column = new QVBoxLayout(done);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *headline = new QLabel(QStringLiteral("Feedback submitted"), done);
    headline->setFont(titleFont(font()));
    colour(headline, QColor(0x2E, 0x9D, 0x4A));
    column->addWidget(symbolRow(QIcon::fromTheme(QStringLiteral("emblem-ok-symbolic"),
                                                 style()->standardIcon(QStyle::SP_DialogApplyButton)),
                                headline, done));
    m_thanks = new QLabel(
        QStringLiteral("Thanks for helping us improve ") + m_model->app().name + QLatin1Char('.'), done);
    column->addWidget(m_thanks);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    m_done = new QPushButton(QStringLiteral("Done"), done);
    m_done->setObjectName(QStringLiteral("feedbackDone"));
    row->addWidget(m_done);
    column->addLayout(row);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    return done;
}

// The limit is spelled out in the text, so it has to change together with
// FeedbackModel::maxMessageLength.
QString FeedbackSheet::counterText(qsizetype length) {
    return QString::number(length) + QStringLiteral(" / 4,000");
}

// With 12 seconds left this gives "Wait 12s". The model rounds up, so a last fraction of a second
// still reads "Wait 1s", and the ordinary title returns at 0.
QString FeedbackSheet::sendTitle(qint64 remainingSeconds) {
    if (remainingSeconds >= 1)
        return QStringLiteral("Wait ") + QString::number(remainingSeconds) + QLatin1Char('s');
    return QStringLiteral("Send feedback");
}

// Brings the widgets in line with the model. It runs after each change, even one that came from
// typing here, so it must leave alone whatever already matches.
void FeedbackSheet::sync() {
    if (!m_model)
        return;
    const FeedbackModel &model = *m_model;
    const bool submitted = model.didSubmit();
    m_form->setVisible(!submitted);
    m_submitted->setVisible(submitted);

    const int index = m_category->findData(int(model.category()));
    if (m_category->currentIndex() != index)
        m_category->setCurrentIndex(index);
    m_securityNote->setVisible(model.category() == FeedbackCategory::Security);
    // Setting an equal text would throw the cursor to the start and drop the undo history at each
    // keystroke.
    if (m_message->toPlainText() != model.message())
        m_message->setPlainText(model.message());
    // Compared first for the same reason: setText() moves the cursor to the end, which would
    // disturb an edit in the middle of the address.
    if (m_email->text() != model.replyEmail())
        m_email->setText(model.replyEmail());

    const qsizetype length = model.messageLength();
    m_counter->setText(counterText(length));
    // The limit itself is still allowed: 4000 stays in the secondary colour and 4001 turns red.
    colour(m_counter, length > FeedbackModel::maxMessageLength ? kRed : ui::secondaryTextColor(this));

    // An error takes precedence over a validation prompt. The prompt waits until the message has
    // some text, so an untouched form does not open with a complaint. With neither, the line is
    // hidden and gives up its space.
    if (const std::optional<QString> error = model.errorMessage()) {
        m_status->setText(*error);
        m_status->setFont(ui::font(ui::TextStyle::Callout, font()));
        colour(m_status, kRed);
        // An error can be selected, so the owner can copy it; a prompt cannot. The label is
        // shared, so each branch sets font, colour and flags anew.
        m_status->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_status->show();
    } else if (const std::optional<QString> prompt = model.validationMessage();
               !model.message().isEmpty() && prompt) {
        m_status->setText(*prompt);
        m_status->setFont(ui::font(ui::TextStyle::Caption, font()));
        colour(m_status, ui::secondaryTextColor(this));
        m_status->setTextInteractionFlags(Qt::NoTextInteraction);
        m_status->show();
    } else {
        m_status->clear();
        m_status->hide();
    }

    // Refuses edits while the feedback is sent, so what it sends is what the sheet shows, and keeps the
    // keyboard.
    ui::setBusy(*this, model.isSending(), QStringLiteral("Sending feedback\u2026"));
    syncButtons();
}

// Runs on each tick as well as from sync(), so it should stay cheap and must not touch the text
// fields.
void FeedbackSheet::syncButtons() {
    if (!m_model)
        return;
    const FeedbackModel &model = *m_model;
    // Blanks count as a message here: even text that fails validation can be copied or discarded.
    const bool hasMessage = !model.message().isEmpty();
    m_copy->setVisible(hasMessage);
    m_discard->setVisible(hasMessage);
    m_progress->setVisible(model.isSending());
    m_send->setText(model.isSending() ? QStringLiteral("Sending\u2026")
                                      : sendTitle(model.remainingSeconds()));
    // The button stays enabled during a send, since a disabled widget would lose the keyboard
    // focus. Pressing it then is left to the test in send().
    m_send->setEnabled(model.isSending() || model.canSubmit());
}

// Tests canSubmit() again, because the button's state may be up to a second old and the button is
// also enabled during a send.
void FeedbackSheet::send() {
    if (!m_model || !m_model->canSubmit())
        return;
    // Not cancellable: the model holds the outcome whether or not the sheet is still open.
    detach(m_model->submit(), "sending feedback");
}

void FeedbackSheet::copyMessage() {
    if (!m_model)
        return;
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_model->message());
}

// Asks before clearing. A second request does nothing while the first box is open, and a running
// send has to finish first.
void FeedbackSheet::confirmDiscard() {
    if (!m_model || m_model->isSending() || m_confirm)
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Discard this feedback?"),
                                QStringLiteral("Discard this feedback?"), QMessageBox::Cancel, this);
    box->setObjectName(QStringLiteral("discardConfirmation"));
    box->setInformativeText(QStringLiteral("Your message and email address will be cleared."));
    QPushButton *discard = box->addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("confirmDiscard"));
    // Return on the freshly opened box cancels, so a stray key does not clear the draft.
    box->setDefaultButton(QMessageBox::Cancel);
    ui::focusReturn(*box);
    // Closing deletes the box, which sets the weak m_confirm back to null. That ends
    // confirmingDiscard() and lets the question be asked again.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    connect(discard, &QPushButton::clicked, this, [this] {
        if (!m_model)
            return;
        // The form is emptied before the sheet closes; closing alone would leave the draft in the
        // model for the next time.
        m_model->discard();
        accept();
    });
    m_confirm = box;
    // open() returns at once, so the answer arrives through the click handler above and not as a
    // result here.
    box->open();
}

// Both the sheet's busy state and the model are asked, and either one is enough to keep the sheet
// open. Nothing is cleared on this path, so the draft stays in the model.
void FeedbackSheet::reject() {
    if (ui::refuseWhileBusy(*this) || (m_model && m_model->isSending()))
        return;
    QDialog::reject();
}

// The cursor goes to the message on each show, so the owner can type at once without passing the
// category.
void FeedbackSheet::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    m_message->setFocus(Qt::OtherFocusReason);
}

// Covers the window's own close button. Ignoring the event keeps the sheet up until the send has
// ended.
void FeedbackSheet::closeEvent(QCloseEvent *event) {
    if (m_model && m_model->isSending()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace kelm
