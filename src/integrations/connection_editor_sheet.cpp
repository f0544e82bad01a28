/*
 * Edits the project access and capabilities of an agent connection, either a new one or one that
 * exists. Changes from the pickers, the name field and the model end in render(), which redraws
 * from the members. save() raises m_saving and detaches a coroutine: configuring closes the sheet
 * on success, while creating swaps the form for a second page with the token and the setup to
 * copy. The coroutines can outlive the sheet, so they test a guarded pointer after waiting before
 * they touch a member. m_saving holds off closing and reloading, and m_created selects which page
 * render() fills.
 */
#include "integrations/connection_editor_sheet.h"

#include "core/core_calling.h"
#include "core/core_no_answer.h"
#include "core/development_context.h"
#include "core/failure_text.h"
#include "integrations/connection_call.h"
#include "integrations/model/agent_connection_rules.h"
#include "integrations/project_access_views.h"
#include "model/json_decoder.h"
#include "platform/bundle_paths.h"
#include "platform/detached_task.h"
#include "state/app_model.h"
#include "ui/focus/scroll_focus.h"
#include "ui/keys/return_key.h"
#include "ui/sheets/busy_area.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/sheets/sheet_size.h"
#include "ui/sheets/stacked_page.h"
#include "ui/text/announced_label.h"
#include "ui/text/inline_error.h"
#include "ui/text/ui_style.h"
#include "ui/theme/kelm_theme.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kelm {

namespace {

// Only the WindowText role is changed on the label's own palette, and the accent is worked out
// from the parent's palette, so the other roles stay as the style set them.
QLabel *accentLabel(const QString &text, ui::TextStyle style, QWidget *parent) {
    QLabel *label = ui::styledLabel(text, style, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, KelmTheme::accent(parent->palette()));
    label->setPalette(palette);
    return label;
}

// The reply of "credential.create" as an object: one that does not parse, or is not an object, is empty.
QJsonObject createdReplyObject(const QByteArray &reply) {
    const QJsonDocument document = QJsonDocument::fromJson(reply);
    return document.isObject() ? document.object() : QJsonObject();
}

} // namespace

// Members are initialised in the order the class declares them, not the order written here.
// m_credential has to come before m_access and m_capabilities, which read it, and m_definitions
// after m_capabilities, since the move empties the parameter.
ConnectionEditorSheet::ConnectionEditorSheet(AppModel &model, std::optional<Credential> credential,
                                             std::optional<QString> selectedProjectID,
                                             QList<CapabilityDefinition> definitions, QWidget *parent)
    : QDialog(parent)
    , m_model(&model)
    , m_credential(std::move(credential))
    , m_access(initialProjectAccess(m_credential, selectedProjectID))
    , m_capabilities(initialCapabilities(m_credential, definitions))
    , m_definitions(std::move(definitions)) {
    setObjectName(QStringLiteral("connectionEditorSheet"));
    setWindowTitle(m_credential ? QStringLiteral("Configure connection") : QStringLiteral("New connection"));
    // A saved connection is identified by its id and revision, while a new one has neither and is
    // told apart by the project it was opened from, or by an empty string.
    SheetDrafts::declare(*this, m_credential ? DraftTarget::saved(QStringLiteral("connection"),
                                                                  m_credential->id, m_credential->revision)
                                             : DraftTarget::fresh(QStringLiteral("new connection"),
                                                                  selectedProjectID.value_or(QString())));
    setFixedWidth(600);
    ui::holdToSmallestWindow(*this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);
    // Comes before the first render() and before the snapshot connection below, since render()
    // uses the form's widgets without testing for null.
    buildForm();

    // The opening step: the transport the server offers alone, and its first URL.
    const Snapshot &snapshot = model.snapshot();
    m_transport = initialConnectionTransport(snapshot.mcp);
    // first() needs a list that is not empty; connectionURLs() therefore has to hold at least one
    // entry, even if that is an empty string.
    m_httpURL = connectionURLs().first();

    connect(&model, &AppModel::snapshotChanged, this, &ConnectionEditorSheet::render);
    ui::focusReturn(*this);
    render();
}

