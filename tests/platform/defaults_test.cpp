// The user-defaults store: one JSON object in a file, written atomically.
#include "platform/defaults.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <thread>

using namespace kelm;
using namespace std::chrono_literals;

namespace {

constexpr auto kNever = std::chrono::hours(1); // a write delay that leaves every write to flush()

class DefaultsTest : public ::testing::Test {
protected:
    // Declared before `path`, whose initializer uses it. The folders below it do not exist yet, so
    // a store's first write has to create them.
    QTemporaryDir folder;
    QString path = folder.filePath("config/corvanta-kelm/defaults.json");

    // Gives an empty object when the content is not a JSON object, so a comparison with expected
    // values fails rather than crashes.
    QJsonObject onDisk() const {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // What another copy of the application writes.
    void writeOnDisk(const QJsonObject &values) const {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // QSaveFile replaces the target only at commit(), so a store reading at that moment sees
        // the old file or the new one, never half of either. The lock file is not taken here.
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(values).toJson());
        ASSERT_TRUE(file.commit());
    }
};

TEST_F(DefaultsTest, KeysAreVerbatimAndValuesKeepTheirTypesAcrossARestart) {
    {
        // Nothing is flushed before the scope closes the store, yet the values must be in the file
        // by the end of the test.
        Defaults defaults(path);
        defaults.setValue("selectedProject", "P1");
        // The dots, slashes and space belong to one flat key; splitting it into nested objects
        // would make the lookup after reopening miss.
        defaults.setValue("team.tabs./home/me/dev data", QJsonObject{{"recent", QJsonArray{}}});
        defaults.setValue("work.includeCompleted", true);
        defaults.setValue("normal|P1|work", 3.5);
    }
    Defaults reopened(path);
    EXPECT_EQ(reopened.string("selectedProject"), "P1");
    EXPECT_EQ(reopened.object("team.tabs./home/me/dev data"), (QJsonObject{{"recent", QJsonArray{}}}));
    EXPECT_EQ(reopened.boolean("work.includeCompleted"), true);
    EXPECT_EQ(reopened.number("normal|P1|work"), 3.5);
    EXPECT_EQ(onDisk().value("work.includeCompleted"), QJsonValue(true));
}

TEST_F(DefaultsTest, WrongTypeReadsAsAbsentForThatKeyAlone) {
    Defaults defaults(path);
    defaults.setValue("work.includeCompleted", "yes");
    defaults.setValue("work.layout", "board");
    // A typed read does not convert: the text "yes" is no boolean. contains() asks only whether
    // the key is there, so it still answers true.
    EXPECT_EQ(defaults.boolean("work.includeCompleted"), std::nullopt);
    EXPECT_TRUE(defaults.contains("work.includeCompleted"));
    EXPECT_EQ(defaults.string("work.layout"), "board");
    EXPECT_EQ(defaults.object("work.layout"), std::nullopt);
    EXPECT_EQ(defaults.string("missing"), std::nullopt);
}

TEST_F(DefaultsTest, RemoveDeletesTheKeyOnDisk) {
    Defaults defaults(path);
    defaults.setValue("selectedProject", "P1");
    defaults.setValue("other", 1);
    defaults.remove("selectedProject");
    EXPECT_FALSE(defaults.contains("selectedProject"));
    ASSERT_TRUE(defaults.flush());
    EXPECT_FALSE(onDisk().contains("selectedProject"));
    EXPECT_TRUE(onDisk().contains("other"));
}

TEST_F(DefaultsTest, UnreadableFileStartsEmptyAndIsKeptAsideOnTheFirstWrite) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The first content is JSON cut off in the middle; the second is valid JSON, but an array
    // where an object is needed. Both count as unreadable.
    for (const QByteArray &content : {QByteArray("{\"selectedProject\": "), QByteArray("[1, 2]")}) {
        SCOPED_TRACE(content.toStdString());
        // Clears the copy the previous round set aside, so the check below can only find this
        // round's.
        QFile::remove(path + ".unreadable");
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
        }
        Defaults defaults(path);
        EXPECT_FALSE(defaults.contains("selectedProject"));
        defaults.setValue("selectedProject", "P2");
        ASSERT_TRUE(defaults.flush());
        EXPECT_EQ(onDisk(), (QJsonObject{{"selectedProject", "P2"}}));
        QFile aside(path + ".unreadable");
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        // The copy is compared byte for byte, so the user's damaged file can still be recovered by
        // hand.
        EXPECT_EQ(aside.readAll(), content);
    }
}

