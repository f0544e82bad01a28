#include "projects/project_action_sheet.h"

#include "core/core_calling.h"
#include "core/core_error.h"
#include "model/decode_core_response.h"
#include "platform/detached_task.h"
#include "state/app_model.h"
#include "state/project_management.h"
#include "ui/focus/opening_focus.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/sheets/sheet_scroll_area.h"
#include "ui/sheets/sheet_size.h"
#include "ui/text/ui_style.h"
#include "ui/text/wrapping_label.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kelm {

namespace {

QJsonObject projectActionRenameParams(const Project &project, const QString &name) {
    return {{QStringLiteral("id"), project.id},
            {QStringLiteral("expectedRevision"), projectRevision(project)},
            {QStringLiteral("name"), name}};
}

QJsonObject projectActionPreviewParams(const QString &projectID) {
    return {{QStringLiteral("projectId"), projectID}};
}

} // namespace

ProjectActionSheet::ProjectActionSheet(AppModel &model, ProjectAction action, QWidget *parent)
    : QDialog(parent)
    , m_model(&model)
    , m_action(std::move(action)) {
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(520);
    ui::holdToSmallestWindow(*this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);
    // A name may run to thousands of characters: the title keeps to three lines, and what is said about the
    // project scrolls between it and the field, so the field and the buttons always show.
    auto *title = new ui::WrappingLabel(QString(), this);
    title->setFont(ui::font(ui::TextStyle::Title2, title->font()));
    title->setMaximumLines(3);
    m_title = title;
    layout->addWidget(m_title);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("Project name"));
    m_field->setAccessibleName(QStringLiteral("Project name"));
    if (!m_action.deleting) {
        setWindowTitle(QStringLiteral("Rename project"));
        SheetDrafts::declare(*this, DraftTarget::saved(QStringLiteral("project name"), project().id,
                                                       project().revision.value_or(0)));
        m_field->setText(project().name);
        layout->addWidget(m_field);
    } else {
        setWindowTitle(QStringLiteral("Delete project"));
        // The name typed here confirms the deletion: a confirmation a draft could fill would be none.
        SheetDrafts::keepsNothing(*this);
        SheetDrafts::neverKeep(*m_field);
        auto *body = new QWidget;
        auto *said = new QVBoxLayout(body);
        said->setContentsMargins(0, 0, 0, 0);
        said->setSpacing(18);
        said->addWidget(ui::plainLabel(
            QStringLiteral("This permanently deletes this project and its Kelm data. This cannot be undone."),
            body));
        // A busy bar draws no text: the words go beside it.
        m_checking = new QWidget(body);
        m_checking->setObjectName(QStringLiteral("checkingProject"));
        auto *checking = new QHBoxLayout(m_checking);
        checking->setContentsMargins(0, 0, 0, 0);
        QProgressBar *busy = ui::busyIndicator(m_checking);
        busy->setAccessibleName(QStringLiteral("Checking project…"));
        checking->addWidget(busy);
        checking->addWidget(
            ui::styledLabel(QStringLiteral("Checking project…"), ui::TextStyle::Callout, m_checking, true));
        checking->addStretch(1);
        said->addWidget(m_checking);
        m_tryAgain = new QPushButton(QStringLiteral("Try again"), body);
        m_tryAgain->setAutoDefault(false);
        connect(m_tryAgain, &QPushButton::clicked, this, &ProjectActionSheet::loadPreview);
        said->addWidget(m_tryAgain, 0, Qt::AlignLeft);
        m_previewBox = new QWidget(body);
        auto *box = new QVBoxLayout(m_previewBox);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(18);
        m_counts = ui::styledLabel(QString(), ui::TextStyle::Callout, m_previewBox, true);
        box->addWidget(m_counts);
        box->addWidget(ui::styledLabel(
            QStringLiteral(
                "Saved notes, member Knowledge libraries, work history, and project Trash are included. "
                "Shared organization Knowledge is kept. Repository files, other projects, and your ChatGPT "
                "sign-in are kept."),
            ui::TextStyle::Callout, m_previewBox));
        m_blocker = ui::plainLabel(QString(), m_previewBox);
        QPalette orange = m_blocker->palette();
        orange.setColor(QPalette::WindowText, ui::attentionColor());
        m_blocker->setPalette(orange);
        box->addWidget(m_blocker);
        m_checkAgain = new QPushButton(QStringLiteral("Check again"), m_previewBox);
        m_checkAgain->setAutoDefault(false);
        connect(m_checkAgain, &QPushButton::clicked, this, &ProjectActionSheet::loadPreview);
        box->addWidget(m_checkAgain, 0, Qt::AlignLeft);
        m_typePrompt = ui::styledLabel(QString(), ui::TextStyle::Callout, m_previewBox);
        box->addWidget(m_typePrompt);
        said->addWidget(m_previewBox);
        said->addStretch(1);
        layout->addWidget(new ui::SheetScrollArea(body, this));
        layout->addWidget(m_field);
    }
    connect(m_field, &QLineEdit::textChanged, this, &ProjectActionSheet::updateControls);
    m_error = ui::announcedStyledLabel(QString(), ui::TextStyle::Callout, this);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, ui::errorColor(this));
    m_error->setPalette(red);
    layout->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    m_submit = new QPushButton(this);
    connect(m_submit, &QPushButton::clicked, this, &ProjectActionSheet::submit);
    buttons->addWidget(m_submit);
    layout->addLayout(buttons);
    // Return in the name field renames; typing the name to delete never deletes on Return.
    if (m_action.deleting)
        ui::focusReturn(*this);
    else
        ui::bindReturn(*this, *m_field, *m_submit);

    updateControls();
    // Deleting, the name is typed only once the preview shows its field: the sheet opens on its first
    // control meanwhile, and the field takes the keyboard as it shows.
    if (!m_action.deleting)
        m_field->setFocus();
    else
        loadPreview();
}

