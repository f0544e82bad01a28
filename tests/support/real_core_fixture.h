// The real stand-in core (node localcore/core.cjs) in a throwaway workspace, and the settings of an
// AppModel over it. Tests that need it skip where node is not installed.
#pragma once

#include "core/core_client.h"
#include "platform/defaults.h"
#include "state/app_model.h"
#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace kelm::test {

// No core holds the workspace folder any more: its lock is gone, or names a process that has ended.
inline bool coreLetGo(const QString &data) {
    QFile lock(QDir(data).filePath(QStringLiteral("workspace.lock")));
    if (!lock.open(QIODevice::ReadOnly))
        return true;
    const QByteArray pid = lock.readLine().trimmed();
    return pid.isEmpty() || !QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid));
}

// The process of the core that holds the workspace folder `data`, from its lock; 0 when none does.
inline qint64 lockedCorePid(const QString &data) {
    QFile lock(QDir(data).filePath(QStringLiteral("workspace.lock")));
    if (!lock.open(QIODevice::ReadOnly))
        return 0;
    return lock.readLine().trimmed().toLongLong();
}

// Replaces what `pattern` matches in every file of a stopped core's folder.
inline void rewriteFolder(const QString &data, const QRegularExpression &pattern, const QString &to) {
    QDirIterator files(data, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        if (!text.contains(pattern))
            continue;
        text.replace(pattern, to);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
}

inline QString nodeProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("node"));
}

struct RealCore {
    QTemporaryDir data;
    QTemporaryDir config;
    Defaults defaults{config.filePath(QStringLiteral("defaults.json"))};
    std::shared_ptr<CoreClient> client;

    explicit RealCore(const QString &node, CoreClientOptions options = {})
        : client(std::make_shared<CoreClient>(node, localCorePath("core.cjs"), data.path(),
                                              std::move(options))) {}

    AppModelSettings appSettings() {
        AppModelSettings settings;
        settings.defaults = &defaults;
        settings.workspace = QStringLiteral("normal");
        return settings;
    }
};

// A new run over a stopped core's workspace: a new core over the same data, the defaults read again from
// their file.
struct RestartedCore {
    Defaults defaults;
    std::shared_ptr<CoreClient> client;
    AppModelSettings settings;

    RestartedCore(RealCore &before, const QString &node)
        : defaults(before.config.filePath(QStringLiteral("defaults.json")))
        , client(std::make_shared<CoreClient>(node, localCorePath("core.cjs"), before.data.path()))
        , settings(before.appSettings()) {
        settings.defaults = &defaults;
    }
    RestartedCore(const RestartedCore &) = delete;
    RestartedCore &operator=(const RestartedCore &) = delete;
};

// The application started again over the workspace a first run left, showing `projectID`: it writes what
// that run kept for the next start. Whether `entry` came to be titled `title` with nothing left to write
// within `bound`; the model stays for what the caller checks after.
struct NextStart {
    RestartedCore restarted;
    AppModel model;

    NextStart(RealCore &first, const QString &node)
        : restarted(first, node)
        , model(restarted.client, nullptr, restarted.settings) {}

    [[nodiscard]] bool writes(const QString &projectID, const QString &entry, const QString &title,
                              std::chrono::milliseconds bound = std::chrono::seconds(20)) {
        await(model.start());
        EXPECT_TRUE(model.connected()) << model.errorMessage().value_or(QString()).toStdString();
        if (!model.connected())
            return false;
        model.switchProject(projectID);
        return spinUntil(
            [&] {
                const std::optional<Entry> stored = findEntry(model.snapshot().entries, entry);
                return model.outlineChanges().isEmpty() && !model.outlineWriterRunning() && stored &&
                       stored->title == title;
            },
            bound);
    }
};

// The project most flows start from ("Website", in Europe/Berlin, with its three collections), shown.
inline void createWebsiteProject(AppModel &app, CoreClient &client) {
    await(client.call(QStringLiteral("project.create"),
                      QJsonObject{{"name", "Website"}, {"timezone", "Europe/Berlin"}}));
    await(app.refresh());
}

// A project member as most flows add one: no emoji, the default model and restricted execution.
struct NewMember {
    QString projectId;
    QString name = QStringLiteral("Ada");
    QString instructions;
    QString repositoryPath;
    QJsonArray capabilities{QStringLiteral("project.read")};

    QJsonObject saveParams() const {
        return {{"projectId", projectId},
                {"role", "project_member"},
                {"name", name},
                {"instructions", instructions},
                {"emoji", QJsonValue::Null},
                {"repositoryPath", repositoryPath},
                {"networkAccess", false},
                {"model", ""},
                {"reasoningEffort", QJsonValue::Null},
                {"executionAccess", "restricted"},
                {"capabilities", capabilities}};
    }
};

// Saves the member on the core; its id, empty where the core refused.
inline QString saveMember(CoreClient &client, const NewMember &member) {
    return QJsonDocument::fromJson(await(client.call(QStringLiteral("team.save"), member.saveParams())))
        .object()
        .value(QStringLiteral("memberId"))
        .toString();
}

