// Creates an agent connection or changes one: its name, the projects it may reach and the actions it may
// take. A creation then shows the connection's token once, with the Codex command and the MCP JSON for
// the chosen transport to copy; the token is kept nowhere and is gone when the sheet closes.
#pragma once

#include "integrations/model/mcp_connection_setup.h"
#include "model/agent_connection.h"

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

class QClipboard;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class QWidget;

namespace kelm {

class AppModel;
class CapabilitiesPicker;
class InlineError;
class ProjectAccessPicker;
namespace ui {
class AnnouncedLabel;
}

class ConnectionEditorSheet : public QDialog {
    Q_OBJECT
public:
    // Holds the token as plain text, so a copy of this struct keeps the secret alive as well.
    // created() hands out a reference and makes no such copy.
    struct CreatedConnection {
        Credential credential;
        QString token;
    };

    // Without a credential the sheet creates a connection, with one it changes that one:
    // ConnectionsSheet passes std::nullopt from its New connection button and a row's credential
    // from Configure. The definitions come by value, so the list stays the sheet's own when the
    // snapshot it was read from is replaced.
    ConnectionEditorSheet(AppModel &model, std::optional<Credential> credential,
                          std::optional<QString> selectedProjectID, QList<CapabilityDefinition> definitions,
                          QWidget *parent = nullptr);

    // Where copies go; the application's clipboard by default.
    void setClipboard(QClipboard *clipboard) { m_clipboard = clipboard; }

    // A reference into the sheet, as with access(), capabilities() and created(). ConnectionsSheet
    // opens the sheet with Qt::WA_DeleteOnClose, so take a copy of whatever is needed after
    // closing.
    const std::optional<Credential> &credential() const { return m_credential; }
    QString name() const;
    void setName(const QString &name);
    const ProjectAccessSelection &access() const { return m_access; }
    void setAccess(const ProjectAccessSelection &access);
    const CapabilitySelection &capabilities() const { return m_capabilities; }
    void setCapabilities(const CapabilitySelection &capabilities);
    const std::optional<CreatedConnection> &created() const { return m_created; }
    bool saving() const { return m_saving; }
    std::optional<QString> error() const { return m_error; }
    std::optional<QString> copied() const { return m_copied; }
    MCPConnectionTransport transport() const { return m_transport; }
    void setTransport(MCPConnectionTransport transport);
    QString httpURL() const { return m_httpURL; }
    void setHttpURL(const QString &url);
    bool primaryEnabled() const;
    std::optional<QString> readinessNote() const;

    QStringList connectionURLs() const;
    MCPConnectionSetup setup(const QString &connectionID) const;

    void save();
    void reload();
    void copyCommand();
    void copyConfiguration();

    void reject() override; // refused while saving

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The parameters come by value so that the coroutine's frame owns them; a reference could
    // dangle once the caller has returned and the call is still waiting.
    QCoro::Task<void> runCreate(QJsonObject params);
    QCoro::Task<void> runConfigure(QJsonObject params);
    QCoro::Task<void> runReload();
    void buildForm();
    void buildCreated();
    void showCreated();
    void render();
    void copy(const QString &text, const QString &confirmation);

    // Turns null when the model is destroyed, so test it before use, above all after a co_await.
    QPointer<AppModel> m_model;
    std::optional<Credential> m_credential;
    ProjectAccessSelection m_access;
    CapabilitySelection m_capabilities;
    QList<CapabilityDefinition> m_definitions;
    std::optional<CreatedConnection> m_created;
    // Has to be cleared after a failed save too, or reject() would go on refusing and the sheet
    // could not be dismissed.
    bool m_saving = false;
    std::optional<QString> m_error;
    std::optional<QString> m_copied;
    MCPConnectionTransport m_transport = MCPConnectionTransport::Stdio;
    QString m_httpURL;
    QPointer<QClipboard> m_clipboard;

    // Has no initial value, like the other members here without "= nullptr": the constructor must
    // assign it before anything reads it.
    QStackedWidget *m_pages;
    // The form.
    QWidget *m_nameBlock = nullptr;
    QLineEdit *m_nameField = nullptr;
    QLabel *m_nameHeadline = nullptr;
    QScrollArea *m_scroll;
    ProjectAccessPicker *m_projectPicker;
    CapabilitiesPicker *m_capabilitiesPicker;
    InlineError *m_formError;
    QPushButton *m_reload;
    QProgressBar *m_progress;
    QPushButton *m_cancel;
    QPushButton *m_primary;
    // The created screen.
    QWidget *m_createdPage = nullptr;
    // The pointers of this screen start null, so code that may run before the page is built can
    // test them first.
    QLabel *m_createdName = nullptr;
    QWidget *m_createdSummarySlot = nullptr;
    QLabel *m_token = nullptr;
    QRadioButton *m_stdio = nullptr;
    QRadioButton *m_http = nullptr;
    QWidget *m_httpBlock = nullptr;
    QComboBox *m_endpoints = nullptr;
    QLabel *m_readiness = nullptr;
    ui::AnnouncedLabel *m_copiedView = nullptr;
    InlineError *m_createdError = nullptr;
};

} // namespace kelm
