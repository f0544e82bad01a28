// Loops › Timeline over the stand-in core: thirty loops of one member, the first due at once. The core
// is started over a workspace whose first loop is due and whose member's loops are paused; the screen
// sees the timeline as it stood before, until `letItFallDue` lets the core's own snapshots through.
#pragma once

#include "forwarding_core.h"
#include "real_core_fixture.h"

#include "schedules/maintenance_view.h"
#include "state/app_model.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QListView;

namespace kelm::test {

// Answers "system.snapshot" with a recorded snapshot while `frozen`; passes everything else through.
class FrozenSnapshotCore : public ForwardingCore {
public:
    using ForwardingCore::ForwardingCore;
    QCoro::Task<QByteArray> call(QString method, QJsonObject params) override;

    QByteArray recorded;
    bool frozen = true;
};

class CoreLoopsTimeline {
public:
    explicit CoreLoopsTimeline(const QString &node);
    ~CoreLoopsTimeline();
    CoreLoopsTimeline(const CoreLoopsTimeline &) = delete;
    CoreLoopsTimeline &operator=(const CoreLoopsTimeline &) = delete;

    // The screen takes the core's snapshots from now on: the first loop has fallen due.
    void letItFallDue();
    // The member's loops run again: the due loop's run starts and ends.
    void resumeLoops();
    QListView &view();

    QTemporaryDir repository;
    RealCore first; // the workspace's folder and defaults; its core ran only to set the workspace up
    std::shared_ptr<CoreClient> client;
    std::shared_ptr<FrozenSnapshotCore> core;
    std::unique_ptr<AppModel> app;
    std::unique_ptr<MaintenanceView> screen;
    QString memberID;
};

} // namespace kelm::test
