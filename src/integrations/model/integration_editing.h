// What the integration editor sends: the connection parameters of a save, and the save itself under the
// credential journal (validate, track and store a new token, track a replaced one, save).
#pragma once

#include "model/integration_connection.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kelm {

class CoreCalling;
class IntegrationCredentialJournal;

struct IntegrationDraft {
    QString name;
    QString transport = QStringLiteral("http");
    QString appPath;
    QString endpoint = QStringLiteral("http://127.0.0.1:37373/mcp");
    QString token; // as typed
    bool allowInsecure = false;
    qint64 maxArgumentBytes = 65536;

    // The fields of an existing connection; the token stays empty, the path stays when it has none.
    void fill(const IntegrationConnection &connection);
};

struct IntegrationSavePlan {
    QJsonObject params;
    std::optional<QString> newToken; // trimmed; none when blank
    QString reference;               // the credentialRef sent
    std::optional<QString> replaced; // the edited connection's reference, when the save drops it
};

// `editing` is the connection being edited, none when adding under `newID`.
IntegrationSavePlan planIntegrationSave(const std::optional<IntegrationConnection> &editing,
                                        const QString &newID, const IntegrationDraft &draft);

using IntegrationTokenSaver = std::function<QCoro::Task<void>(QString token, QString reference)>;

// Runs the plan as one journal mutation; throws the first failure.
QCoro::Task<void> saveIntegration(CoreCalling &client, IntegrationCredentialJournal &journal,
                                  IntegrationTokenSaver saveToken, IntegrationSavePlan plan);

// The choices of "Maximum tool argument size": the four sizes, and `current` when it is none of them.
QList<QPair<QString, qint64>> integrationArgumentLimits(qint64 current);

} // namespace kelm
