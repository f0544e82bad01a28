/*
 * Talks to the core about the phone companion: each coroutine sends one named method with JSON
 * parameters and waits for the reply bytes. Replies that carry data are checked for shape and then
 * decoded into a record through the decode() overloads, while the two commands that change
 * something only have their reply's shape checked. Errors are not caught here, so a failed call or
 * an unreadable reply surfaces where the task is awaited. The pairing link is built separately,
 * from values the caller passes in.
 */
#include "services/companion_records.h"

#include "core/core_calling.h"
#include "core/core_error.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace kelm {

void decode(const JsonValue &value, CompanionDevice &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("name", out.name);
    object.read("createdAt", out.createdAt);
    object.read("revokedAt", out.revokedAt);
}

// Fields are read in this order, so when several required ones are missing, the first in the list
// is the one reported.
void decode(const JsonValue &value, CompanionSettings &out) {
    const JsonObject object(value);
    object.read("enabled", out.enabled);
    object.read("running", out.running);
    object.read("port", out.port);
    object.read("urls", out.urls);
    object.read("error", out.error);
    object.read("devices", out.devices);
}

void decode(const JsonValue &value, CompanionPairing &out) {
    const JsonObject object(value);
    object.read("code", out.code);
    object.read("fingerprint", out.fingerprint);
    object.read("expiresAt", out.expiresAt);
    object.read("urls", out.urls);
}

namespace companion {

namespace {

QJsonObject configureParams(bool enabled, qint64 port) {
    QJsonObject params;
    params.insert(QStringLiteral("enabled"), enabled);
    params.insert(QStringLiteral("port"), port);
    return params;
}

QJsonObject revokeParams(const QString &id) {
    QJsonObject params;
    params.insert(QStringLiteral("id"), id);
    return params;
}

// The reply parsed once; throws as requireContainer() does.
QJsonDocument container(const QByteArray &bytes) {
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Parse errors are tested first, because a failed parse also leaves a document that is neither
    // object nor array and would get the less precise message below.
    if (error.error != QJsonParseError::NoError)
        throw CoreError(QStringLiteral("The local core sent a reply that is not JSON: ") +
                        error.errorString() + QLatin1Char('.'));
    if (!document.isObject() && !document.isArray())
        throw CoreError(QStringLiteral("The local core sent a reply that is not a JSON object."));
    return document;
}

// An array where an object is wanted reads as an empty object, so it fails on the first required field.
template <class T> T decodeReply(const QByteArray &bytes) {
    // container() serves here as a check and a test of shape; the original bytes are then decoded
    // afresh. A reply of [] passes the check, is replaced by {} and fails in the decoder, while
    // broken text throws before decoding starts.
    return decodeRecord<T>(container(bytes).isObject() ? bytes : QByteArray("{}"));
}

} // namespace

void requireContainer(const QByteArray &bytes) {
    // The parsed document is dropped; only the throw matters.
    container(bytes);
}

// The client is held by reference across the suspension, so it must outlive the task. The same
// holds for the other three calls.
QCoro::Task<CompanionSettings> state(CoreCalling &client) {
    QCoro::Task<QByteArray> call = client.call(QStringLiteral("companion.state"), QJsonObject());
    const QByteArray bytes = co_await std::move(call);
    co_return decodeReply<CompanionSettings>(bytes);
}

QCoro::Task<void> configure(CoreCalling &client, bool enabled, qint64 port) {
    QJsonObject params = configureParams(enabled, port);
    QCoro::Task<QByteArray> call = client.call(QStringLiteral("companion.configure"), std::move(params));
    const QByteArray bytes = co_await std::move(call);
    // The content of the reply is ignored, so a caller that wants the resulting settings has to
    // ask for state() afterwards.
    requireContainer(bytes);
}

QCoro::Task<CompanionPairing> pairing(CoreCalling &client) {
    QCoro::Task<QByteArray> call = client.call(QStringLiteral("companion.pairing"), QJsonObject());
    const QByteArray bytes = co_await std::move(call);
    co_return decodeReply<CompanionPairing>(bytes);
}

// The id is taken by value so that the coroutine owns it, whatever happens to the caller's string.
QCoro::Task<void> revoke(CoreCalling &client, QString id) {
    QJsonObject params = revokeParams(id);
    QCoro::Task<QByteArray> call = client.call(QStringLiteral("companion.revoke"), std::move(params));
    const QByteArray bytes = co_await std::move(call);
    requireContainer(bytes);
}

QString pairingLink(const QString &url, const QString &fingerprint, const QString &code) {
    // The query's own characters stay as they are, except "&", which would split an item.
    static const QByteArray keep = "!$'()*+,;=:@/?";
    const auto item = [](const char *name, const QString &value) {
        return QString::fromLatin1(name) + QLatin1Char('=') +
               QString::fromLatin1(QUrl::toPercentEncoding(value, keep));
    };
    return QStringLiteral("kelm-pair://connect?") + item("url", url) + QLatin1Char('&') +
           item("fingerprint", fingerprint) + QLatin1Char('&') + item("code", code);
}

} // namespace companion

} // namespace kelm
