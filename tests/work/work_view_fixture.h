// A started AppModel over the scripted core whose snapshot the tests replace with work of their own, and
// the Work screen over it.
#pragma once

#include "../model/work_records.h"
#include "app_model_fixture.h"
#include "work/work_view.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace kelm::test {

struct WorkViewHarness {
    AppModelFixture fixture;
    QList<QUrl> openedURLs;

    WorkViewHarness() {
        SnapshotJson snapshot;
        snapshot.projectId = QStringLiteral("p1");
        snapshot.projects = {projectJson("p1", "Website")};
        fixture.serve(snapshot);
        AppModelSettings settings = AppModelFixture::fastSettings(*fixture.defaults);
        // The tests publish snapshots themselves: no refresh may replace them.
        settings.periodicRefresh = std::chrono::hours(1);
        fixture.make(settings);
    }

    AppModel &model() { return *fixture.model; }
    Defaults &defaults() { return *fixture.defaults; }

    void start() {
        await(model().start());
        ASSERT_TRUE(spinUntil([&] { return model().workLoaded(); }));
    }

    // Publishes the work with the projects and groups as the snapshot.
    void publish(const WorkSnapshot &work, const QList<Project> &projects,
                 const std::optional<QList<ProjectGroup>> &groups = std::nullopt) {
        Snapshot snapshot = model().snapshot();
        snapshot.work = work;
        snapshot.projects = projects;
        snapshot.projectGroups = groups;
        model().setSnapshot(std::move(snapshot));
    }

    std::unique_ptr<WorkView> view(std::optional<Collection> collection = std::nullopt,
                                   std::optional<Project> project = std::nullopt, bool compact = false) {
        auto made = std::make_unique<WorkView>(model(), std::move(collection), std::move(project), compact,
                                               nullptr, [this](const QUrl &url) { openedURLs.append(url); });
        made->resize(1200, 800);
        return made;
    }
};

// The keys of the rows a list model holds, in order.
inline QStringList rowKeys(const WorkListModel &model) {
    QStringList keys;
    for (int i = 0; i < model.rowCount(); ++i)
        keys.append(model.row(i).key);
    return keys;
}

} // namespace kelm::test