void ConnectionEditorSheet::buildForm() {
    auto *page = new QWidget(m_pages);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(26, 26, 26, 26);
    layout->setSpacing(20);
    layout->addWidget(ui::styledLabel(m_credential ? QStringLiteral("Configure connection")
                                                   : QStringLiteral("New connection"),
                                      ui::TextStyle::Title2, page));
    // An existing connection shows its name as plain text and gets no field. m_nameField then
    // stays null, which is how name() and setName() tell the two cases apart.
    if (m_credential) {
        m_nameHeadline = ui::styledLabel(m_credential->name, ui::TextStyle::Headline, page);
        m_nameHeadline->setObjectName(QStringLiteral("connectionNameHeadline"));
        layout->addWidget(m_nameHeadline);
    } else {
        m_nameBlock = new QWidget(page);
        auto *block = new QVBoxLayout(m_nameBlock);
        block->setContentsMargins(0, 0, 0, 0);
        block->setSpacing(7);
        auto *label = ui::styledLabel(QStringLiteral("Connection name"), ui::TextStyle::Body, m_nameBlock);
        QFont medium = label->font();
        medium.setWeight(QFont::Medium);
        label->setFont(medium);
        block->addWidget(label);
        m_nameField = new QLineEdit(m_nameBlock);
        m_nameField->setObjectName(QStringLiteral("connectionName"));
        m_nameField->setPlaceholderText(QStringLiteral("e.g. My coding agent"));
        label->setBuddy(m_nameField);
        block->addWidget(m_nameField);
        block->addWidget(ui::styledLabel(QStringLiteral("Choose stdio or HTTP on the next screen."),
                                         ui::TextStyle::Caption, m_nameBlock, true));
        layout->addWidget(m_nameBlock);
        connect(m_nameField, &QLineEdit::textChanged, this, &ConnectionEditorSheet::render);
    }

    m_scroll = new QScrollArea(page);

    ui::leaveFocusToControls(*m_scroll);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // 460 px where the sheet has the room; held to the smallest window, the pickers scroll in what is left.
    m_scroll->setMinimumHeight(200);
    m_scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto *pickers = new QWidget(m_scroll);
    auto *pickersLayout = new QVBoxLayout(pickers);
    pickersLayout->setContentsMargins(0, 0, 4, 0);
    pickersLayout->setSpacing(16);
    m_projectPicker = new ProjectAccessPicker(pickers);
    m_projectPicker->setProjects(m_model->snapshot().projects);
    m_projectPicker->setSelection(m_access);
    pickersLayout->addWidget(m_projectPicker);
    m_capabilitiesPicker = new CapabilitiesPicker(pickers);
    m_capabilitiesPicker->setDefinitions(m_definitions);
    m_capabilitiesPicker->setSelection(m_capabilities);
    pickersLayout->addWidget(m_capabilitiesPicker);
    pickersLayout->addStretch(1);
    m_scroll->setWidget(pickers);
    layout->addWidget(m_scroll);
    // Connected after the pickers have been given their first selection, so filling them cannot
    // reach render() while the error label, progress bar and buttons below do not exist yet.
    connect(m_projectPicker, &ProjectAccessPicker::selectionChanged, this,
            [this](const ProjectAccessSelection &selection) {
                m_access = selection;
                render();
            });
    connect(m_capabilitiesPicker, &CapabilitiesPicker::selectionChanged, this,
            [this](const CapabilitySelection &selection) {
                m_capabilities = selection;
                render();
            });

    m_formError = new InlineError(page);
    layout->addWidget(m_formError);
    m_reload = new QPushButton(QStringLiteral("Reload saved settings"), page);
    m_reload->setObjectName(QStringLiteral("connectionReload"));
    auto *reloadRow = new QHBoxLayout;
    reloadRow->addWidget(m_reload);
    reloadRow->addStretch(1);
    layout->addLayout(reloadRow);

    auto *buttons = new QHBoxLayout;
    m_progress = new QProgressBar(page);
    // An empty range makes the bar run without a percentage, as a save reports no steps.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(60);
    buttons->addWidget(m_progress);
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), page);
    buttons->addWidget(m_cancel);
    m_primary =
        new QPushButton(m_credential ? QStringLiteral("Save changes") : QStringLiteral("Create token"), page);
    m_primary->setObjectName(QStringLiteral("connectionPrimary"));
    buttons->addWidget(m_primary);
    layout->addLayout(buttons);
    m_pages->addWidget(page);

    connect(m_reload, &QPushButton::clicked, this, &ConnectionEditorSheet::reload);
    connect(m_cancel, &QPushButton::clicked, this, &ConnectionEditorSheet::reject);
    connect(m_primary, &QPushButton::clicked, this, &ConnectionEditorSheet::save);
    ui::returnPresses(*this, *m_primary);
}

