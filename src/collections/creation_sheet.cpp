/*
 * Runs the shared life of a creation sheet, from building its form to closing once the new thing
 * exists. A press of the confirm button goes through confirm, which marks the sheet as saving and
 * calls the subclass's submit; send then carries the request, the model refresh and the callback.
 * The saving flag guards against a second request and also decides when a late answer may still be
 * used. Guarded pointers to sheet and model are tested again after suspensions, because either can
 * be destroyed while the coroutine waits.
 */
#include "collections/creation_sheet.h"

#include "core/core_calling.h"
#include "core/core_error.h"
#include "core/core_no_answer.h"
#include "state/app_model.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
#include "ui/text/inline_error.h"
#include "ui/text/ui_style.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelm {

CreationSheet::CreationSheet(AppModel &model, QWidget *parent)
    : QDialog(parent)
    , m_model(&model) {
    ui::focusReturn(*this);
}

AppModel *CreationSheet::model() const {
    return m_model;
}

// Reads the window title once, so a subclass sets it before calling this; a later change does not
// reach the headline.
QVBoxLayout *CreationSheet::beginForm(int spacing) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(spacing);
    auto *title = new QLabel(windowTitle(), this);
    QFont titleFont = ui::font(ui::TextStyle::Title2, title->font());
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);
    return layout;
}

QLabel *CreationSheet::addCaption(QVBoxLayout *layout, const QString &text) {
    auto *caption = new QLabel(text, this);
    caption->setWordWrap(true);
    caption->setFont(ui::font(ui::TextStyle::Caption, caption->font()));
    ui::makeSecondary(caption);
    layout->addWidget(caption);
    return caption;
}

void CreationSheet::addActions(QVBoxLayout *layout, QLineEdit *required, const QString &confirmTitle) {
    m_required = required;
    m_errorView = new InlineError(this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_confirm = new QPushButton(confirmTitle, this);

    layout->addWidget(m_errorView);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);

    // Return confirms only from the field the sheet cannot do without.
    ui::bindReturn(*this, *required, *m_confirm);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &CreationSheet::confirm);
    connect(m_required, &QLineEdit::textChanged, this, &CreationSheet::updateConfirm);
    updateConfirm();
}

// Relies on addActions having run, because the required field is null until then.
void CreationSheet::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    m_required->setFocus(Qt::OtherFocusReason);
}

void CreationSheet::updateConfirm() {
    // The button stays enabled while saving, so it does not lose focus by being disabled; confirm
    // ignores presses during that time. A field of spaces alone counts as blank.
    m_confirm->setEnabled(m_saving || !m_required->text().trimmed().isEmpty());
}

void CreationSheet::setSaving(bool saving) {
    m_saving = saving;
    // The sheet waits for the core with the keyboard where it is.
    ui::setBusy(*this, saving, QStringLiteral("Creating\u2026"));
    updateConfirm();
}

void CreationSheet::setError(std::optional<QString> error) {
    m_error = std::move(error);
    m_errorView->setText(m_error);
    adjustSize();
}

void CreationSheet::confirm() {
    if (m_saving || !m_confirm->isEnabled() || !m_model)
        return;
    setSaving(true);
    submit();
}

// Parameters are taken by value because the coroutine's frame must own them across each
// suspension.
QCoro::Task<void> CreationSheet::send(QString method, QJsonObject params, Created created) {
    const QPointer<CreationSheet> self(this);
    const QPointer<AppModel> model = m_model;
    QByteArray reply;
    // Holds the exception past its handler, since C++ forbids co_await inside a catch block.
    std::optional<CoreNoAnswer> unanswered;
    bool failed = false;
    try {
        reply = co_await model->client().call(method, params);
    } catch (const std::exception &error) {
        failed = true;
        if (self) {
            const auto *coreError = dynamic_cast<const CoreError *>(&error);
            self->setError(coreError ? coreError->message() : QString::fromUtf8(error.what()));
            self->setSaving(false);
        }
        if (const auto *noAnswer = dynamic_cast<const CoreNoAnswer *>(&error); noAnswer && self)
            unanswered = *noAnswer;
    }
    if (unanswered) {
        // The core may still make it: then the sheet ends as if it had answered in time, unless the owner
        // pressed again meanwhile, whose request then answers for both.
        try {
            QCoro::Task<QByteArray> late = unanswered->lateAnswer();
            reply = co_await std::move(late);
        } catch (const std::exception &) {
            // A late failure changes nothing: the first error is still on the sheet.
            co_return;
        }
        if (!self || self->saving())
            co_return;
        self->setError(std::nullopt);
        self->setSaving(true);
    } else if (failed) {
        co_return;
    }
    if (!model)
        co_return;
    const QJsonObject result = QJsonDocument::fromJson(reply).object();
    co_await model->refresh();
    if (!model)
        co_return;
    // This runs even if the sheet was closed during the refresh, so the callback must not assume
    // that the sheet exists. A reply without an id yields an undefined value here.
    created(*model, result.value(QStringLiteral("id")));
    if (self) {
        self->setSaving(false);
        self->accept();
    }
}

} // namespace kelm
