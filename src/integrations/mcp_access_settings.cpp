/*
 * Shows the agent access switch, the two MCP transports and the HTTP endpoint, and sends changes
 * to the core. Switches and the apply button go through update(), which lets one change run at a
 * time; runUpdate() awaits the call and keeps its failure. render() draws the panel from the
 * model's snapshot and may run at any time. The typed host and port are the exception: they live
 * in their fields until applied, and loadEndpoint() overwrites them only when the core's endpoint
 * differs from the one loaded last.
 */
#include "integrations/mcp_access_settings.h"

#include "core/core_calling.h"
#include "integrations/connection_call.h"
#include "integrations/model/agent_connection_rules.h"
#include "platform/detached_task.h"
#include "state/app_model.h"
#include "ui/sheets/busy_area.h"
#include "ui/text/inline_error.h"
#include "ui/text/ui_style.h"
#include "ui/theme/kelm_theme.h"
#include "ui/widgets/switch_button.h"

#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

const QString kMac = QStringLiteral("127.0.0.1");
const QString kNetwork = QStringLiteral("0.0.0.0");

} // namespace

MCPAccessSettings::MCPAccessSettings(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(&model) {
    setObjectName(QStringLiteral("mcpAccessSettings"));
    setAttribute(Qt::WA_StyledBackground);
    QColor tint = ui::secondaryTextColor(this);
    tint.setAlphaF(0.05);
    // The name in the selector limits the background to the panel itself. Black at 0.05 gives
    // #0c000000 here, the alpha coming first.
    setStyleSheet(QStringLiteral("#mcpAccessSettings { background: %1; border-radius: 10px; }")
                      .arg(tint.name(QColor::HexArgb)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    m_access = new SwitchButton(QStringLiteral("Allow agent access"), this);
    m_access->setFont(ui::font(ui::TextStyle::Headline));
    layout->addWidget(m_access);
    layout->addWidget(ui::styledLabel(
        QStringLiteral(
            "Turn off to stop Team members and block MCP access. Your individual settings are kept."),
        ui::TextStyle::Caption, this, true));
    layout->addWidget(ui::divider(this));

    // The two transport switches share a parent, so render() can disable both at once when agent
    // access is off, without touching their stored states.
    m_transports = new QWidget(this);
    auto *transports = new QHBoxLayout(m_transports);
    transports->setContentsMargins(0, 0, 0, 0);
    transports->setSpacing(30);
    m_stdio = new SwitchButton(QStringLiteral("MCP stdio"), m_transports);
    m_http = new SwitchButton(QStringLiteral("MCP HTTP"), m_transports);
    transports->addWidget(m_stdio);
    transports->addWidget(m_http);
    transports->addStretch(1);
    layout->addWidget(m_transports);
    layout->addWidget(ui::styledLabel(QStringLiteral("stdio connects agents on this computer. HTTP connects "
                                                     "agents using a URL and connection token."),
                                      ui::TextStyle::Caption, this, true));

    auto *endpoint = new QHBoxLayout;
    endpoint->setSpacing(12);
    auto *exposureLabel = new QLabel(QStringLiteral("HTTP access"), this);
    exposureLabel->setTextFormat(Qt::PlainText);
    endpoint->addWidget(exposureLabel);
    m_exposure = new QComboBox(this);
    m_exposure->setAccessibleName(QStringLiteral("HTTP access"));
    // The second argument is the key that chooseExposure() reads and that render() looks up with
    // the result of mcpExposure(); the visible text can change freely, the key cannot.
    m_exposure->addItem(QStringLiteral("This computer"), QStringLiteral("mac"));
    m_exposure->addItem(QStringLiteral("My network"), QStringLiteral("network"));
    m_exposure->addItem(QStringLiteral("Specific IP address"), QStringLiteral("custom"));
    m_exposure->setMaximumWidth(330);
    exposureLabel->setBuddy(m_exposure);
    endpoint->addWidget(m_exposure);
    auto *portLabel = new QLabel(QStringLiteral("Port"), this);
    portLabel->setTextFormat(Qt::PlainText);
    endpoint->addWidget(portLabel);
    m_port = new QLineEdit(QStringLiteral("37375"), this);
    m_port->setObjectName(QStringLiteral("mcpPort"));
    m_port->setPlaceholderText(QStringLiteral("37375"));
    m_port->setFixedWidth(70);
    m_port->setAccessibleName(QStringLiteral("HTTP port"));
    endpoint->addWidget(m_port);
    endpoint->addStretch(1);
    m_apply = new QPushButton(QStringLiteral("Apply endpoint"), this);
    m_apply->setObjectName(QStringLiteral("mcpApplyEndpoint"));
    endpoint->addWidget(m_apply);
    layout->addLayout(endpoint);

    // This field holds the host even while it is hidden. The box above only writes to it, and
    // applyEndpoint() reads nothing else for the address.
    m_host = new QLineEdit(kMac, this);
    m_host->setObjectName(QStringLiteral("mcpHost"));
    m_host->setPlaceholderText(QStringLiteral("IP address on this computer"));
    // A placeholder is gone once something is typed; the name stays.
    m_host->setAccessibleName(m_host->placeholderText());
    layout->addWidget(m_host);
    m_warning = ui::styledLabel(QStringLiteral("Use HTTP on a trusted network or private VPN. Traffic and "
                                               "connection tokens are not encrypted."),
                                ui::TextStyle::Caption, this, true);
    layout->addWidget(m_warning);

    auto *status = new QHBoxLayout;
    status->setAlignment(Qt::AlignTop);
    m_runningSymbol = ui::styledLabel(QString(), ui::TextStyle::Caption, this);
    status->addWidget(m_runningSymbol, 0, Qt::AlignTop);
    m_running = ui::styledLabel(QString(), ui::TextStyle::Caption, this);
    m_running->setObjectName(QStringLiteral("mcpRunning"));
    status->addWidget(m_running, 0, Qt::AlignTop);
    m_firstURL = ui::styledLabel(QString(), ui::TextStyle::Caption, this, false, true);
    m_firstURL->setObjectName(QStringLiteral("mcpFirstURL"));
    m_firstURL->setWordWrap(false);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(ui::font(ui::TextStyle::Caption).pointSizeF());
    m_firstURL->setFont(mono);
    status->addWidget(m_firstURL, 0, Qt::AlignTop);
    status->addStretch(1);
    m_copyURL = new QToolButton(this);
    m_copyURL->setObjectName(QStringLiteral("mcpCopyURL"));
    m_copyURL->setText(QStringLiteral("Copy URL"));
    m_copyURL->setPopupMode(QToolButton::InstantPopup);
    m_copyURL->setMenu(new QMenu(m_copyURL));
    status->addWidget(m_copyURL, 0, Qt::AlignTop);
    layout->addLayout(status);

    m_errorView = new InlineError(this);
    layout->addWidget(m_errorView);

    // A switch keeps the state the person chose while the core stores it, and shows the stored one after.
    const auto toggle = [this](SwitchButton *button, QString method, QString key) {
        // clicked is not emitted when render() sets a switch in code, so showing the stored state
        // sends nothing back. The method and key are captured by value because the connection
        // outlives this call.
        connect(button, &QAbstractButton::clicked, this, [this, method, key](bool checked) {
            update(method, QJsonObject{{key, checked}});
        });
    };
    // Each switch sends just its own key: turning stdio off sends stdioEnabled false and does not
    // mention HTTP.
    toggle(m_access, QStringLiteral("access.set"), QStringLiteral("enabled"));
    toggle(m_stdio, QStringLiteral("mcp.configure"), QStringLiteral("stdioEnabled"));
    toggle(m_http, QStringLiteral("mcp.configure"), QStringLiteral("httpEnabled"));
    // activated reports only a choice made by the person. With a signal that also follows
    // setCurrentIndex(), render() would trigger chooseExposure(), and that clears the host for a
    // specific address.
    connect(m_exposure, &QComboBox::activated, this, &MCPAccessSettings::chooseExposure);
    // The exposure is derived from the host text, so each edit may change the selected entry, the
    // warning and whether this field stays visible.
    connect(m_host, &QLineEdit::textChanged, this, &MCPAccessSettings::render);
    connect(m_apply, &QPushButton::clicked, this, &MCPAccessSettings::applyEndpoint);
    // The address comes from the action's data, not its text, where ampersands are doubled for the
    // menu.
    connect(m_copyURL->menu(), &QMenu::triggered, this, [](QAction *action) {
        QGuiApplication::clipboard()->clear();
        QGuiApplication::clipboard()->setText(action->data().toString());
    });
    connect(&model, &AppModel::snapshotChanged, this, [this] {
        if (!m_model)
            return;
        const MCPSettings::Endpoint &endpoint = m_model->snapshot().mcp.http;
        // Typing survives snapshots that leave the endpoint alone. With port 37375 loaded and 8080
        // typed, a snapshot that still says 37375 keeps 8080, while one that says 9000 replaces
        // it.
        if (!m_hasEndpoint || endpoint.host != m_loadedHost || endpoint.port != m_loadedPort)
            loadEndpoint();
        render();
    });
    connect(&model, &AppModel::connectedChanged, this, &MCPAccessSettings::render);
    loadEndpoint();
}

QString MCPAccessSettings::host() const {
    return m_host->text();
}

QString MCPAccessSettings::port() const {
    return m_port->text();
}

// Renders explicitly, because textChanged is not emitted when the new text equals the old.
void MCPAccessSettings::setHost(const QString &host) {
    m_host->setText(host);
    render();
}

// Needs no render(), which does not read the port field.
void MCPAccessSettings::setPort(const QString &port) {
    m_port->setText(port);
}

QString MCPAccessSettings::exposure() const {
    return mcpExposure(m_host->text());
}

// Remembers what the core holds before filling the fields, so the next snapshot is compared with
// the core's last values and not with what has been typed since.
void MCPAccessSettings::loadEndpoint() {
    if (!m_model)
        return;
    const MCPSettings::Endpoint &endpoint = m_model->snapshot().mcp.http;
    m_hasEndpoint = true;
    m_loadedHost = endpoint.host;
    m_loadedPort = endpoint.port;
    m_host->setText(endpoint.host);
    m_port->setText(QString::number(endpoint.port));
    render();
}

// Changes only the field; nothing reaches the core until the endpoint is applied. The specific
// address starts empty so that the person enters their own.
void MCPAccessSettings::chooseExposure(int index) {
    const QString value = m_exposure->itemData(index).toString();
    if (value == QStringLiteral("mac"))
        m_host->setText(kMac);
    else if (value == QStringLiteral("network"))
        m_host->setText(kNetwork);
    else
        m_host->clear();
    render();
}

void MCPAccessSettings::applyEndpoint() {
    const std::optional<qint64> port = parseMcpPort(m_port->text());
    // An unusable port stops here with a message and without a request. The typed text stays for
    // correction.
    if (!port) {
        m_error = QStringLiteral("Enter a port between 1 and 65535.");
        render();
        return;
    }
    // Host and port travel together even if only one was edited, and the host goes out as typed.
    update(QStringLiteral("mcp.configure"),
           QJsonObject{{QStringLiteral("http"), QJsonObject{{QStringLiteral("host"), m_host->text()},
                                                            {QStringLiteral("port"), *port}}}});
}

// A change that arrives while another is being saved is dropped, not queued. render() still runs
// then, because a clicked switch has already flipped by the time this is called.
void MCPAccessSettings::update(const QString &method, const QJsonObject &params) {
    if (m_saving || !m_model) {
        render();
        return;
    }
    m_saving = true;
    render();
    detach(runUpdate(method, params), "A tool-server setting");
}

// Takes its arguments by value, since the references given to update() end before the call does.
// Failure comes back as text, and an empty result clears the previous message.
QCoro::Task<void> MCPAccessSettings::runUpdate(QString method, QJsonObject params) {
    const QPointer<MCPAccessSettings> self(this);
    QCoro::Task<std::optional<QString>> calling =
        callAndRefresh(m_model, std::move(method), std::move(params));
    const std::optional<QString> failure = co_await std::move(calling);
    if (!self)
        co_return;
    // m_saving has to be cleared before render(), which would otherwise show the panel as still
    // waiting.
    m_error = failure;
    m_saving = false;
    render();
}

// Can be called repeatedly: it sends nothing, and the widgets it sets do not report back as if the
// person had acted.
void MCPAccessSettings::render() {
    if (!m_model)
        return;
    const Snapshot &snapshot = m_model->snapshot();
    // The whole panel waits for each change, the keyboard staying on the switch that made it.
    ui::setBusy(*this, m_saving);
    setEnabled(m_model->connected());
    ui::showStored(*m_access, snapshot.agentAccess);
    ui::showStored(*m_stdio, snapshot.mcp.stdioEnabled);
    ui::showStored(*m_http, snapshot.mcp.httpEnabled);
    m_transports->setEnabled(snapshot.agentAccess);

    const QString exposure = this->exposure();
    // The selection follows the host text and is not stored anywhere. A key without an entry gives
    // -1, which leaves the box with nothing selected.
    m_exposure->setCurrentIndex(m_exposure->findData(exposure));
    m_host->setVisible(exposure == QStringLiteral("custom"));
    m_warning->setVisible(exposure != QStringLiteral("mac"));

    const MCPHTTPStatus &status = snapshot.mcpHttp;
    QColor secondary = ui::secondaryTextColor(this);
    // A filled dot in the accent colour while running, an empty one in the secondary colour otherwise.
    m_runningSymbol->setText(status.running ? QStringLiteral("\u25CF") : QStringLiteral("\u25CB"));
    QPalette dot = m_runningSymbol->palette();
    dot.setColor(QPalette::WindowText, status.running ? KelmTheme::accent(palette()) : secondary);
    m_runningSymbol->setPalette(dot);
    // Read out, the bare dot would be a shape; it says the state its colour shows.
    m_runningSymbol->setAccessibleName(status.running ? QStringLiteral("Status: running")
                                                      : QStringLiteral("Status: stopped"));
    m_running->setText(status.running ? QStringLiteral("HTTP running") : QStringLiteral("HTTP stopped"));
    // Guards first() below, which must not be called on an empty list. Without addresses the label
    // and the button are hidden, and their old contents stay unseen.
    const bool hasURLs = !status.urls.isEmpty();
    m_firstURL->setVisible(hasURLs);
    m_copyURL->setVisible(hasURLs);
    if (hasURLs) {
        m_firstURL->setText(status.urls.first());
        QMenu *menu = m_copyURL->menu();
        // Compares the addresses held as action data, because the titles are altered for display
        // and would not match.
        QStringList listed;
        for (const QAction *action : menu->actions())
            listed.append(action->data().toString());
        // Filled again only when the addresses change: an open menu stays open through refreshes.
        if (listed != status.urls) {
            menu->clear();
            for (const QString &url : status.urls) {
                // replace() works in place, so it is given a copy and the data keeps the real
                // address. A menu takes a single ampersand as a shortcut mark: a=1&b=2 must be
                // titled a=1&&b=2 to read correctly.
                QString title = url;
                QAction *action = menu->addAction(title.replace(u'&', QStringLiteral("&&")));
                action->setData(url);
            }
        }
    }
    // The failure of the person's own last change takes precedence; the server's reported error
    // shows only when there is none.
    m_errorView->setText(m_error ? m_error : status.error);
}

} // namespace kelm
