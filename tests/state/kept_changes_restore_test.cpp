// Outline changes kept by an earlier run for the next start: they reach the core only once they are off
// the disk, so a crash right after the start can never write them a second time.
#include "app_model_fixture.h"
#include "outline/outline_change_record.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace kelm {
namespace {

using test::FakeReply;

// What the defaults file holds on disk now, not what a store of it holds in memory.
QJsonObject onDisk(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

TEST(KeptOutlineChanges, ReachTheCoreOnlyOnceOffTheDisk) {
    test::AppModelFixture fixture;
    const test::ProjectJson project(QStringLiteral("Site"), 1);
    test::SnapshotJson snapshot = project.snapshot();
    const QString entry = test::newID();
    snapshot.entries = {test::entryJson(entry, project.collections.first(), QStringLiteral("Idea 09"))};
    fixture.serve(snapshot);
    const QString path = fixture.defaults->filePath();

    // Kept by a run whose core had gone, and on disk when it ended.
    const QString key = QStringLiteral("outline.keptChanges.normal");
    ASSERT_TRUE(fixture.defaults->setDurably(
        key, outlineChangeRecords({OutlineChange::make(OutlineChange::Rename{
                 entry, QStringLiteral("Idea 09"), QStringLiteral("Kept over the quit")})})));

    bool stillOnDisk = true;
    fixture.core->on(QStringLiteral("entry.rename"), [&](const QJsonObject &params) {
        stillOnDisk = onDisk(path).contains(key);
        QJsonObject renamed = test::entryJson(entry, project.collections.first(), params["title"].toString());
        renamed.insert(QStringLiteral("revision"), 2);
        return FakeReply::ok(QJsonDocument(renamed).toJson(QJsonDocument::Compact));
    });
    AppModel &app = fixture.make();
    ASSERT_EQ(app.keptOutlineChangesKey(), key);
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

} // namespace
} // namespace kelm
