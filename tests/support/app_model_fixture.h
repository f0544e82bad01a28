// An AppModel over a scripted core, with its user defaults in a temporary folder and short timers.
#pragma once

#include "fake_core_fixture.h"
#include "platform/defaults.h"
#include "snapshot_json.h"
#include "state/app_model.h"
#include "test_support.h"

#include <QTemporaryDir>

#include <memory>

namespace kelm::test {

// Drives a real AppModel against scripted core replies, and builds the JSON records those replies
// carry. Tests script a snapshot with serve(), create the model with make(), then let it refresh.
// The members depend on their order: the defaults file lies in the folder, and the model's
// settings hold a bare pointer to the defaults, so the model is destroyed first and the folder
// last.
struct AppModelFixture {
    QTemporaryDir folder;
    std::unique_ptr<Defaults> defaults = std::make_unique<Defaults>(folder.filePath("defaults.json"));
    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    std::unique_ptr<AppModel> model;

    AppModelFixture() {
        core->reply("system.workSnapshot", FakeReply::ok(workSummaryJson(workJson(), velocityJson())));
    }

    static AppModelSettings fastSettings(Defaults &defaults) {
        AppModelSettings settings;
        settings.defaults = &defaults;
        settings.workspace = QStringLiteral("normal");
        settings.changeDebounce = std::chrono::milliseconds(20);
        settings.workSummaryDelay = std::chrono::milliseconds(5);
        settings.periodicRefresh = std::chrono::milliseconds(40);
        settings.teamRefreshDelay = std::chrono::milliseconds(5);
        return settings;
    }

    AppModel &make(AppModelSettings settings) {
        // A second call builds the new model before the old one is destroyed, so both briefly
        // share the core, and a reference returned earlier dangles afterwards.
        model = std::make_unique<AppModel>(core, nullptr, std::move(settings));
        return *model;
    }
    AppModel &make() { return make(fastSettings(*defaults)); }

    // Answers every "system.snapshot" with `snapshot`.
    void serve(const SnapshotJson &snapshot) {
        core->reply("system.snapshot", FakeReply::ok(snapshot.bytes()));
    }
};

// One project with collections, as most tests need it.
struct ProjectJson {
    QString id = newID();
    QString name;
    QStringList collections;

    explicit ProjectJson(QString projectName, int collectionCount = 2)
        : name(std::move(projectName)) {
        for (int i = 0; i < collectionCount; ++i)
            collections.append(newID());
    }

    QJsonObject project() const { return projectJson(id, name); }

    // The caller's array has to include project() itself, as nothing here adds it. Collections are
    // numbered from 0: "Website" gives "Website collection 0" at position 0, then "Website
    // collection 1" at position 1.
    SnapshotJson snapshot(const QJsonArray &allProjects) const {
        SnapshotJson snapshot;
        snapshot.projectId = id;
        snapshot.projects = allProjects;
        for (qsizetype i = 0; i < collections.size(); ++i)
            snapshot.collections.append(collectionJson(
                collections.at(i), id, name + QStringLiteral(" collection %1").arg(i), double(i)));
        return snapshot;
    }
    SnapshotJson snapshot() const { return snapshot(QJsonArray{project()}); }
};

} // namespace kelm::test