// A core call's reply, as an object.
inline QJsonObject callObject(CoreClient &client, const QString &method, const QJsonObject &params) {
    return QJsonDocument::fromJson(await(client.call(method, params))).object();
}

// A member of a new "Website" project, with the conversation the core opened for it.
// A new backlog entry titled `title` in the collection `collectionID`, made by the core directly; its id.
inline QString createEntry(CoreClient &client, const QString &collectionID, const QString &title) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    callObject(client, QStringLiteral("entry.create"),
               {{"id", id},
                {"collectionId", collectionID},
                {"title", title},
                {"parentId", QJsonValue::Null},
                {"beforeId", QJsonValue::Null},
                {"placement", "backlog"}});
    return id;
}

// A new project `name` (in UTC) made by the core directly, and its first collection.
struct NewProject {
    QString projectID;
    QString collectionID;
};

inline NewProject createProject(CoreClient &client, const QString &name) {
    NewProject made;
    made.projectID =
        callObject(client, QStringLiteral("project.create"), {{"name", name}, {"timezone", "UTC"}})
            .value(QStringLiteral("id"))
            .toString();
    made.collectionID = callObject(client, QStringLiteral("system.snapshot"), {{"projectId", made.projectID}})
                            .value("collections")
                            .toArray()
                            .first()
                            .toObject()
                            .value("id")
                            .toString();
    return made;
}

// A project holding one entry titled `title`, made over the core of `first`, which then lets its folder go
// so that an application can start its own core there. Fails the test when the folder is never let go.
struct SeededEntry {
    NewProject site;
    QString entry;
};
inline SeededEntry seedEntryAndLetGo(RealCore &first, const QString &title) {
    SeededEntry seeded{createProject(*first.client, QStringLiteral("Site")), {}};
    seeded.entry = createEntry(*first.client, seeded.site.collectionID, title);
    first.client.reset();
    EXPECT_TRUE(spinUntil([&] { return coreLetGo(first.data.path()); })) << "the first core kept its folder";
    return seeded;
}

struct WebsiteMember {
    QString memberId;
    QString conversationId;
};

inline WebsiteMember addWebsiteMember(CoreClient &client, const QString &repositoryPath) {
    const QString projectId = callObject(client, QStringLiteral("project.create"),
                                         {{"name", "Website"}, {"timezone", "Europe/Berlin"}})
                                  .value(QStringLiteral("id"))
                                  .toString();
    WebsiteMember website;
    website.memberId = saveMember(client, {.projectId = projectId, .repositoryPath = repositoryPath});
    if (!website.memberId.isEmpty())
        website.conversationId =
            callObject(client, QStringLiteral("team.state"), {{"memberId", website.memberId}})
                .value(QStringLiteral("conversationId"))
                .toString();
    return website;
}

// A member "Bo" working on "Paint the door" in the first collection, whose workflow's second step asks
// the owner "Which colour?": the run soon waits on the owner with a Work feedback request.
struct AskingRun {
    QString memberID;
    QString conversationID;
};

inline AskingRun startAskingRun(AppModel &app, CoreClient &client, const QString &repositoryPath) {
    const Collection collection = app.snapshot().collections.first();
    auto step = [](const QString &title, const QString &instructions) {
        return QJsonObject{{"title", title},
                           {"instructions", instructions},
                           {"requireApproval", false},
                           {"groupId", QJsonValue::Null},
                           {"fields", QJsonArray{}}};
    };
    callObject(client, "workflow.save",
               {{"collectionId", collection.id},
                {"expectedRevision", collection.revision},
                {"groups", QJsonArray{}},
                {"steps", QJsonArray{step("Build", ""), step("Ask", "Which colour?"), step("Ship", "")}}});
    const QJsonObject entry = callObject(client, "entry.create",
                                         {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                          {"collectionId", collection.id},
                                          {"title", "Paint the door"},
                                          {"parentId", QJsonValue::Null},
                                          {"beforeId", QJsonValue::Null},
                                          {"placement", "backlog"}});
    AskingRun run;
    run.memberID = saveMember(client, {.projectId = app.snapshot().projectId.value_or(QString()),
                                       .name = "Bo",
                                       .repositoryPath = repositoryPath,
                                       .capabilities = {"project.read", "work.execute"}});
    run.conversationID =
        callObject(client, "team.startTasks",
                   {{"requestId", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                    {"projectId", app.snapshot().projectId.value_or(QString())},
                    {"memberId", run.memberID},
                    {"entries", QJsonArray{QJsonObject{{"id", entry.value("id")},
                                                       {"expectedRevision", entry.value("revision")}}}},
                    {"instructions", ""}})
            .value("conversationId")
            .toString();
    return run;
}

} // namespace kelm::test

#define KELM_NODE_OR_SKIP(node)                                                                              \
    const QString node = ::kelm::test::nodeProgram();                                                        \
    if (node.isEmpty())                                                                                      \
    GTEST_SKIP() << "node is not installed"
