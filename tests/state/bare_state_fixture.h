// The parts of the application state built one by one, as AppModel builds them, over a scripted core and
// user defaults in a temporary folder. Tests of one part use the parts it stands on.
#pragma once

#include "fake_core_fixture.h"
#include "platform/defaults.h"
#include "snapshot_json.h"
#include "state/navigator.h"
#include "state/outline_editor.h"
#include "state/snapshot_store.h"
#include "state/team_bridge.h"
#include "team/model/team_model.h"
#include "team/model/team_tabs.h"
#include "test_support.h"

#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace kelm::test {

struct BareState {
    static SnapshotStore::Timings quietTimings() {
        // Only the refreshes a test asks for run.
        return {std::chrono::hours(1), std::chrono::hours(1), std::chrono::hours(1)};
    }

    explicit BareState(std::shared_ptr<DesktopCoreCalling> client,
                       SnapshotStore::Timings timings = quietTimings())
        : team(client)
        , store(client, defaults, timings) {
        team.setRefreshDelay(std::chrono::hours(1));
    }

    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    TeamTabs tabs{defaults, QStringLiteral("normal")};
    TeamModel team;
    SnapshotStore store;
    OutlineEditor outline{store, team};
    TeamBridge bridge{store, outline, team, tabs};
    Navigator navigator{store, outline, bridge, team, defaults, QStringLiteral("normal")};
};

} // namespace kelm::test