// Called by showCreated() the first time the page is needed, so a sheet that is cancelled or only
// configures does not build it. Texts that depend on the new connection are left blank here and
// filled by showCreated() and render().
void ConnectionEditorSheet::buildCreated() {
    m_createdPage = new QWidget(m_pages);
    auto *layout = new QVBoxLayout(m_createdPage);
    layout->setContentsMargins(26, 26, 26, 26);
    layout->setSpacing(20);
    layout->addWidget(
        accentLabel(QStringLiteral("\u2714 Connection created"), ui::TextStyle::Title2, m_createdPage));
    m_createdName = ui::styledLabel(QString(), ui::TextStyle::Headline, m_createdPage);
    layout->addWidget(m_createdName);
    // An empty holder keeps the summary's place in the layout: the summary is built from the
    // created credential, which showCreated() supplies later.
    m_createdSummarySlot = new QWidget(m_createdPage);
    auto *slot = new QVBoxLayout(m_createdSummarySlot);
    slot->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_createdSummarySlot);
    layout->addWidget(ui::styledLabel(
        QStringLiteral("Copy your connection configuration now. This token is shown only once."),
        ui::TextStyle::Body, m_createdPage, true));
    m_token = ui::styledLabel(QString(), ui::TextStyle::Caption, m_createdPage, false, true);
    m_token->setObjectName(QStringLiteral("connectionToken"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font brings its own size, so the caption size is copied over to keep the
    // token in step with the text around it.
    mono.setPointSizeF(ui::font(ui::TextStyle::Caption).pointSizeF());
    m_token->setFont(mono);
    QColor fill = ui::secondaryTextColor(this);
    fill.setAlphaF(0.08);
    // The alpha has to be part of the colour name for the fill to stay faint: 0.08 of 255 is about
    // 20, written as 14 in front of the red, green and blue digits.
    m_token->setStyleSheet(
        QStringLiteral("#connectionToken { background: %1; border-radius: 8px; padding: 12px; }")
            .arg(fill.name(QColor::HexArgb)));
    layout->addWidget(m_token);

    auto *transportRow = new QHBoxLayout;
    auto *transportLabel = new QLabel(QStringLiteral("Connect using"), m_createdPage);
    transportLabel->setTextFormat(Qt::PlainText);
    transportRow->addWidget(transportLabel);
    m_stdio = new QRadioButton(QStringLiteral("stdio"), m_createdPage);
    m_http = new QRadioButton(QStringLiteral("HTTP"), m_createdPage);
    // The group makes the two choices exclude each other, so checking one clears the other;
    // render() depends on this.
    auto *group = new QButtonGroup(m_createdPage);
    group->addButton(m_stdio);
    group->addButton(m_http);
    transportRow->addWidget(m_stdio);
    transportRow->addWidget(m_http);
    transportRow->addStretch(1);
    layout->addLayout(transportRow);

    m_httpBlock = new QWidget(m_createdPage);
    auto *httpLayout = new QVBoxLayout(m_httpBlock);
    httpLayout->setContentsMargins(0, 0, 0, 0);
    auto *endpointRow = new QHBoxLayout;
    auto *endpointLabel = new QLabel(QStringLiteral("HTTP endpoint"), m_httpBlock);
    endpointLabel->setTextFormat(Qt::PlainText);
    endpointRow->addWidget(endpointLabel);
    m_endpoints = new QComboBox(m_httpBlock);
    m_endpoints->setObjectName(QStringLiteral("connectionEndpoint"));
    endpointLabel->setBuddy(m_endpoints);
    endpointRow->addWidget(m_endpoints, 1);
    httpLayout->addLayout(endpointRow);
    httpLayout->addWidget(
        ui::styledLabel(QStringLiteral("The Codex command sets a token environment variable. "
                                       "Also set it in the environment that launches Codex."),
                        ui::TextStyle::Caption, m_httpBlock, true));
    layout->addWidget(m_httpBlock);

    m_readiness = ui::styledLabel(QString(), ui::TextStyle::Caption, m_createdPage, true);
    m_readiness->setObjectName(QStringLiteral("connectionReadiness"));
    layout->addWidget(m_readiness);
    auto *copies = new QHBoxLayout;
    auto *copyCommandButton = new QPushButton(QStringLiteral("Copy Codex command"), m_createdPage);
    copyCommandButton->setObjectName(QStringLiteral("copyCodexCommand"));
    auto *copyJsonButton = new QPushButton(QStringLiteral("Copy MCP JSON"), m_createdPage);
    copyJsonButton->setObjectName(QStringLiteral("copyMcpJson"));
    copies->addWidget(copyCommandButton);
    copies->addWidget(copyJsonButton);
    copies->addStretch(1);
    layout->addLayout(copies);
    // What was copied is heard: a copy changes nothing else a screen reader would read.
    m_copiedView = ui::announcedStyledLabel(QString(), ui::TextStyle::Caption, m_createdPage);
    QPalette copiedPalette = m_copiedView->palette();
    copiedPalette.setColor(QPalette::WindowText, KelmTheme::accent(m_createdPage->palette()));
    m_copiedView->setPalette(copiedPalette);
    m_copiedView->setObjectName(QStringLiteral("connectionCopied"));
    layout->addWidget(m_copiedView);
    m_createdError = new InlineError(m_createdPage);
    layout->addWidget(m_createdError);
    layout->addStretch(1);
    auto *doneRow = new QHBoxLayout;
    doneRow->addStretch(1);
    auto *done = new QPushButton(QStringLiteral("Done"), m_createdPage);
    done->setObjectName(QStringLiteral("connectionDone"));
    doneRow->addWidget(done);
    layout->addLayout(doneRow);
    m_pages->addWidget(m_createdPage);

    // clicked fires for the user's action and not for setChecked(), so render() can set the
    // buttons without calling back into setTransport().
    connect(m_stdio, &QRadioButton::clicked, this, [this] { setTransport(MCPConnectionTransport::Stdio); });
    connect(m_http, &QRadioButton::clicked, this, [this] { setTransport(MCPConnectionTransport::Http); });
    // activated is likewise limited to a choice made by the user. With currentIndexChanged,
    // clearing and refilling the list in render() would overwrite m_httpURL and call render()
    // again from within itself.
    connect(m_endpoints, &QComboBox::activated, this,
            [this](int index) { setHttpURL(m_endpoints->itemData(index).toString()); });
    connect(copyCommandButton, &QPushButton::clicked, this, &ConnectionEditorSheet::copyCommand);
    connect(copyJsonButton, &QPushButton::clicked, this, &ConnectionEditorSheet::copyConfiguration);
    connect(done, &QPushButton::clicked, this, &ConnectionEditorSheet::accept);
}

// What is typed for a new connection, or the stored name for an existing one, which this sheet
// does not let the user change.
QString ConnectionEditorSheet::name() const {
    return m_nameField ? m_nameField->text() : (m_credential ? m_credential->name : QString());
}

// Does nothing for an existing connection. For a new one the field's textChanged signal leads to
// render(), so no call is needed here.
void ConnectionEditorSheet::setName(const QString &name) {
    if (m_nameField)
        m_nameField->setText(name);
}

// Sets the member as well as the picker, because render() and save() read m_access and do not ask
// the picker.
void ConnectionEditorSheet::setAccess(const ProjectAccessSelection &access) {
    m_access = access;
    m_projectPicker->setSelection(access);
    render();
}

void ConnectionEditorSheet::setCapabilities(const CapabilitySelection &capabilities) {
    m_capabilities = capabilities;
    m_capabilitiesPicker->setSelection(capabilities);
    render();
}

// Changes only what this sheet shows and what setup() puts into the copied text; no call goes to
// the core.
void ConnectionEditorSheet::setTransport(MCPConnectionTransport transport) {
    m_transport = transport;
    render();
}

void ConnectionEditorSheet::setHttpURL(const QString &url) {
    m_httpURL = url;
    render();
}

// Shared by render(), which enables the button with it, and save(), which tests it again for calls
// that do not come through the button.
bool ConnectionEditorSheet::primaryEnabled() const {
    return connectionFormSavable(name(), m_access, m_capabilities, m_credential, m_saving);
}

std::optional<QString> ConnectionEditorSheet::readinessNote() const {
    if (!m_model)
        return std::nullopt;
    const Snapshot &snapshot = m_model->snapshot();
    return connectionReadinessNote(snapshot.agentAccess, snapshot.mcp, snapshot.mcpHttp, m_transport);
}

QStringList ConnectionEditorSheet::connectionURLs() const {
    // One empty entry instead of an empty list, so that the constructor's first() stays valid.
    if (!m_model)
        return {QString()};
    return mcpConnectionURLs(m_model->snapshot().mcp, m_model->snapshot().mcpHttp);
}

// Built anew for each copy, so it carries the transport and endpoint chosen at that moment. The
// token is not part of it; the copy methods pass it separately.
MCPConnectionSetup ConnectionEditorSheet::setup(const QString &connectionID) const {
    const QDir contents(BundlePaths::current().contentsDirectory());
    MCPConnectionSetup setup;
    setup.credentialID = connectionID;
    // filePath() only joins names: a contents folder of /opt/kelm gives /opt/kelm/Helpers/node.
    // Whether the file exists is not checked.
    setup.node = contents.filePath(QStringLiteral("Helpers/node"));
    setup.adapter = contents.filePath(QStringLiteral("Resources/mcp.cjs"));
    // An agent's client starts the adapter in an environment of its own: a folder it would not find from the
    // home folder alone is named.
    setup.dataDirectory = DevelopmentContext::currentAgentDataDirectory();
    setup.socketDirectory = DevelopmentContext::currentAgentSocketDirectory();
    setup.transport = m_transport;
    setup.httpURL = m_httpURL;
    return setup;
}

void ConnectionEditorSheet::save() {
    if (!primaryEnabled() || !m_model)
        return;
    // Raised before the task is started. A task that came to its end inside detach() would clear
    // the flag, and setting it afterwards would leave the sheet busy for good.
    m_saving = true;
    render();
    if (m_credential) {
        detach(runConfigure(credentialConfigureParams(*m_credential, m_access, m_capabilities)),
               "Configuring an agent connection");
    } else {
        detach(runCreate(credentialCreateParams(name(), m_access, m_capabilities)),
               "Creating an agent connection");
    }
}

// Sends the create call, refreshes the snapshot, decodes the reply and shows the token. An
// ordinary failure ends with its text on the form; a call that got no answer first gives the form
// back, then goes on waiting for a late reply.
QCoro::Task<void> ConnectionEditorSheet::runCreate(QJsonObject params) {
    // Both pointers live in the coroutine's frame, so they can still be read after the sheet is
    // gone. Using a member after a co_await without testing self first would touch freed memory.
    const QPointer<ConnectionEditorSheet> self(this);
    const QPointer<AppModel> model = m_model;
    QByteArray reply;
    std::optional<QString> failure;
    std::optional<CoreNoAnswer> unanswered;
    try {
        QCoro::Task<QByteArray> creating = model->client().call(QStringLiteral("credential.create"), params);
        reply = co_await std::move(creating);
    } catch (const std::exception &error) {
        failure = failureText(error);
        // Copied out of the handler because C++ does not allow co_await inside a catch block, and
        // the caught error does not outlive it.
        if (const auto *noAnswer = dynamic_cast<const CoreNoAnswer *>(&error))
            unanswered = *noAnswer;
    }
    if (!self)
        co_return;
    if (failure) {
        m_error = failure;
        // Released while the late answer is still awaited, so the user can edit, press Create
        // again or close the sheet in the meantime.
        m_saving = false;
        render();
        if (!unanswered)
            co_return;
        // Made after all: the sheet shows the connection and its token as if the core had answered in time,
        // unless Create was pressed again meanwhile, whose own answer then shows them.
        try {
            QCoro::Task<QByteArray> late = unanswered->lateAnswer();
            reply = co_await std::move(late);
        } catch (const std::exception &) {
            // The late wait failed too. The first error is still on the form, so there is nothing
            // to add.
            co_return;
        }
        if (!self || m_saving || m_created)
            co_return;
        m_error.reset();
        // Takes the busy state back for the refresh and decoding below, which closes the form to a
        // second save and keeps the sheet open.
        m_saving = true;
        render();
    }
    const QJsonObject object = createdReplyObject(reply);
    // Refreshed before the result is shown, because showCreated() takes the project names for its
    // summary from the snapshot.
    if (model) {
        QCoro::Task<void> refreshing = model->refresh();
        co_await std::move(refreshing);
    }
    if (!self)
        co_return;
    std::optional<Credential> credential;
    try {
        // A reply that could not be parsed arrives here as {}; if decoding refuses it, the error
        // becomes the message on the form.
        credential = decodeRecord<Credential>(QJsonDocument(object).toJson(QJsonDocument::Compact));
    } catch (const std::exception &error) {
        m_error = failureText(error);
    }
    const QJsonValue token = object.value(QStringLiteral("token"));
    // Reported only if the record itself decoded, so that a decoding error set just above is not
    // replaced by this less exact text.
    if (credential && !token.isString())
        m_error = QStringLiteral("The connection did not return a token.");
    if (credential && token.isString()) {
        // Set before showCreated(), which reads it and whose render() uses it to choose the second
        // page.
        m_created = CreatedConnection{*credential, token.toString()};
        m_error.reset();
        m_saving = false;
        // The form stays behind the token: what it holds is made, and no longer a draft to offer again.
        SheetDrafts::savedInPlace(*this);
        showCreated();
        co_return;
    }
    // Reached when the record or the token was unusable: the form comes back with m_error and the
    // user's entries kept.
    m_saving = false;
    render();
}

// On failure the sheet stays open with the choices as they were, and the error also brings up the
// reload button. On success it closes without reading a reply, since callAndRefresh() has already
// renewed the snapshot.
QCoro::Task<void> ConnectionEditorSheet::runConfigure(QJsonObject params) {
    const QPointer<ConnectionEditorSheet> self(this);
    QCoro::Task<std::optional<QString>> configuring =
        callAndRefresh(m_model, QStringLiteral("credential.configure"), std::move(params));
    const std::optional<QString> failure = co_await std::move(configuring);
    if (!self)
        co_return;
    m_saving = false;
    if (failure) {
        m_error = failure;
        render();
        co_return;
    }
    QDialog::accept();
}

void ConnectionEditorSheet::reload() {
    if (m_saving || !m_credential || !m_model)
        return;
    // Reloading borrows the saving flag, so that saving, a second reload and closing are held off
    // until runReload() clears it.
    m_saving = true;
    render();
    detach(runReload(), "Reloading an agent connection");
}

// Refreshes the snapshot and looks the connection up again by id, then replaces the sheet's copy
// and both selections. Choices that were not saved are lost, which is what the button offers.
QCoro::Task<void> ConnectionEditorSheet::runReload() {
    const QPointer<ConnectionEditorSheet> self(this);
    const QPointer<AppModel> model = m_model;
    if (model) {
        QCoro::Task<void> refreshing = model->refresh();
        co_await std::move(refreshing);
    }
    if (!self)
        co_return;
    std::optional<Credential> found;
    if (model) {
        for (const Credential &credential : model->snapshot().credentials) {
            if (credential.id == m_credential->id) {
                found = credential;
                break;
            }
        }
    }
    if (found) {
        // The stored copy is replaced along with the selections, because the next save builds its
        // parameters from m_credential.
        m_credential = found;
        m_access = initialProjectAccess(found, std::nullopt);
        m_capabilities = initialCapabilities(found, {});
        m_projectPicker->setSelection(m_access);
        m_capabilitiesPicker->setSelection(m_capabilities);
        // A revoked connection is still loaded into the pickers, but the message remains and with
        // it the reload button.
        if (found->isRevoked())
            m_error = QStringLiteral("This connection has been revoked. Create a new connection.");
        else
            m_error.reset();
    } else {
        // Also reached when the model is gone. The old credential and the selections are left
        // alone, so the form still shows what the user had.
        m_error = QStringLiteral("Connection not found. Close this dialog and refresh the connection list.");
    }
    m_saving = false;
    render();
}

// Needs m_created to be set. It fills the parts that stay fixed for this connection and leaves
// transport, endpoints and notes to render().
void ConnectionEditorSheet::showCreated() {
    if (!m_createdPage)
        buildCreated();
    m_createdName->setText(m_created->credential.name);
    const QList<Project> projects = m_model ? m_model->snapshot().projects : QList<Project>();
    auto *summary = new ProjectAccessSummary(
        m_created->credential.accessMode, m_created->credential.projectIds, projects, m_createdSummarySlot);
    m_createdSummarySlot->layout()->addWidget(summary);
    m_token->setText(m_created->token);
    // The form's button goes with its page: Return, and the keyboard the page opens with, go to "Done".
    if (auto *done = m_createdPage->findChild<QPushButton *>(QStringLiteral("connectionDone")))
        ui::returnPresses(*this, *done);
    setWindowTitle(QStringLiteral("Connection created"));
    // Runs before the switch, so the page is complete when it appears.
    render();
    ui::showPage(*m_pages, *m_createdPage);
}

void ConnectionEditorSheet::copy(const QString &text, const QString &confirmation) {
    // A clipboard set in m_clipboard takes precedence over the application's own.
    QClipboard *clipboard = m_clipboard ? m_clipboard.data() : QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    m_copied = confirmation;
    // Has to come before repeat(), so that the label already shows the new confirmation when it is
    // announced again.
    render();
    // A second copy is news as much as the first.
    m_copiedView->repeat();
}

void ConnectionEditorSheet::copyCommand() {
    // There is no token to put in the command until a connection has been created.
    if (!m_created)
        return;
    copy(setup(m_created->credential.id).command(m_created->token), QStringLiteral("Codex command copied"));
}

void ConnectionEditorSheet::copyConfiguration() {
    if (!m_created)
        return;
    copy(setup(m_created->credential.id).configuration(m_created->token),
         QStringLiteral("MCP configuration copied"));
}

// Redraws from the members and changes none of them, so callers set their state first and call it
// last. Until m_created is set it handles the form alone, as the widgets of the second page may
// not exist.
void ConnectionEditorSheet::render() {
    // The sheet waits for the save with the keyboard where it is.
    ui::setBusy(*this, m_saving, QStringLiteral("Saving the connection\u2026"));
    if (!m_created) {
        m_formError->setText(m_error);
        // Offered only with an error on an existing connection; a new one has no saved settings to
        // go back to.
        m_reload->setVisible(m_error.has_value() && m_credential.has_value());
        m_progress->setVisible(m_saving);
        // Stays enabled during a save, because Qt moves the keyboard focus away from a widget that
        // is disabled.
        m_primary->setEnabled(m_saving || primaryEnabled());
        return;
    }
    // Both calls are needed. Going from stdio to HTTP, an exclusive group ignores the request to
    // uncheck its checked button, and it is checking HTTP in the next line that clears stdio.
    m_stdio->setChecked(m_transport == MCPConnectionTransport::Stdio);
    m_http->setChecked(m_transport == MCPConnectionTransport::Http);
    m_httpBlock->setVisible(m_transport == MCPConnectionTransport::Http);
    const QStringList urls = connectionURLs();
    // Refilled on each pass, because a new snapshot can bring other endpoints.
    m_endpoints->clear();
    for (const QString &url : urls)
        m_endpoints->addItem(url, url);
    // An endpoint that is no longer offered is kept at the end rather than silently exchanged.
    // With A and B offered and C chosen, the list becomes A, B, C and findData() gives index 2;
    // without this line it would give -1 and the box would show no choice.
    if (!urls.contains(m_httpURL))
        m_endpoints->addItem(m_httpURL, m_httpURL);
    m_endpoints->setCurrentIndex(m_endpoints->findData(m_httpURL));
    const std::optional<QString> note = readinessNote();
    m_readiness->setVisible(note.has_value());
    m_readiness->setText(note.value_or(QString()));
    m_copiedView->setVisible(m_copied.has_value());
    m_copiedView->setText(m_copied.value_or(QString()));
    m_createdError->setText(m_error);
}

void ConnectionEditorSheet::reject() {
    // Covers Escape and the Cancel button alike. The flag is tested as well as the busy state, so
    // a running save, create or reload keeps its sheet.
    if (ui::refuseWhileBusy(*this) || m_saving)
        return;
    QDialog::reject();
}

void ConnectionEditorSheet::closeEvent(QCloseEvent *event) {
    // Ignoring the event keeps the window open until the answer is in, so a new token, shown only
    // once, still has a sheet to appear on. Otherwise QDialog::closeEvent() goes through reject()
    // for a visible dialog.
    if (m_saving) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace kelm
