/*
 * Turns a method name and its parameters into the single line of JSON the core reads, and yields
 * the text that tells whether two calls are the same. Parameters are checked before anything is
 * built, so a request made here holds only numbers that JSON can carry.
 */
#include "core/core_request.h"

#include "core/core_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <cmath>

namespace kelm {

namespace {

// JSON has no NaN or infinity; the Qt writer would quietly send null instead.
bool isWritable(const QJsonValue &value) {
    // Arrays and objects are searched to the bottom, so one infinite number nested deep refuses
    // the whole request; empty ones pass.
    switch (value.type()) {
    case QJsonValue::Double:
        return std::isfinite(value.toDouble());
    case QJsonValue::Array:
        for (const QJsonValue &element : value.toArray()) {
            if (!isWritable(element))
                return false;
        }
        return true;
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (!isWritable(it.value()))
                return false;
        }
        return true;
    }
    default:
        return true;
    }
}

} // namespace

CoreRequest CoreRequest::make(const QString &method, const QJsonObject &params, const QString &key) {
    if (!isWritable(params))
        throw CoreError(QStringLiteral("The request could not be written as JSON: a number is not finite."));
    CoreRequest request;
    // Qt writes UUIDs in lower case, hence the conversion.
    request.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    request.method = method;
    QJsonObject object{
        {QStringLiteral("version"), 1},
        {QStringLiteral("id"), request.id},
        {QStringLiteral("method"), method},
        {QStringLiteral("params"), params},
    };
    // An empty key is left out of the object altogether rather than sent as an empty string.
    if (!key.isEmpty())
        object.insert(QStringLiteral("key"), key);
    // Compact output escapes newlines inside strings, so the newline below is
    // the only one on the line.
    request.line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    request.line.append('\n');
    return request;
}

// Leaves out the id, so repeats of a call match although each gets a fresh one. QJsonObject keeps
// its keys sorted, so the order of insertion makes no difference.
QByteArray CoreRequest::fingerprint(const QString &method, const QJsonObject &params) {
    return method.toUtf8() + '\n' + QJsonDocument(params).toJson(QJsonDocument::Compact);
}

bool CoreRequest::isLongRunning(const QString &method) {
    return method == u"team.workspace.archive" || method == u"team.workspace.restore" ||
           method == u"team.storage.clean" || method == u"team.storage.preview";
}

} // namespace kelm
