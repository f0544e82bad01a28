#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <chrono>

namespace kelm {

// One request line to the core.
struct CoreRequest {
    QString id; // fresh upper-case UUID
    QString method;
    QByteArray line; // compact JSON object and its newline

    // Throws CoreError when `params` holds a number JSON cannot carry. A `key` names the earlier request
    // this one repeats.
    static CoreRequest make(const QString &method, const QJsonObject &params, const QString &key = {});
    // What makes two calls the same call: the method and the parameters as written.
    static QByteArray fingerprint(const QString &method, const QJsonObject &params);
    // Methods that move or scan whole workspaces get far longer to answer.
    static bool isLongRunning(const QString &method);
};

// How long calls wait for their reply.
struct CoreTimeouts {
    std::chrono::milliseconds call{std::chrono::seconds(30)};
    std::chrono::milliseconds longRunning{std::chrono::minutes(30)};
    // How long a core asked to end is given to end by itself before it is killed.
    std::chrono::milliseconds exit{std::chrono::seconds(5)};
    // How long a call left without an answer in time makes the same call a repeat of it, when nobody took
    // its late answer.
    std::chrono::milliseconds repeatable{std::chrono::minutes(10)};

    std::chrono::milliseconds forMethod(const QString &method) const {
        return CoreRequest::isLongRunning(method) ? longRunning : call;
    }
};

} // namespace kelm