TEST_F(DefaultsTest, StandardPathFollowsXdgConfigHome) {
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", folder.path().toUtf8());
    EXPECT_EQ(Defaults::standardPath(), folder.path() + "/corvanta-kelm/defaults.json");
    // A relative value is ignored and the folder falls back to .config in the home folder.
    qputenv("XDG_CONFIG_HOME", "relative/path");
    EXPECT_EQ(Defaults::standardPath(), QDir::homePath() + "/.config/corvanta-kelm/defaults.json");
    // The environment belongs to the whole process, so it is put back for later tests. A null
    // result means the variable was not set at all, which differs from set but empty.
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}

TEST_F(DefaultsTest, AWriteMergesOnlyTheChangedKeysIntoWhatIsOnDisk) {
    writeOnDisk({{"kept", 1}, {"dropped", 2}, {"shared", "old"}});
    Defaults defaults(path, kNever);
    EXPECT_EQ(defaults.number("dropped"), 2);
    // Meanwhile another copy drops a key, adds one and changes one.
    writeOnDisk({{"kept", 1}, {"theirs", "x"}, {"shared", "new"}});

    defaults.setValue("mine", true);
    ASSERT_TRUE(defaults.flush());
    // The write starts from the file as it is now and lays only "mine" over it. "dropped" is still
    // in this store's memory, but writing it back would undo the other copy's removal.
    EXPECT_EQ(onDisk(), (QJsonObject{{"kept", 1}, {"theirs", "x"}, {"shared", "new"}, {"mine", true}}))
        << "keys this store did not change are the file's, not its memory's";

    defaults.remove("kept");
    defaults.setValue("shared", "mine");
    ASSERT_TRUE(defaults.flush());
    // A removal is a change of its own and is carried to the file. For "shared", which both sides
    // changed, the later write wins over "new".
    EXPECT_EQ(onDisk(), (QJsonObject{{"theirs", "x"}, {"shared", "mine"}, {"mine", true}}));
    EXPECT_EQ(defaults.string("theirs"), std::nullopt) << "memory keeps what was read at opening";
}

TEST_F(DefaultsTest, TwoStoresOnOneFileKeepEachOthersKeys) {
    Defaults first(path, kNever);
    Defaults second(path, kNever);
    first.setValue("first", 1);
    second.setValue("second", 2);
    first.setValue("both", "first");
    ASSERT_TRUE(first.flush());
    ASSERT_TRUE(second.flush());
    // The second flush adds to what the first wrote: "first" and "both" stay although the second
    // store has never read them from disk.
    EXPECT_EQ(onDisk(), (QJsonObject{{"first", 1}, {"second", 2}, {"both", "first"}}));

    second.setValue("both", "second");
    second.remove("second");
    first.setValue("first", 10);
    ASSERT_TRUE(second.flush());
    // "both" was written by this store's earlier flush and has not been changed here since, so
    // only "first" goes out now and "second" stays as the value of "both".
    ASSERT_TRUE(first.flush());
    EXPECT_EQ(onDisk(), (QJsonObject{{"first", 10}, {"both", "second"}}));

    // A store opened in this process reads what the others still hold.
    first.setValue("late", true);
    EXPECT_EQ(Defaults(path).boolean("late"), true);
}

TEST_F(DefaultsTest, ChangesMadeTogetherAreWrittenOnce) {
    Defaults defaults(path, kNever);
    defaults.setValue("a", 1);
    defaults.setValue("b", QJsonArray{1, 2});
    defaults.setValue("a", 2);
    defaults.setValue("gone", true);
    // Set and removed before any write, so the key leaves no trace in the file; likewise only the
    // last of the two values of "a" arrives.
    defaults.remove("gone");
    EXPECT_EQ(defaults.writeCount(), 0);
    EXPECT_FALSE(QFile::exists(path)) << "nothing is written before the delay";

    ASSERT_TRUE(defaults.flush());
    EXPECT_EQ(defaults.writeCount(), 1);
    EXPECT_EQ(onDisk(), (QJsonObject{{"a", 2}, {"b", QJsonArray{1, 2}}}));

    // A flush with nothing pending succeeds without touching the file, and setting a key to the
    // value it already has leaves nothing pending.
    ASSERT_TRUE(defaults.flush());
    defaults.setValue("a", 2); // unchanged
    ASSERT_TRUE(defaults.flush());
    EXPECT_EQ(defaults.writeCount(), 1) << "nothing new to write";
}

TEST_F(DefaultsTest, AChangeIsWrittenAfterTheDelayWithoutAFlush) {
    Defaults defaults(path, 20ms);
    defaults.setValue("selectedProject", "P1");
    EXPECT_TRUE(kelm::test::spinUntil([&] { return defaults.writeCount() == 1; }));
    EXPECT_EQ(onDisk(), (QJsonObject{{"selectedProject", "P1"}}));
}

