// Outline changes kept by an earlier run for the next start: they reach the core only once they are off
// the disk, so a crash right after the start can never write them a second time.
#include "app_model_fixture.h"
#include "outline/outline_change_record.h"
#include "platform/draft_store.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace kelm {
namespace {

using test::FakeReply;

// What a file of the defaults holds on disk now, not what a store of it holds in memory.
QJsonObject onDisk(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Where a run kept them: the draft store, or the shared defaults of an earlier version.
class KeptOutlineChanges : public testing::TestWithParam<bool> {};

TEST_P(KeptOutlineChanges, ReachTheCoreOnlyOnceOffTheDisk) {
    const bool inDrafts = GetParam();
    test::AppModelFixture fixture;
    const test::ProjectJson project(QStringLiteral("Site"), 1);
    test::SnapshotJson snapshot = project.snapshot();
    const QString entry = test::newID();
    snapshot.entries = {test::entryJson(entry, project.collections.first(), QStringLiteral("Idea 09"))};
    fixture.serve(snapshot);
    const QString path = inDrafts ? DraftStore::pathBeside(*fixture.defaults) : fixture.defaults->filePath();

    // Kept by a run whose core had gone, and on disk when it ended.
    const QJsonArray records = outlineChangeRecords({OutlineChange::make(
        OutlineChange::Rename{entry, QStringLiteral("Idea 09"), QStringLiteral("Kept over the quit")})});
    const QString key = inDrafts ? QStringLiteral("normal/outline/queued changes")
                                 : QStringLiteral("outline.keptChanges.normal");
    if (inDrafts) {
        DraftStore drafts(path, QStringLiteral("normal"));
        drafts.keep(QStringLiteral("outline"), QStringLiteral("queued changes"),
                    QJsonObject{{QStringLiteral("changes"), records}});
        ASSERT_TRUE(drafts.flush());
    } else {
        ASSERT_TRUE(fixture.defaults->setDurably(key, records));
    }

    bool stillOnDisk = true;
    fixture.core->on(QStringLiteral("entry.rename"), [&](const QJsonObject &params) {
        stillOnDisk = onDisk(path).contains(key);
        QJsonObject renamed = test::entryJson(entry, project.collections.first(), params["title"].toString());
        renamed.insert(QStringLiteral("revision"), 2);
        return FakeReply::ok(QJsonDocument(renamed).toJson(QJsonDocument::Compact));
    });
    AppModel &app = fixture.make();
    test::await(app.start());
    ASSERT_TRUE(test::spinUntil([&] { return fixture.core->count(QStringLiteral("entry.rename")) == 1; }))
        << "the kept rename was never written";
    EXPECT_FALSE(stillOnDisk) << "the kept rename reached the core while the file still held it: a crash "
                                 "then would write it again at the next start";
    ASSERT_TRUE(
        test::spinUntil([&] { return app.outlineChanges().isEmpty() && !app.outlineWriterRunning(); }));
    EXPECT_EQ(fixture.core->paramsOf(QStringLiteral("entry.rename")).first().value("title"),
              QStringLiteral("Kept over the quit"));
}

INSTANTIATE_TEST_SUITE_P(WhereKept, KeptOutlineChanges, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("InTheDraftStore")
                                               : std::string("InTheOlderDefaults");
                         });

} // namespace
} // namespace kelm
