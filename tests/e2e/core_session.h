// The bundled core spoken to directly by an end-to-end test, before or after the application runs over
// the same workspace.
#pragma once

#include "e2e_support.h"
#include "test_support.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>

namespace kelm::e2e {

// The bundled core spoken to directly, one request a line, while the application is not running.
class CoreSession {
public:
    CoreSession(const QString &bundle, const QProcessEnvironment &environment) {
        process.setProcessEnvironment(environment);
        process.setChildProcessModifier(endWithTheTest);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(bundle + QStringLiteral("/Contents/Helpers/node"),
                      {bundle + QStringLiteral("/Contents/Resources/core.cjs")});
    }

    ~CoreSession() { close(); }

    bool started() { return process.waitForStarted(); }

    // The reply's result, or an object with "error" when the core refused or did not answer.
    QJsonObject call(const QString &method, const QJsonObject &params) {
        using namespace std::chrono_literals;
        const QString id = QString::number(++lastId);
        const QJsonObject request{{QStringLiteral("version"), 1},
                                  {QStringLiteral("id"), id},
                                  {QStringLiteral("method"), method},
                                  {QStringLiteral("params"), params}};
        process.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        QJsonObject reply;
        kelm::test::spinUntilOrTimeout(
            [&] {
                buffer += process.readAllStandardOutput();
                qsizetype end = 0;
                while ((end = buffer.indexOf('\n')) >= 0) {
                    const QJsonObject line = QJsonDocument::fromJson(buffer.left(end)).object();
                    buffer.remove(0, end + 1);
                    if (line.value(QStringLiteral("id")).toString() == id)
                        reply = line;
                }
                return !reply.isEmpty() || process.state() == QProcess::NotRunning;
            },
            15s);
        if (!reply.value(QStringLiteral("ok")).toBool())
            return {{QStringLiteral("error"), reply.isEmpty()
                                                  ? QStringLiteral("no answer to ") + method
                                                  : QString::fromUtf8(QJsonDocument(reply).toJson())}};
        return reply.value(QStringLiteral("result")).toObject();
    }

    QJsonObject createProject(const QString &name) {
        return call(QStringLiteral("project.create"),
                    {{QStringLiteral("name"), name}, {QStringLiteral("timezone"), QStringLiteral("UTC")}});
    }

    // The id of the project's collection called `name` ("Features" is made with every project); empty when
    // it has none.
    QString collectionNamed(const QJsonValue &projectID, const QString &name) {
        const QJsonObject snapshot =
            call(QStringLiteral("system.snapshot"), {{QStringLiteral("projectId"), projectID}});
        for (const QJsonValue &collection : snapshot.value(QStringLiteral("collections")).toArray()) {
            if (collection[QStringLiteral("name")].toString() == name)
                return collection[QStringLiteral("id")].toString();
        }
        return {};
    }

    // An entry titled `title` at the end of the collection's backlog; its record, or an object with "error".
    QJsonObject addEntry(const QString &collectionID, const QString &title) {
        return call(QStringLiteral("entry.create"),
                    {{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                     {QStringLiteral("collectionId"), collectionID},
                     {QStringLiteral("title"), title},
                     {QStringLiteral("parentId"), QJsonValue::Null},
                     {QStringLiteral("beforeId"), QJsonValue::Null},
                     {QStringLiteral("placement"), QStringLiteral("backlog")}});
    }

    // A member of the project called Product Engineer, who may read it and works in `repositoryPath`.
    QJsonObject saveMember(const QJsonValue &projectID, const QString &repositoryPath) {
        return call(QStringLiteral("team.save"),
                    {{QStringLiteral("projectId"), projectID},
                     {QStringLiteral("role"), QStringLiteral("project_member")},
                     {QStringLiteral("name"), QStringLiteral("Product Engineer")},
                     {QStringLiteral("instructions"), QStringLiteral("Help.")},
                     {QStringLiteral("emoji"), QJsonValue::Null},
                     {QStringLiteral("repositoryPath"), repositoryPath},
                     {QStringLiteral("networkAccess"), false},
                     {QStringLiteral("model"), QString()},
                     {QStringLiteral("reasoningEffort"), QJsonValue::Null},
                     {QStringLiteral("executionAccess"), QStringLiteral("restricted")},
                     {QStringLiteral("capabilities"), QJsonArray{QStringLiteral("project.read")}}});
    }

    // Asks for the member's conversation until it matches, or gives up after a while.
    QJsonObject stateWhen(const QString &memberId, const std::function<bool(const QJsonObject &)> &matches) {
        using namespace std::chrono_literals;
        QJsonObject state;
        kelm::test::spinUntilOrTimeout(
            [&] {
                state = call(QStringLiteral("team.state"), {{QStringLiteral("memberId"), memberId}});
                if (state.contains(QStringLiteral("error")) || matches(state))
                    return true;
                kelm::test::spinFor(100ms);
                return false;
            },
            20s);
        return state;
    }

    void close() {
        if (process.state() == QProcess::NotRunning)
            return;
        process.closeWriteChannel();
        if (!process.waitForFinished(10000)) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished();
        }
    }

private:
    QProcess process;
    QByteArray buffer;
    int lastId = 0;
};

} // namespace kelm::e2e
