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

    // Throws CoreError when `params` holds a number JSON cannot carry.
    static CoreRequest make(const QString &method, const QJsonObject &params);
    // Methods that move or scan whole workspaces get far longer to answer.
    static bool isLongRunning(const QString &method);
};

// How long calls wait for their reply.
struct CoreTimeouts {
    std::chrono::milliseconds call{std::chrono::seconds(30)};
    std::chrono::milliseconds longRunning{std::chrono::minutes(30)};
    // How long a core asked to end is given to end by itself before it is killed.
    std::chrono::milliseconds exit{std::chrono::seconds(5)};

    std::chrono::milliseconds forMethod(const QString &method) const {
        return CoreRequest::isLongRunning(method) ? longRunning : call;
    }
};

} // namespace kelm
