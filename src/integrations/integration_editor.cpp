/*
 * Shows the form for adding or editing a Corvanta connection and saves what it holds. The
 * constructor fills the fields from an IntegrationDraft, update() derives visibility, the Save
 * button and the messages from the fields, m_busy and m_error, and draft() reads the fields back.
 * save() turns that draft into a plan and starts runSave(), which awaits the saving and then
 * either shows the error or reports success and closes. Code that changes m_busy or m_error must
 * call update() afterwards. The client and the journal are kept as plain pointers, so they must
 * outlive the editor and a save it has begun.
 */
#include "integrations/integration_editor.h"

#include "core/core_error.h"
#include "core/failure_text.h"
#include "core/integration_token_store.h"
#include "integrations/access_app_selection.h"
#include "integrations/model/access_application.h"
#include "platform/detached_task.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/text/inline_error.h"
#include "ui/text/ui_style.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QUuid>
#include <QVBoxLayout>

namespace kelm {

// The id for a new connection is made once per editor and not once per save, so a second try after
// a failure plans with the same id as the first.
IntegrationEditor::IntegrationEditor(CoreCalling &client, std::optional<IntegrationConnection> connection,
                                     std::function<void()> saved, IntegrationCredentialJournal &journal,
                                     IntegrationTokenSaver saveToken, QWidget *parent)
    : QDialog(parent)
    , m_client(&client)
    , m_connection(std::move(connection))
    , m_saved(std::move(saved))
    , m_journal(&journal)
    , m_saveToken(std::move(saveToken))
    , m_newID(QUuid::createUuid().toString(QUuid::WithoutBraces).toLower()) {
    // Used when the caller passes no saver. The lambda captures nothing and takes its strings by
    // value, so all it needs lives in its coroutine frame; the shared pointer held there keeps the
    // store alive until the save ends.
    if (!m_saveToken) {
        m_saveToken = [](QString token, QString reference) -> QCoro::Task<void> {
            const std::shared_ptr<IntegrationTokenStore> tokens = IntegrationTokenStore::shared();
            QCoro::Task<void> saving = tokens->save(token, reference);
            co_await std::move(saving);
        };
    }
    const bool editing = m_connection.has_value();
    const QString title =
        editing ? QStringLiteral("Edit Corvanta connection") : QStringLiteral("Add Corvanta connection");
    setObjectName(QStringLiteral("integrationEditor"));
    setWindowTitle(title);
    SheetDrafts::declare(*this,
                         editing ? DraftTarget::saved(QStringLiteral("corvanta connection"), m_connection->id,
                                                      m_connection->revision)
                                 : DraftTarget::fresh(QStringLiteral("new corvanta connection"), QString()));
    setFixedWidth(530);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->setSpacing(14);
    // Makes the dialog follow its layout's size hint, so it grows and shrinks as update() shows or
    // hides the rows of a transport.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    outer->addWidget(ui::styledLabel(title, ui::TextStyle::Title2, this));

    m_form = new QWidget(this);
    auto *layout = new QVBoxLayout(m_form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    auto *fields = new QFormLayout;
    m_name = new QLineEdit(m_form);
    m_name->setObjectName(QStringLiteral("integrationName"));
    fields->addRow(QStringLiteral("Connection name"), m_name);
    auto *transport = new QHBoxLayout;
    m_stdio = new QRadioButton(QStringLiteral("This computer (stdio)"), m_form);
    m_http = new QRadioButton(QStringLiteral("Remote Access (HTTP)"), m_form);
    auto *group = new QButtonGroup(this);
    group->addButton(m_stdio);
    group->addButton(m_http);
    transport->addWidget(m_stdio);
    transport->addWidget(m_http);
    transport->addStretch(1);
    fields->addRow(QStringLiteral("Connection"), transport);
    layout->addLayout(fields);

    m_app = new AccessAppSelection(m_form);
    // Starts with the installed app's path; the initial draft below picks it up from here, and an
    // existing connection can then replace it.
    m_app->setPath(accessInstalledPath());
    layout->addWidget(m_app);
    m_endpointRow = new QWidget(m_form);
    auto *endpointForm = new QFormLayout(m_endpointRow);
    endpointForm->setContentsMargins(0, 0, 0, 0);
    m_endpoint = new QLineEdit(QStringLiteral("http://127.0.0.1:37373/mcp"), m_endpointRow);
    m_endpoint->setObjectName(QStringLiteral("integrationEndpoint"));
    endpointForm->addRow(QStringLiteral("MCP HTTP endpoint"), m_endpoint);
    layout->addWidget(m_endpointRow);

    m_token = new QLineEdit(m_form);
    m_token->setObjectName(QStringLiteral("integrationToken"));
    // The field starts empty in an edit too, since the saved token is not loaded into it. update()
    // lets an edit be saved with it blank.
    m_token->setEchoMode(QLineEdit::Password);
    m_token->setPlaceholderText(editing ? QStringLiteral("Leave blank to keep the saved token")
                                        : QStringLiteral("Corvanta agent token"));
    // The field has no label beside it, so assistive technology gets the placeholder text as its
    // name.
    m_token->setAccessibleName(m_token->placeholderText());
    layout->addWidget(m_token);

    m_insecureBlock = new QWidget(m_form);
    auto *insecure = new QVBoxLayout(m_insecureBlock);
    insecure->setContentsMargins(0, 0, 0, 0);
    m_allowInsecure =
        new QCheckBox(QStringLiteral("Allow HTTP on a trusted network or VPN"), m_insecureBlock);
    insecure->addWidget(m_allowInsecure);
    insecure->addWidget(ui::styledLabel(
        QStringLiteral(
            "HTTPS verifies the server certificate and encrypts the token in transit. HTTP sends it "
            "without encryption; use it only on a trusted network or private VPN. Localhost HTTP is "
            "supported by default."),
        ui::TextStyle::Caption, m_insecureBlock, true));
    layout->addWidget(m_insecureBlock);
    // Left empty here; update() writes the text that suits the chosen transport.
    m_transportNote = ui::styledLabel(QString(), ui::TextStyle::Callout, m_form, true);
    layout->addWidget(m_transportNote);

    auto *limitForm = new QFormLayout;
    m_limit = new QComboBox(m_form);
    m_limit->setObjectName(QStringLiteral("integration.argumentLimit"));
    limitForm->addRow(QStringLiteral("Maximum tool argument size"), m_limit);
    layout->addLayout(limitForm);
    layout->addWidget(ui::styledLabel(
        QStringLiteral(
            "Includes all arguments and encoded file data. A 2 MiB file needs about 2.7 MiB; choose 3 "
            "MiB. Access may apply a lower limit."),
        ui::TextStyle::Caption, m_form, true));
    outer->addWidget(m_form);

    m_errorView = new InlineError(this);
    outer->addWidget(m_errorView);
    auto *buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    m_progress = new QProgressBar(this);
    // A range from 0 to 0 makes Qt show a moving busy indicator, as the save reports no progress.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(60);
    buttons->addWidget(m_progress);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setObjectName(QStringLiteral("integrationSave"));
    buttons->addWidget(m_save);
    outer->addLayout(buttons);

    // Both cases fill the form the same way: a new connection shows the draft's defaults with the
    // installed app's path, an edit overwrites them through fill(). A transport other than "stdio"
    // selects HTTP. The fields are set before the signals are connected, so update() runs once at
    // the end and not on each assignment.
    IntegrationDraft initial;
    initial.appPath = m_app->path();
    if (m_connection)
        initial.fill(*m_connection);
    m_name->setText(initial.name);
    m_endpoint->setText(initial.endpoint);
    m_allowInsecure->setChecked(initial.allowInsecure);
    (initial.transport == QStringLiteral("stdio") ? m_stdio : m_http)->setChecked(true);
    m_app->setPath(initial.appPath);
    fillLimits(initial.maxArgumentBytes);

    connect(m_cancel, &QPushButton::clicked, this, &IntegrationEditor::reject);
    connect(m_save, &QPushButton::clicked, this, &IntegrationEditor::save);
    // Only the name and the token decide whether Save is enabled, and only the transport decides
    // which rows show, so the other fields need no connection. Listening to m_stdio is enough,
    // because the two radio buttons exclude each other and a switch either way toggles it.
    connect(m_name, &QLineEdit::textChanged, this, &IntegrationEditor::update);
    connect(m_token, &QLineEdit::textChanged, this, &IntegrationEditor::update);
    connect(m_stdio, &QRadioButton::toggled, this, &IntegrationEditor::update);
    ui::bindReturn(*this, *m_name, *m_save);
    ui::bindReturn(*this, *m_token, *m_save);
    ui::bindReturn(*this, *m_endpoint, *m_save);
    update();
}

// The list of limits has to contain the current value. If it did not, findData() would give -1,
// nothing would be selected and draft() would read a limit of 0.
void IntegrationEditor::fillLimits(qint64 current) {
    m_limit->clear();
    for (const auto &[label, value] : integrationArgumentLimits(current))
        m_limit->addItem(label, value);
    m_limit->setCurrentIndex(m_limit->findData(current));
}

// Reads all fields, the hidden ones included: with stdio chosen, the endpoint and the HTTP
// permission still go into the draft. The texts are taken as typed, without trimming.
IntegrationDraft IntegrationEditor::draft() const {
    IntegrationDraft draft;
    draft.name = m_name->text();
    draft.transport = m_stdio->isChecked() ? QStringLiteral("stdio") : QStringLiteral("http");
    draft.appPath = m_app->path();
    draft.endpoint = m_endpoint->text();
    draft.token = m_token->text();
    draft.allowInsecure = m_allowInsecure->isChecked();
    draft.maxArgumentBytes = m_limit->currentData().toLongLong();
    return draft;
}

// Hides QWidget::update(), so a call by this name on the editor runs this method and does not ask
// for a repaint. It can be called at any time after the constructor has made the widgets, as it
// only derives what is shown from the present state.
void IntegrationEditor::update() {
    const bool stdio = m_stdio->isChecked();
    m_app->setVisible(stdio);
    m_endpointRow->setVisible(!stdio);
    m_insecureBlock->setVisible(!stdio);
    m_transportNote->setText(
        stdio ? QStringLiteral(
                    "Enable MCP stdio in Access and use a token from an existing agent profile. Kelm "
                    "stores the token in keyring. Manage this profile\u2019s sources and permissions "
                    "in Access.")
              : QStringLiteral(
                    "Enable MCP HTTP in Corvanta. Provider credentials stay in Corvanta; Kelm stores "
                    "this connection\u2019s token in keyring."));
    // The sheet waits for the save with the keyboard where it is; what it sends is what the form shows.
    ui::setBusy(*this, m_busy, QStringLiteral("Saving the connection\u2026"));
    m_progress->setVisible(m_busy);
    // A name of spaces alone counts as empty. With the name "Work" and no token, Save is off for a
    // new connection and on for an edit, which may leave the token blank.
    m_save->setEnabled(!m_name->text().trimmed().isEmpty() && (m_connection || !m_token->text().isEmpty()));
    m_errorView->setText(m_error);
}

// Checks m_busy itself, because update() bases the button's state on the name and the token and
// not on a running save.
void IntegrationEditor::save() {
    if (m_busy || !m_save->isEnabled())
        return;
    m_busy = true;
    // Takes away the message of an earlier try before the new one starts.
    m_error.reset();
    update();
    // The plan is made from the fields at this moment and handed over by value, so later changes
    // to the form do not reach the running save.
    detach(runSave(planIntegrationSave(m_connection, m_newID, draft())), "Saving an integration connection");
}

QCoro::Task<void> IntegrationEditor::runSave(IntegrationSavePlan plan) {
    const QPointer<IntegrationEditor> self(this);
    // Kept in a local and not in m_error, because the editor may be gone when the exception
    // arrives. It moves to the member only after the check of self.
    std::optional<QString> failure;
    try {
        QCoro::Task<void> saving = saveIntegration(*m_client, *m_journal, m_saveToken, plan);
        co_await std::move(saving);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self)
        co_return;
    // Cleared before both outcomes, so that the update() that follows ends the busy state whether
    // the save failed or not.
    m_busy = false;
    if (failure) {
        // The dialog stays open with its fields and the typed token as they were, so the user can
        // correct something and save again.
        m_error = failure;
        update();
        co_return;
    }
    // Removes the secret from the field once it is saved. This emits textChanged if there was text
    // and so runs update(), which is harmless now that m_busy is false.
    m_token->clear();
    if (m_saved)
        m_saved();
    // The callback is the caller's code and may destroy the editor, so the pointer is checked a
    // second time before any member is used.
    if (!self)
        co_return;
    update();
    accept();
}

// Cancel and the Escape key both end up here, and neither closes the dialog while a save runs.
void IntegrationEditor::reject() {
    if (ui::refuseWhileBusy(*this) || m_busy)
        return;
    QDialog::reject();
}

// A spontaneous event comes from the window system, such as the title bar's close button, and is
// ignored during a save. A close() from code is not spontaneous and goes on to
// QDialog::closeEvent(), which calls reject() on a visible dialog, so the refusal there still
// applies.
void IntegrationEditor::closeEvent(QCloseEvent *event) {
    if (m_busy && event->spontaneous()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace kelm
