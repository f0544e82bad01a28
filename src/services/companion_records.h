// The phone companion's records as the core sends them, and the four companion methods.
#pragma once

#include "model/json_decoder.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelm {

class CoreCalling;

struct CompanionDevice {
    QString id;
    QString name;
    QString createdAt;
    std::optional<QString> revokedAt; // a revoked device is not listed

    bool revoked() const { return revokedAt.has_value(); }
};

// The reply of "companion.state".
struct CompanionSettings {
    bool enabled = false;
    bool running = false;
    qint64 port = 0; // only ever sent back unchanged
    QList<QString> urls;
    std::optional<QString> error;
    QList<CompanionDevice> devices; // revoked ones included
};

// The reply of "companion.pairing": one single-use offer.
struct CompanionPairing {
    QString code;
    QString fingerprint;
    QString expiresAt; // UTC with fractional seconds
    QList<QString> urls;
};

void decode(const JsonValue &value, CompanionDevice &out);
void decode(const JsonValue &value, CompanionSettings &out);
void decode(const JsonValue &value, CompanionPairing &out);

namespace companion {

// Sent through the Team model's client; every failure of the call or of reading the reply is thrown
// unchanged.
QCoro::Task<CompanionSettings> state(CoreCalling &client);
QCoro::Task<void> configure(CoreCalling &client, bool enabled, qint64 port);
QCoro::Task<CompanionPairing> pairing(CoreCalling &client);
QCoro::Task<void> revoke(CoreCalling &client, QString id);

// A reply must be a JSON object or array; a bare value or broken text throws the parser's message.
void requireContainer(const QByteArray &bytes);
// kelm-pair://connect?url=…&fingerprint=…&code=…, each value encoded as a query component.
QString pairingLink(const QString &url, const QString &fingerprint, const QString &code);

} // namespace companion

} // namespace kelm
