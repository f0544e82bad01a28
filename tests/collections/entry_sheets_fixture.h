// An AppModel over a scripted core that keeps a project's entries and answers as the core does: the
// snapshot lists them, "entry.update" and "entry.rename" change them and raise their revisions, and
// activity, trashed collections, runs and occurrences are whatever the test puts there.
#pragma once

#include "main_window_fixture.h"
#include "quiet_core.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

namespace kelm::test {

class EntrySheetsTest : public ::testing::Test {
protected:
    EntrySheetsTest() {
        core().on(QStringLiteral("system.snapshot"),
                  [this](const QJsonObject &) { return FakeReply::ok(snapshot().bytes()); });
        core().on(QStringLiteral("entry.update"), [this](const QJsonObject &params) {
            QJsonObject *entry = find(params.value("id").toString());
            if (!entry)
                return FakeReply::failure(QStringLiteral("This entry no longer exists."));
            if (params.value("expectedRevision").toInteger() != entry->value("revision").toInteger())
                return FakeReply::failure(
                    QStringLiteral("This entry changed elsewhere. Reload it, then save."));
            entry->insert("title", params.value("title"));
            entry->insert("notes", params.value("notes"));
            entry->insert("revision", entry->value("revision").toInteger() + 1);
            return FakeReply::ok(QJsonDocument(QJsonObject{{"revision", entry->value("revision")}})
                                     .toJson(QJsonDocument::Compact));
        });
        core().on(QStringLiteral("entry.rename"), [this](const QJsonObject &params) {
            QJsonObject *entry = find(params.value("id").toString());
            entry->insert("title", params.value("title"));
            entry->insert("revision", entry->value("revision").toInteger() + 1);
            return FakeReply::ok(QJsonDocument(*entry).toJson(QJsonDocument::Compact));
        });
    }

    ~EntrySheetsTest() override {
        harness.core->abandonHeldCalls();
        EXPECT_TRUE(spinUntil([&] { return allAnswered(*harness.core); })) << "an abandoned call never ended";
        EXPECT_TRUE(spinPastPosted()) << "what the abandoned calls handed on never ran";
    }

    FakeCore &core() { return *harness.core; }
    AppModel &model() { return *harness.model; }

    // Adds an entry of collection C1 (unless said otherwise) and returns its id.
    QString addEntry(const QString &title, const QString &notes = QString(), qint64 revision = 3,
                     const QString &collectionID = QStringLiteral("C1")) {
        const QString id = newID();
        QJsonObject entry = entryJson(id, collectionID, title, double(entries.size()));
        entry.insert("notes", notes);
        entry.insert("revision", revision);
        entries.append(entry);
        return id;
    }

    QJsonObject *find(const QString &id) {
        for (QJsonObject &entry : entries) {
            if (entry.value("id").toString() == id)
                return &entry;
        }
        return nullptr;
    }

    SnapshotJson snapshot() const {
        SnapshotJson json = WindowHarness::alpha();
        json.entries = QJsonArray();
        for (const QJsonObject &entry : entries)
            json.entries.append(entry);
        json.activity = activity;
        json.trashedCollections = trashedCollections;
        json.occurrences = occurrences;
        json.runs = runs;
        json.agentAccess = agentAccess;
        return json;
    }

    // Starts the model, or refreshes it, so that it shows the entries as they are now.
    void publish() {
        if (!model().started())
            harness.start();
        else
            await(model().refresh());
    }

    WindowHarness harness;
    QList<QJsonObject> entries;
    QJsonArray activity;
    QJsonArray trashedCollections;
    QJsonArray occurrences;
    QJsonArray runs;
    bool agentAccess = true;
};

} // namespace kelm::test
