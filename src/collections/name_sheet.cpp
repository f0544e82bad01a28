#include "collections/name_sheet.h"

#include "app/app_model.h"
#include "app/inline_error.h"
#include "app/navigation.h"
#include "app/ui_style.h"
#include "core/core_calling.h"
#include "core/core_error.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>

namespace kelm {

NameSheet::NameSheet(AppModel &model, Kind kind, QWidget *parent)
    : QDialog(parent)
    , m_model(&model)
    , m_kind(kind)
    , m_name(new QLineEdit(this))
    , m_errorView(new InlineError(this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
    , m_create(new QPushButton(QStringLiteral("Create"), this)) {
    const bool project = kind == Kind::Project;
    setWindowTitle(project ? QStringLiteral("New project") : QStringLiteral("New collection"));
    setFixedWidth(460);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(20);

    auto *title = new QLabel(windowTitle(), this);
    QFont titleFont = ui::font(ui::TextStyle::Title2, title->font());
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);

    auto *subtitle =
        new QLabel(project ? QStringLiteral("A home for your collections, roadmap, and ongoing work.")
                           : QStringLiteral("Give this collection its own outline and workflow."),
                   this);
    subtitle->setWordWrap(true);
    ui::makeSecondary(subtitle);
    layout->addWidget(subtitle);

    m_name->setPlaceholderText(project ? QStringLiteral("Project name") : QStringLiteral("Collection name"));
    m_name->setAccessibleName(m_name->placeholderText());
    layout->addWidget(m_name);

    if (project) {
        auto *caption = new QLabel(
            QStringLiteral("Starts with Features, Bugs, and Improvements. Calendar: Monday\u2013Friday, ") +
                currentTimeZone() + QLatin1Char('.'),
            this);
        caption->setWordWrap(true);
        caption->setFont(ui::font(ui::TextStyle::Caption, caption->font()));
        caption->setObjectName(QStringLiteral("calendarCaption"));
        ui::makeSecondary(caption);
        layout->addWidget(caption);
    }

    layout->addWidget(m_errorView);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_create);
    layout->addLayout(buttons);

    m_cancel->setAutoDefault(false);
    m_create->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_create, &QPushButton::clicked, this, &NameSheet::create);
    connect(m_name, &QLineEdit::textChanged, this, &NameSheet::updateCreate);
    updateCreate();
}

QString NameSheet::currentTimeZone() {
    const QByteArray id = QTimeZone::systemTimeZoneId();
    return id.isEmpty() ? QStringLiteral("UTC") : QString::fromUtf8(id);
}

void NameSheet::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    m_name->setFocus(Qt::OtherFocusReason);
}

void NameSheet::updateCreate() {
    m_create->setEnabled(!m_name->text().trimmed().isEmpty() && !m_saving);
}

void NameSheet::setSaving(bool saving) {
    m_saving = saving;
    updateCreate();
}

void NameSheet::setError(std::optional<QString> error) {
    m_error = std::move(error);
    m_errorView->setText(m_error);
    adjustSize();
}

void NameSheet::create() {
    if (!m_create->isEnabled() || !m_model)
        return;
    setSaving(true);
    run(m_name->text()); // the name goes out as typed; trimming only decides whether Create is enabled
}

QCoro::Task<void> NameSheet::run(QString name) {
    const QPointer<NameSheet> self(this);
    const QPointer<AppModel> model = m_model;
    const Kind kind = m_kind;

    QString method;
    QJsonObject params;
    if (kind == Kind::Project) {
        method = QStringLiteral("project.create");
        params = {{QStringLiteral("name"), name}, {QStringLiteral("timezone"), currentTimeZone()}};
    } else {
        const std::optional<Project> project = model->project();
        if (!project) {
            // Closing without a word would leave the owner wondering where the collection went.
            setError(QStringLiteral("Choose a project before creating a collection."));
            setSaving(false);
            co_return;
        }
        method = QStringLiteral("collection.create");
        params = {{QStringLiteral("projectId"), project->id}, {QStringLiteral("name"), name}};
    }

    QByteArray reply;
    try {
        reply = co_await model->client().call(method, params);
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
    if (id.isString()) {
        if (kind == Kind::Project)
            model->switchProject(id.toString());
        else
            model->setNavigation(navigation::collections(id.toString()));
    }
    if (self) {
        self->setSaving(false);
        self->accept();
    }
}

} // namespace kelm
