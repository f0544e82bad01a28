#include "collections/new_entry_sheet.h"

#include "app/app_model.h"
#include "app/inline_error.h"
#include "app/ui_style.h"
#include "core/core_calling.h"
#include "core/core_error.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelm {

NewEntrySheet::NewEntrySheet(AppModel &model, Collection collection, NewEntryRequest request, QWidget *parent)
    : QDialog(parent)
    , m_model(&model)
    , m_collection(std::move(collection))
    , m_request(std::move(request))
    , m_title(new QLineEdit(this))
    , m_notes(new QPlainTextEdit(this))
    , m_errorView(new InlineError(this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
    , m_add(new QPushButton(QStringLiteral("Add entry"), this)) {
    setWindowTitle(m_request.parent ? QStringLiteral("New child entry") : QStringLiteral("New entry"));
    setFixedWidth(550);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(16);

    auto *title = new QLabel(windowTitle(), this);
    QFont titleFont = ui::font(ui::TextStyle::Title2, title->font());
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);

    if (m_request.parent) {
        auto *inside = new QLabel(QStringLiteral("Inside ") + m_request.parent->title, this);
        inside->setTextFormat(Qt::PlainText);
        inside->setWordWrap(true);
        inside->setObjectName(QStringLiteral("parentLine"));
        ui::makeSecondary(inside);
        layout->addWidget(inside);
    }

    m_title->setPlaceholderText(QStringLiteral("Title"));
    m_title->setAccessibleName(QStringLiteral("Title"));
    layout->addWidget(m_title);

    auto *notesLabel = new QLabel(QStringLiteral("Notes"), this);
    notesLabel->setFont(ui::font(ui::TextStyle::Headline, notesLabel->font()));
    layout->addWidget(notesLabel);

    m_notes->setFixedHeight(220);
    m_notes->setAccessibleName(QStringLiteral("Entry notes"));
    m_notes->setTabChangesFocus(true);
    layout->addWidget(m_notes);

    auto *caption =
        new QLabel(QStringLiteral("Paste a transcript, describe the idea, or leave this for later."), this);
    caption->setWordWrap(true);
    caption->setFont(ui::font(ui::TextStyle::Caption, caption->font()));
    ui::makeSecondary(caption);
    layout->addWidget(caption);

    layout->addWidget(m_errorView);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_add);
    layout->addLayout(buttons);

    m_cancel->setAutoDefault(false);
    m_add->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_add, &QPushButton::clicked, this, &NewEntrySheet::add);
    connect(m_title, &QLineEdit::textChanged, this, &NewEntrySheet::updateAdd);
    updateAdd();
}

void NewEntrySheet::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    m_title->setFocus(Qt::OtherFocusReason);
}

void NewEntrySheet::updateAdd() {
    m_add->setEnabled(!m_title->text().trimmed().isEmpty() && !m_saving);
}

void NewEntrySheet::setSaving(bool saving) {
    m_saving = saving;
    updateAdd();
}

void NewEntrySheet::setError(std::optional<QString> error) {
    m_error = std::move(error);
    m_errorView->setText(m_error);
    adjustSize();
}

void NewEntrySheet::add() {
    if (!m_add->isEnabled() || !m_model)
        return;
    setSaving(true);
    run(m_title->text(), m_notes->toPlainText());
}

QCoro::Task<void> NewEntrySheet::run(QString title, QString notes) {
    const QPointer<NewEntrySheet> self(this);
    const QPointer<AppModel> model = m_model;
    const QJsonObject params{
        {QStringLiteral("collectionId"), m_collection.id},
        {QStringLiteral("parentId"),
         m_request.parent ? QJsonValue(m_request.parent->id) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("placement"), m_request.placement},
        {QStringLiteral("title"), title},
        {QStringLiteral("notes"), notes},
    };
    QByteArray reply;
    try {
        reply = co_await model->client().call(QStringLiteral("entry.create"), params);
    } catch (const std::exception &error) {
        if (self) {
            const auto *coreError = dynamic_cast<const CoreError *>(&error);
            self->setError(coreError ? coreError->message() : QString::fromUtf8(error.what()));
            self->setSaving(false);
        }
        co_return;
    }
    if (!model)
        co_return;
    const QJsonObject result = QJsonDocument::fromJson(reply).object();
    co_await model->refresh();
    if (!model)
        co_return;
    const QJsonValue id = result.value(QStringLiteral("id"));
    model->setSelectedEntryID(id.isString() ? std::optional<QString>(id.toString()) : std::nullopt);
    if (self) {
        self->setSaving(false);
        self->accept();
    }
}

} // namespace kelm