bool ProjectActionSheet::canSubmit() const {
    if (m_saving)
        return false;
    if (!m_action.deleting)
        return projectNameAcceptable(m_field->text());
    return projectDeletionConfirmed(m_preview, project().name, m_field->text());
}

void ProjectActionSheet::setError(std::optional<QString> message) {
    m_errorText = std::move(message);
    updateControls();
}

void ProjectActionSheet::updateControls() {
    const Project &shown = project();
    m_title->setText(m_action.deleting ? QStringLiteral("Delete ") + shown.name + QStringLiteral("?")
                                       : QStringLiteral("Rename project"));
    if (m_action.deleting) {
        m_checking->setVisible(!m_preview && !m_errorText);
        m_tryAgain->setVisible(!m_preview && m_errorText);
        m_previewBox->setVisible(m_preview.has_value());
        m_field->setVisible(m_preview.has_value());
        if (m_preview) {
            m_counts->setText(m_preview->countsText());
            m_blocker->setText(m_preview->blocker.value_or(QString()));
            m_blocker->setVisible(m_preview->blocker.has_value());
            m_checkAgain->setVisible(m_preview->blocker.has_value());
            m_typePrompt->setText(QStringLiteral("Type “") + shown.name + QStringLiteral("” to confirm."));
        }
        m_submit->setText(m_saving ? QStringLiteral("Deleting…") : QStringLiteral("Delete project"));
    } else {
        m_submit->setText(m_saving ? QStringLiteral("Saving…") : QStringLiteral("Rename"));
    }
    m_error->setText(m_errorText.value_or(QString()));
    m_error->setVisible(m_errorText.has_value());
    // The sheet waits for its request with the keyboard where it is.
    ui::setBusy(*this, m_saving,
                m_action.deleting ? QStringLiteral("Deleting the project\u2026")
                                  : QStringLiteral("Renaming the project\u2026"));
    m_submit->setEnabled(m_saving || canSubmit());
    fitHeight();
}

void ProjectActionSheet::fitHeight() {
    // At the sheet's own width: adjustSize() and the layout's minimum measure the wrapping texts at a
    // narrower width, and the height they would need there spreads over the sheet as blank bands.
    // The parts whose content changed since they were measured are measured again.
    for (QWidget *part : findChildren<QWidget *>())
        part->updateGeometry();
    // No taller than a sheet's room: past it the texts about the project scroll.
    setFixedHeight(std::min(layout()->totalHeightForWidth(width()), ui::sheetRoom(*this).height()));
}

void ProjectActionSheet::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && (ui::refuseWhileBusy(*this) || m_saving))
        return;
    QDialog::keyPressEvent(event);
}

void ProjectActionSheet::closeEvent(QCloseEvent *event) {
    if (m_saving) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ProjectActionSheet::loadPreview() {
    detach(fetchPreview(), "loading a project's deletion preview");
}

QCoro::Task<void> ProjectActionSheet::fetchPreview() {
    const QPointer<ProjectActionSheet> self(this);
    const quint64 generation = ++m_previewGeneration;
    setError(std::nullopt);
    if (!m_model)
        co_return;
    try {
        QCoro::Task<ProjectDeletionPreview> loading = callAndDecode<ProjectDeletionPreview>(
            m_model->client(), "project.deletion", projectActionPreviewParams(m_action.project.id));
        ProjectDeletionPreview preview = co_await std::move(loading);
        if (!self || generation != m_previewGeneration)
            co_return;
        // The name is typed as soon as the field shows: the sheet was on another control only for want of
        // it (the one it opened on, or "Try again", which goes), and keys typed there would go nowhere (a
        // space would press it). A control the person moved to keeps the keyboard.
        const QWidget *holder = focusWidget();
        const bool toField = !m_preview && (!holder || holder == this || holder == m_tryAgain ||
                                            ui::holdsOpeningFocus(*holder));
        m_preview = std::move(preview);
        updateControls();
        if (toField && isVisible())
            m_field->setFocus(Qt::OtherFocusReason);
    } catch (const CoreError &failure) {
        if (self && generation == m_previewGeneration)
            setError(failure.message());
    }
}

void ProjectActionSheet::submit() {
    if (!canSubmit())
        return;
    m_saving = true;
    setError(std::nullopt);
    detach(run(), "renaming or deleting a project");
}

QCoro::Task<void> ProjectActionSheet::run() {
    const QPointer<ProjectActionSheet> self(this);
    const QPointer<AppModel> model = m_model;
    const Project target = project();
    const QString text = m_field->text();
    try {
        if (!model)
            co_return;
        if (m_action.deleting) {
            QCoro::Task<void> deleting = deleteProject(*model, target, text);
            co_await std::move(deleting);
        } else {
            QCoro::Task<QByteArray> call = model->client().call(QStringLiteral("project.rename"),
                                                                projectActionRenameParams(target, text));
            co_await std::move(call);
            if (model) {
                QCoro::Task<void> refreshing = model->refresh();
                co_await std::move(refreshing);
            }
        }
    } catch (const CoreError &failure) {
        if (self) {
            m_saving = false;
            setError(failure.message());
        }
        co_return;
    }
    if (self) {
        m_saving = false;
        accept();
    }
}

} // namespace kelm
