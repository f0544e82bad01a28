/*
 * Asks for a project group's name and saves it, as a new group or as the new name of the one
 * passed in. save() checks the name, marks the sheet busy and starts send(), a coroutine that
 * calls the core, refreshes the app model and then accepts the dialog. A failure shows its message
 * and frees the sheet for another try. The sheet may be gone by the time a call returns, so send()
 * checks a guarded pointer before it touches a member.
 */
#include "projects/project_group_editor.h"

#include "core/core_calling.h"
#include "core/core_error.h"
#include "platform/detached_task.h"
#include "state/app_model.h"
#include "team/model/team_model.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/text/ui_style.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelm {

ProjectGroupEditor::ProjectGroupEditor(AppModel &model, std::optional<ProjectGroup> group, QWidget *parent)
    : QDialog(parent)
    , m_model(&model)
    , m_group(std::move(group)) {
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(420);
    setWindowTitle(m_group ? QStringLiteral("Rename group") : QStringLiteral("New project group"));
    // A rename's draft is tied to the group's id and revision; a new group has neither yet.
    SheetDrafts::declare(
        *this, m_group ? DraftTarget::saved(QStringLiteral("project group"), m_group->id, m_group->revision)
                       : DraftTarget::fresh(QStringLiteral("new project group"), QString()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(ui::styledLabel(windowTitle(), ui::TextStyle::Title2, this));
    m_name = new QLineEdit(m_group ? m_group->name : QString(), this);
    m_name->setPlaceholderText(QStringLiteral("Group name"));
    m_name->setAccessibleName(QStringLiteral("Group name"));
    layout->addWidget(m_name);
    m_error = ui::announcedPlainLabel(QString(), this);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, ui::errorColor(this));
    m_error->setPalette(red);
    m_error->hide();
    layout->addWidget(m_error);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    connect(m_save, &QPushButton::clicked, this, &ProjectGroupEditor::save);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
    ui::bindReturn(*this, *m_name, *m_save);
    const auto update = [this] { m_save->setEnabled(!m_name->text().trimmed().isEmpty()); };
    connect(m_name, &QLineEdit::textChanged, this, update);
    // Text given to the constructor emits no textChanged, so the button's first state is set by
    // hand.
    update();
}

// Trimming only decides whether there is a name at all; the text is sent as typed, outer spaces
// included.
void ProjectGroupEditor::save() {
    if (m_saving || m_name->text().trimmed().isEmpty() || !m_model)
        return;
    QJsonObject params{{QStringLiteral("name"), m_name->text()}};
    // The revision sent is the one the sheet was opened with, not the newest known. A new group
    // sends the name alone.
    if (m_group) {
        params.insert(QStringLiteral("id"), m_group->id);
        params.insert(QStringLiteral("expectedRevision"), m_group->revision);
    }
    // Set before the task starts, because a task that fails at once clears it again.
    m_saving = true;
    // Refuses edits while the save runs, so what it sends is what the sheet shows, and keeps the keyboard.
    ui::setBusy(*this, true, QStringLiteral("Saving the group\u2026"));
    detach(send(std::move(params)), "saving a project group");
}

// Cancel and Escape both end here, so neither can dismiss the sheet during a save.
void ProjectGroupEditor::reject() {
    if (ui::refuseWhileBusy(*this) || m_saving)
        return;
    QDialog::reject();
}

// The parameters are taken by value, so they live in the coroutine and outlast the caller's.
QCoro::Task<void> ProjectGroupEditor::send(QJsonObject params) {
    const QPointer<ProjectGroupEditor> self(this);
    const QPointer<AppModel> model = m_model;
    try {
        QCoro::Task<QByteArray> call =
            model->team().client().call(QStringLiteral("projectGroup.save"), std::move(params));
        const QByteArray reply = co_await std::move(call);
        QJsonParseError parseError;
        // Only checks that the reply is JSON; its content is dropped, and the refresh below
        // fetches the new state. A parse error is thrown as a CoreError so that the same handler
        // shows it.
        QJsonDocument::fromJson(reply, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            throw CoreError(parseError.errorString());
        if (model) {
            QCoro::Task<void> refreshing = model->refresh();
            co_await std::move(refreshing);
        }
    } catch (const CoreError &failure) {
        if (self) {
            m_error->setText(failure.message());
            m_error->show();
            m_saving = false;
            ui::setBusy(*this, false);
        }
        co_return;
    }
    if (self) {
        m_saving = false;
        ui::setBusy(*this, false);
        accept();
    }
}

} // namespace kelm
