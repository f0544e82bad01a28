// The panel at the head of the agent connections sheet: agent access, the tool server over stdio and
// HTTP, the HTTP endpoint and whether the HTTP server runs. Every setting lives in the core; the panel
// keeps only the endpoint being typed, a busy flag and its last error. Each change is one core call
// followed by a refresh, so a switch shows its new position once the snapshot carries it.
#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kelm {

class AppModel;
class InlineError;
class SwitchButton;

class MCPAccessSettings : public QWidget {
    Q_OBJECT
public:
    explicit MCPAccessSettings(AppModel &model, QWidget *parent = nullptr);

    QString host() const;
    QString port() const;
    void setHost(const QString &host);
    void setPort(const QString &port);
    QString exposure() const;
    bool saving() const { return m_saving; }
    std::optional<QString> error() const { return m_error; }

    // One core call, then a refresh; its failure shows in the panel.
    void update(const QString &method, const QJsonObject &params);
    void applyEndpoint();
    // The endpoint of the snapshot into the fields, over whatever was typed.
    void loadEndpoint();

private:
    QCoro::Task<void> runUpdate(QString method, QJsonObject params);
    void chooseExposure(int index);
    void render();

    QPointer<AppModel> m_model;
    bool m_saving = false;
    std::optional<QString> m_error;
    bool m_hasEndpoint = false;
    QString m_loadedHost;
    qint64 m_loadedPort = 0;

    SwitchButton *m_access;
    QWidget *m_transports;
    SwitchButton *m_stdio;
    SwitchButton *m_http;
    QComboBox *m_exposure;
    QLineEdit *m_port;
    QPushButton *m_apply;
    QLineEdit *m_host;
    QLabel *m_warning;
    QLabel *m_runningSymbol;
    QLabel *m_running;
    QLabel *m_firstURL;
    QToolButton *m_copyURL;
    InlineError *m_errorView;
};

} // namespace kelm
