// What a person types cannot always be kept: a drafts file found damaged at the start, or a disk that
// refuses the writes. Either is said once, in plain words, where the application says its failures; the
// damaged file is set aside rather than written over. And what was typed for a project that is gone goes
// with it.
#include "app_model_fixture.h"
#include "platform/draft_store.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kelm {
namespace {

// How many times the application said `message`.
int timesSaid(const QList<std::optional<QString>> &said, const QString &message) {
    return int(std::count(said.cbegin(), said.cend(), std::optional<QString>(message)));
}

struct Said {
    explicit Said(AppModel &app) {
        QObject::connect(&app, &AppModel::errorMessageChanged, &app,
                         [this, &app] { messages.append(app.errorMessage()); });
    }
    QList<std::optional<QString>> messages;
};

TEST(DraftTrouble, ADamagedDraftsFileIsSaidOnceAndSetAsideNotWrittenOver) {
    test::AppModelFixture fixture;
    const QString path = DraftStore::pathBeside(*fixture.defaults);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"normal/sheet/new collection/p1\": {\"typed\": {\"name\": \"Quarterly pl");
    }
    AppModel &app = fixture.make();
    Said said(app);
    ASSERT_TRUE(test::spinUntil([&] { return app.errorMessage() == DraftStore::unreadableMessage(); }))
        << "the damaged drafts file started empty without a word";
    app.drafts().keep(QStringLiteral("sheet"), QStringLiteral("x"), QJsonObject{{"typed", "again"}});
    ASSERT_TRUE(app.drafts().flush());
    QFile aside(path + QStringLiteral(".unreadable"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << "the damaged file was written over";
    EXPECT_TRUE(aside.readAll().contains("Quarterly pl"));
    EXPECT_EQ(timesSaid(said.messages, DraftStore::unreadableMessage()), 1);
}

TEST(DraftTrouble, AWriteThatFailsIsSaidOnceForEachSpellOfTrouble) {
    test::AppModelFixture fixture;
    AppModel &app = fixture.make();
    Said said(app);
    // A folder where the file goes: no write reaches the disk, as on a full disk.
    const QString path = DraftStore::pathBeside(*fixture.defaults);
    const auto block = [&] {
        QFile::remove(path);
        ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/held")));
    };
    const auto typeAndWrite = [&](const QString &text) {
        app.drafts().keep(QStringLiteral("sheet"), QStringLiteral("x"), QJsonObject{{"typed", text}});
        const bool written = app.drafts().flush();
        QCoreApplication::processEvents(); // what the writer said reaches the window
        return written;
    };
    block();
    EXPECT_FALSE(typeAndWrite(QStringLiteral("one")));
    EXPECT_EQ(app.errorMessage(), DraftStore::unwritableMessage())
        << "drafts stopped being kept without a word";
    app.setErrorMessage(std::nullopt); // read and dismissed
    EXPECT_FALSE(typeAndWrite(QStringLiteral("two")));
    EXPECT_EQ(app.errorMessage(), std::nullopt) << "the same trouble was said again at the next key";
    ASSERT_TRUE(QDir(path).removeRecursively());
    EXPECT_TRUE(typeAndWrite(QStringLiteral("three")));
    block();
    EXPECT_FALSE(typeAndWrite(QStringLiteral("four")));
    EXPECT_EQ(app.errorMessage(), DraftStore::unwritableMessage())
        << "a new spell of trouble after a good write was not said";
    EXPECT_EQ(timesSaid(said.messages, DraftStore::unwritableMessage()), 2);
    ASSERT_TRUE(QDir(path).removeRecursively());
}

TEST(DraftsKept, WhatWasTypedForAProjectThatIsGoneExpiresAndTheRestStays) {
    test::AppModelFixture fixture;
    const QString sheet = QStringLiteral("sheet");
    {
        DraftStore earlier(DraftStore::pathBeside(*fixture.defaults), QStringLiteral("normal"));
        for (const char *id :
             {"new collection/p1", "new collection/gone", "project name/gone", "new project/"})
            earlier.keep(sheet, QString::fromLatin1(id),
                         QJsonObject{{"typed", QJsonObject{{"name", "Plans"}}}});
        ASSERT_TRUE(earlier.flush());
    }
    test::SnapshotJson snapshot;
    snapshot.projectId = QStringLiteral("p1");
    snapshot.projects = {test::projectJson("p1", "Website")};
    fixture.serve(snapshot);
    AppModel &app = fixture.make();
    test::await(app.start());
    ASSERT_TRUE(test::spinUntil([&] { return app.drafts().ids(sheet).size() == 2; }))
        << "drafts of a deleted project stayed: " << app.drafts().ids(sheet).join(", ").toStdString();
    QStringList kept = app.drafts().ids(sheet);
    kept.sort();
    EXPECT_EQ(kept, (QStringList{"new collection/p1", "new project/"}));
}

} // namespace
} // namespace kelm
