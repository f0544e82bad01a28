// An AppModel over the scripted core, with its defaults in a temporary folder, for the window tests.
#pragma once

#include "fake_core_fixture.h"
#include "platform/defaults.h"
#include "snapshot_json.h"
#include "state/app_model.h"
#include "test_support.h"

#include <QTemporaryDir>

#include <memory>

namespace kelm::test {

struct WindowHarness {
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    std::unique_ptr<AppModel> model;

    // Project P1 "Alpha" with collections C1 "Features", C2 "Bugs", C3 "Ideas" and project P2 "Beta".
    static SnapshotJson alpha() {
        SnapshotJson snapshot;
        snapshot.projectId = QStringLiteral("P1");
        snapshot.projects = {projectJson("P1", "Alpha"), projectJson("P2", "Beta")};
        snapshot.collections = {collectionJson("C1", "P1", "Features", 0),
                                collectionJson("C2", "P1", "Bugs", 1),
                                collectionJson("C3", "P1", "Ideas", 2)};
        return snapshot;
    }

    // A task run of collection C1 (or another) in the given state.
    static QJsonObject
    runJson(const QString &status, const QString &collectionId = QStringLiteral("C1"),
            std::optional<QString> waitingFor = std::nullopt,
            std::optional<QString> claimExpiresAt = QStringLiteral("2999-01-01T00:00:00Z")) {
        QJsonObject run{{"id", newID()},
                        {"entryId", newID()},
                        {"collectionId", collectionId},
                        {"title", "Run"},
                        {"status", status},
                        {"actorId", "agent"},
                        {"actorName", "Agent"},
                        {"startedAt", "2024-05-01T09:00:00Z"},
                        {"updatedAt", "2024-05-01T09:00:00Z"},
                        {"checkpoint", ""},
                        {"nextAction", ""},
                        {"statusSince", "2024-05-01T09:00:00Z"},
                        {"sessionUrl", ""},
                        {"revision", 1}};
        if (waitingFor)
            run.insert("waitingFor", *waitingFor);
        if (claimExpiresAt)
            run.insert("claimExpiresAt", *claimExpiresAt);
        return run;
    }

    // The snapshot's bytes with task runs added.
    static QByteArray withRuns(const SnapshotJson &snapshot, const QJsonArray &runs) {
        QJsonObject object = snapshot.object();
        object.insert("runs", runs);
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

    explicit WindowHarness(const SnapshotJson &snapshot = alpha())
        : WindowHarness(snapshot.bytes()) {}

    explicit WindowHarness(const QByteArray &snapshot) {
        defaults = std::make_unique<Defaults>(dir.filePath(QStringLiteral("defaults.json")));
        core->reply(QStringLiteral("system.snapshot"), FakeReply::ok(snapshot));
        // Leaving a collection page cleans up its quick-add entries.
        core->reply(QStringLiteral("entry.cleanup"), FakeReply::ok("{}"));
        core->reply(QStringLiteral("system.workSnapshot"),
                    FakeReply::ok(workSummaryJson(workJson(), velocityJson())));
        AppModelSettings settings;
        settings.defaults = defaults.get();
        settings.workspace = QStringLiteral("normal");
        settings.changeDebounce = std::chrono::milliseconds(5);
        settings.workSummaryDelay = std::chrono::milliseconds(5);
        settings.teamRefreshDelay = std::chrono::milliseconds(5);
        model = std::make_unique<AppModel>(core, nullptr, settings);
    }

    void setSnapshot(const SnapshotJson &snapshot) {
        core->reply(QStringLiteral("system.snapshot"), FakeReply::ok(snapshot.bytes()));
    }

    void start() { await(model->start()); }
};

// What a whole application is made over in a test: a fake core answering with Alpha, and the settings.
struct AppHarness {
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    AppModelSettings settings;

    AppHarness() {
        core->reply(QStringLiteral("system.snapshot"), FakeReply::ok(WindowHarness::alpha().bytes()));
        core->reply(QStringLiteral("system.workSnapshot"),
                    FakeReply::ok(workSummaryJson(workJson(), velocityJson())));
        settings.defaults = &defaults;
        settings.workspace = QStringLiteral("normal");
    }
};

} // namespace kelm::test
