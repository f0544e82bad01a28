// Agent connections: the credentials with which outside coding agents reach the core's tool server. Lists
// each with its project scope, allowed actions and creation date, opens the connection editor for a new or
// an existing one, revokes them, and holds the tool-server access settings. Everything shown comes from the
// snapshot; the sheet keeps only which revocations run and its last error.
#pragma once

#include "model/agent_connection.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <optional>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace kelm {

class AppModel;
class EmptyState;
class InlineError;
class MCPAccessSettings;

class ConnectionsSheet : public QDialog {
    Q_OBJECT
public:
    explicit ConnectionsSheet(AppModel &model, QWidget *parent = nullptr);

    const QSet<QString> &revoking() const { return m_revoking; }
    std::optional<QString> error() const { return m_error; }
    MCPAccessSettings *accessSettings() const { return m_settings; }
    // The editor sheet open now, if any.
    QDialog *editor() const { return m_editor; }

    // Opens the connection editor: for a new connection without one.
    void openEditor(const std::optional<Credential> &credential);
    // Revokes at once, without asking.
    void revoke(const Credential &credential);

private:
    struct Row {
        QWidget *widget = nullptr;
        Credential shown;
    };

    QCoro::Task<void> runRevoke(Credential credential);
    void syncRows();
    QWidget *makeRow(const Credential &credential);
    void render();

    QPointer<AppModel> m_model;
    QSet<QString> m_revoking;
    std::optional<QString> m_error;
    QHash<QString, Row> m_rows;
    QPointer<QDialog> m_editor;

    InlineError *m_errorView;
    MCPAccessSettings *m_settings;
    EmptyState *m_empty;
    QScrollArea *m_list;
    QVBoxLayout *m_rowsLayout;
};

} // namespace kelm
