// A steps editor over a scripted core: snapshots the test sets, a refresh that publishes the next one,
// and library replies built from plain lists.
#pragma once

#include "fake_core_fixture.h"
#include "model/snapshot.h"
#include "test_support.h"
#include "workflows/workflow_editor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace kelm::test {

class FakeWorkflowHost : public WorkflowHost {
public:
    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    Snapshot current;
    // What the next refresh publishes; the snapshot stays as it is without one.
    std::optional<Snapshot> next;
    bool isConnected = true;
    int refreshes = 0;

    CoreCalling &client() override { return *core; }
    QCoro::Task<void> refresh() override {
        ++refreshes;
        if (next)
            current = *std::exchange(next, std::nullopt);
        co_return;
    }
    const Snapshot &snapshot() const override { return current; }
    bool connected() const override { return isConnected; }
};

inline Collection collectionRecord(const QString &id, const QString &name, qint64 revision) {
    Collection collection;
    collection.id = id;
    collection.projectId = QStringLiteral("project");
    collection.name = name;
    collection.roadmapMode = QStringLiteral("list");
    collection.revision = revision;
    return collection;
}

inline WorkflowStep stepRecord(const QString &id, const QString &collectionId, qint64 position,
                               const QString &title, std::optional<QString> groupId = std::nullopt) {
    WorkflowStep step;
    step.id = id;
    step.collectionId = collectionId;
    step.position = position;
    step.title = title;
    step.groupId = std::move(groupId);
    return step;
}

inline WorkflowGroup groupRecord(const QString &id, const QString &collectionId, const QString &title,
                                 qint64 position = 0) {
    return {id, collectionId, title, position};
}

// A snapshot holding one collection at `revision` with the given steps and groups.
inline Snapshot snapshotWith(const Collection &collection, QList<WorkflowStep> steps = {},
                             QList<WorkflowGroup> groups = {}) {
    Snapshot snapshot;
    snapshot.collections = {collection};
    snapshot.steps = std::move(steps);
    snapshot.groups = std::move(groups);
    return snapshot;
}

inline QByteArray json(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// {"linkedId": …, "templates": [{id, name, revision, collections: [{id, name, projectName}]}]}; each
// template is (id, name, revision, "Project / Collection" lines).
struct TemplateJson {
    QString id;
    QString name;
    qint64 revision = 1;
    QStringList uses;
};

inline QByteArray libraryJson(std::optional<QString> linkedId, const QList<TemplateJson> &templates) {
    QJsonArray list;
    for (const TemplateJson &each : templates) {
        QJsonArray uses;
        for (const QString &use : each.uses) {
            const QStringList parts = use.split(QStringLiteral(" / "));
            uses.append(QJsonObject{
                {"id", "c-" + parts.value(1)}, {"name", parts.value(1)}, {"projectName", parts.value(0)}});
        }
        list.append(QJsonObject{
            {"id", each.id}, {"name", each.name}, {"revision", each.revision}, {"collections", uses}});
    }
    QJsonObject reply{{"templates", list}};
    if (linkedId)
        reply.insert("linkedId", *linkedId);
    return json(reply);
}

// An editor of the collection "c" over a fake host; the library answers with no shared workflows until a
// test says otherwise.
struct EditorFixture {
    std::shared_ptr<FakeWorkflowHost> host = std::make_shared<FakeWorkflowHost>();
    Collection collection = collectionRecord(QStringLiteral("c"), QStringLiteral("Features"), 4);
    std::unique_ptr<WorkflowEditor> editor;

    EditorFixture() {
        host->core->reply("workflow.library", FakeReply::ok(libraryJson(std::nullopt, {})));
        host->current =
            snapshotWith(collection, {stepRecord("s1", "c", 0, "Plan"), stepRecord("s2", "c", 1, "Ship")});
    }

    WorkflowEditor &open() {
        editor = std::make_unique<WorkflowEditor>(host, collection);
        editor->open();
        EXPECT_TRUE(spinUntil([&] { return editor->libraryLoaded() || editor->error(); }))
            << "the editor's library neither loaded nor failed";
        return *editor;
    }

    // The next refresh shows the collection at `revision` with the given steps.
    void afterRefresh(qint64 revision, QList<WorkflowStep> steps, QList<WorkflowGroup> groups = {}) {
        host->next = snapshotWith(collectionRecord(collection.id, collection.name, revision),
                                  std::move(steps), std::move(groups));
    }
};

} // namespace kelm::test