TEST_F(DefaultsTest, WritesWaitForTheLockOfAnotherCopyWithoutBlockingChanges) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Stores lock this file beside the defaults while they write, so holding it plays the part of
    // another copy in the middle of a write.
    QLockFile other(path + ".lock");
    ASSERT_TRUE(other.tryLock(0));
    Defaults defaults(path, 1ms);
    QElapsedTimer clock;
    clock.start();
    defaults.setValue("a", 1);
    defaults.setValue("b", 2);
    EXPECT_LT(clock.elapsed(), 1000) << "a change never waits for the disk";
    EXPECT_EQ(defaults.number("b"), 2);
    // Far longer than the 1 ms delay, so the write has fallen due many times over and only the
    // lock can be holding it back.
    kelm::test::spinFor(300ms);
    EXPECT_FALSE(QFile::exists(path)) << "written under the other copy's lock";

    other.unlock();
    ASSERT_TRUE(defaults.flush());
    EXPECT_EQ(onDisk(), (QJsonObject{{"a", 1}, {"b", 2}}));
}

TEST_F(DefaultsTest, ADurableValueIsOnDiskWhenItReturns) {
    Defaults defaults(path, kNever);
    defaults.setValue("pending", 1);
    // With kNever no timer helps, so the call has to write by itself. The pending change goes out
    // in the same write.
    EXPECT_TRUE(defaults.setDurably("integration.tokenReference", "0b0d8f5e-7c67-4ad5-9a53-4c3e0f0a6a51"));
    EXPECT_EQ(onDisk(),
              (QJsonObject{{"pending", 1},
                           {"integration.tokenReference", "0b0d8f5e-7c67-4ad5-9a53-4c3e0f0a6a51"}}));

    // The same value again still reaches a file that lost it.
    writeOnDisk({});
    // setValue() would skip an unchanged value; this call writes it regardless. "pending" does not
    // come back, because it was already written once and no longer counts as a change.
    EXPECT_TRUE(defaults.setDurably("integration.tokenReference", "0b0d8f5e-7c67-4ad5-9a53-4c3e0f0a6a51"));
    EXPECT_EQ(onDisk(),
              (QJsonObject{{"integration.tokenReference", "0b0d8f5e-7c67-4ad5-9a53-4c3e0f0a6a51"}}));
}

TEST_F(DefaultsTest, AFailedWriteSaysSoKeepsTheValueAndIsTriedAgain) {
    // A file where the folder should be: nothing can be written until it goes.
    const QString blocked = folder.filePath("blocked");
    {
        QFile file(blocked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString inside = blocked + "/defaults.json";
    Defaults defaults(inside, kNever);
    defaults.setValue("kept", 1);
    // The failure is reported to the caller, but the value stays in memory and pending, so the
    // later flush writes both keys without their being set again.
    EXPECT_FALSE(defaults.setDurably("reference", "R1"));
    EXPECT_FALSE(defaults.flush());
    EXPECT_EQ(defaults.string("reference"), "R1");
    EXPECT_EQ(defaults.writeCount(), 0);

    ASSERT_TRUE(QFile::remove(blocked));
    EXPECT_TRUE(defaults.flush());
    QFile file(inside);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object(),
              (QJsonObject{{"kept", 1}, {"reference", "R1"}}));
}

TEST_F(DefaultsTest, ChangesFromManyThreadsAllReachTheFile) {
    Defaults defaults(path, 1ms);
    std::vector<std::thread> threads;
    // Each thread has its own key prefix, so the threads contend for the store but never for a
    // key, and the outcome does not depend on their order. The 1 ms delay lets writes fall among
    // the changes.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&defaults, t] {
            for (int i = 0; i < 50; ++i) {
                defaults.setValue(QStringLiteral("t%1.k%2").arg(t).arg(i), i);
                // Holds for i = 0, 10, 20, 30 and 40, so each thread removes 5 of its 50 keys and
                // leaves 45, or 180 in all.
                if (i % 10 == 0)
                    defaults.remove(QStringLiteral("t%1.k%2").arg(t).arg(i));
            }
        });
    }
    // All threads must have ended before the flush, or changes made after it would be missing from
    // the file that is checked.
    for (std::thread &thread : threads)
        thread.join();
    ASSERT_TRUE(defaults.flush());
    const QJsonObject disk = onDisk();
    EXPECT_EQ(disk.size(), 4 * 45);
    EXPECT_EQ(disk.value("t3.k49"), 49);
    EXPECT_FALSE(disk.contains("t2.k10"));
}

} // namespace
