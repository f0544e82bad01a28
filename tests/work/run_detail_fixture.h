// Work of one run as the core sends it, served by the scripted core and published to a started AppModel,
// for the tests of the run detail, its approval card and closing.
#pragma once

#include "app_model_probe.h"
#include "model/json_decoder.h"
#include "model/work_summary.h"
#include "quiet_core.h"
#include "work_view_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kelm::test {

// The id is worked into other values: "r1" gives entryId "entry-r1" and title "Run r1". Keys such
// as closedAt, closedBy and closureNote are absent until a test inserts them.
inline QJsonObject runJson(const QString &id, qint64 revision,
                           const QString &status = QStringLiteral("active")) {
    return {{"id", id},
            {"entryId", "entry-" + id},
            {"collectionId", "c1"},
            {"title", "Run " + id},
            {"status", status},
            {"actorId", "agent"},
            {"actorName", "Ada"},
            {"startedAt", "2025-03-03T09:00:00Z"},
            {"updatedAt", "2025-03-03T10:00:00Z"},
            {"checkpoint", ""},
            {"nextAction", ""},
            {"statusSince", "2025-03-03T09:00:00Z"},
            {"sessionUrl", ""},
            {"revision", revision}};
}

inline QJsonObject fieldJson(const QString &id, const QString &label, const QString &type = "text") {
    return {{"id", id}, {"label", label}, {"type", type}, {"required", false}, {"options", QJsonArray{}}};
}

// The title derives from the id, so step "s1" is "Step s1", which the row tests compare. There is
// no groupId and no approval here; a test inserts them into the returned object.
inline QJsonObject stepJson(const QString &id, const QString &runId, qint64 position,
                            const QString &status = QStringLiteral("pending"),
                            const QString &instructions = {}, const QJsonObject &outputs = {},
                            const QJsonArray &fields = {}) {
    return {{"id", id},
            {"runId", runId},
            {"position", position},
            {"title", "Step " + id},
            {"instructions", instructions},
            {"status", status},
            {"outcome", ""},
            {"fields", fields},
            {"outputs", outputs}};
}

// The stepId is the fixed "s", whatever step the approval ends up in. Tests tie an approval to its
// step by inserting it under that step's "approval" key.
inline QJsonObject approvalJson(const QString &id, const QString &runId, const QString &status,
                                const QJsonObject &outputs = {}) {
    return {{"id", id},
            {"runId", runId},
            {"stepId", "s"},
            {"status", status},
            {"completion", "completed"},
            {"summary", "Submitted for review."},
            {"sessionUrl", ""},
            {"submittedBy", "Ada"},
            {"submittedAt", "2025-03-03T10:00:00Z"},
            {"outputs", outputs},
            {"comment", ""}};
}

inline QJsonObject summaryWork(const QJsonArray &runs, const QJsonArray &steps, bool summary = true) {
    QJsonObject work = emptyWorkJson();
    // True marks the steps as a summary, so the run detail has to load the full ones; false lets
    // it use the snapshot's steps as they are.
    work.insert("summary", summary);
    work.insert("runs", runs);
    work.insert("steps", steps);
    // Has to stay the "c1" that runJson writes as collectionId, or the runs would point at a
    // collection the work does not hold.
    work.insert("collections", QJsonArray{collectionJson("c1", "p1", "Backlog", 0)});
    return work;
}

// The revision inside the run matters here: the sheet compares it with the revision of the run it
// shows before it takes the steps.
inline QByteArray detailJson(const QJsonObject &run, const QJsonArray &steps) {
    return QJsonDocument(QJsonObject{{"run", run}, {"steps", steps}}).toJson(QJsonDocument::Compact);
}

inline QByteArray historyJson(const QStringList &texts, std::optional<qint64> nextBeforeId = std::nullopt,
                              const QString &kind = QStringLiteral("note")) {
    QJsonArray events;
    // Ids count down, so two texts get 100 and 99. Each call starts at 100 again, so pages made by
    // separate calls repeat ids.
    qint64 id = 100;
    for (const QString &text : texts)
        events.append(QJsonObject{{"id", id--},
                                  {"projectId", "p1"},
                                  {"entityId", "r1"},
                                  {"kind", kind},
                                  {"actor", "Ada"},
                                  {"text", text},
                                  {"createdAt", "2025-03-03T10:00:00Z"}});
    QJsonObject page{{"events", events}};
    // Leaving the key out, rather than sending null, is how a page says that no older one follows.
    if (nextBeforeId)
        page.insert("nextBeforeId", *nextBeforeId);
    return QJsonDocument(page).toJson(QJsonDocument::Compact);
}

struct RunDetailHarness : WorkViewHarness {
    RunDetailHarness() {
        // Scripted before the start, so a sheet whose test is not about history still gets an
        // empty last page.
        fixture.core->reply("task.history", FakeReply::ok(historyJson({})));
        start();
        // A work summary asked for while starting may still answer; it must not replace the tests' work.
        EXPECT_TRUE(spinUntil([&] { return !AppModelProbe::workLoopRunning(model()); }))
            << "the work summary's loop never ended";
        EXPECT_TRUE(quiesce(model(), core())) << "the start left calls unanswered";
    }

    FakeCore &core() { return *fixture.core; }

    // Serves the work for later refreshes and publishes it now.
    void setWork(const QJsonObject &work) {
        // Without this reply, a refresh after the publishing below could bring back the work
        // served before.
        core().reply("system.workSnapshot", FakeReply::ok(workSummaryJson(work, velocityJson())));
        const QByteArray bytes = QJsonDocument(work).toJson(QJsonDocument::Compact);
        // Works on a copy and replaces the work alone, so the rest of the started model's snapshot
        // stays as it was.
        Snapshot snapshot = model().snapshot();
        snapshot.work = decodeRecord<WorkSnapshot>(bytes);
        model().setSnapshot(std::move(snapshot));
    }
};

} // namespace kelm::test
