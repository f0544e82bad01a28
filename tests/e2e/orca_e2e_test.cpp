// The bundle as orca speaks it to a person who cannot see the screen: a row moved onto is spoken by its
// title, not by the buttons it shows.
#include "bus_test.h"
#include "core_session.h"
#include "e2e_support.h"
#include "orca_test.h"
#include "test_support.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

using kelm::e2e::CoreSession;
using namespace std::chrono_literals;

class OrcaEndToEnd : public kelm::e2e::OrcaTest {
protected:
    // A project whose Features backlog holds "Idea 01" to "Idea NN", in that order; the first `trashed` of
    // them moved to the trash.
    void seedIdeas(int count, int trashed = 0) {
        CoreSession core(bundle, environment);
        ASSERT_TRUE(core.started());
        const QJsonObject project = core.createProject(QStringLiteral("Website"));
        const QString projectID = project.value(QStringLiteral("id")).toString();
        ASSERT_FALSE(projectID.isEmpty()) << project.value(QStringLiteral("error")).toString().toStdString();
        const QString features = core.collectionNamed(projectID, QStringLiteral("Features"));
        ASSERT_FALSE(features.isEmpty()) << "no Features collection in the new project";
        for (int i = 1; i <= count; ++i) {
            const QJsonObject entry = core.addEntry(features, idea(i));
            ASSERT_FALSE(entry.contains(QStringLiteral("error")))
                << entry.value(QStringLiteral("error")).toString().toStdString();
            if (i > trashed)
                continue;
            const QJsonObject binned =
                core.call(QStringLiteral("entry.trash"),
                          {{QStringLiteral("id"), entry.value(QStringLiteral("id"))},
                           {QStringLiteral("expectedRevision"), entry.value(QStringLiteral("revision"))}});
            ASSERT_FALSE(binned.contains(QStringLiteral("error")))
                << binned.value(QStringLiteral("error")).toString().toStdString();
        }
    }

    static QString idea(int number) { return QStringLiteral("Idea %1").arg(number, 2, 10, QLatin1Char('0')); }
    static QString row(int number) { return idea(number) + QStringLiteral(", entry, human"); }
};

// Down through the outline: each row, selected and showing its buttons, is spoken by its title, kind and
// origin; a row renamed is spoken by its new title when the keyboard comes back to it.
TEST_F(OrcaEndToEnd, EachOutlineRowMovedOntoIsSpokenByItsTitleOldOrNew) {
    constexpr int ideas = 20;
    seedIdeas(ideas);
    ASSERT_FALSE(HasFatalFailure());
    startWindowManager();
    ASSERT_FALSE(HasFatalFailure());
    const QList<qint64> core = launchShowing(QStringLiteral("table cell"), row(1));
    ASSERT_FALSE(core.isEmpty());
    focusWindow();
    ASSERT_FALSE(HasFatalFailure());
    startOrca();
    ASSERT_FALSE(HasFatalFailure());

    const kelm::e2e::BusReply reply = bus({QStringLiteral("press"), QStringLiteral("table cell"), row(1)});
    ASSERT_EQ(reply.code, 0) << reply.why();
    ASSERT_TRUE(
        focusedOn(QStringLiteral("[table cell] name='") + row(1)).startsWith(QLatin1String("[table")));
    for (int number = 2; number <= ideas; ++number) {
        SCOPED_TRACE(idea(number).toStdString());
        xdotool({QStringLiteral("key"), QStringLiteral("Down")});
        ASSERT_TRUE(waitSpoken(row(number))) << "orca did not speak the row's title; it said:\n" << said();
    }

    // Renamed, then left with Ctrl+Tab (which keeps the title), and the row taken again.
    xdotool({QStringLiteral("key"), QStringLiteral("F2")});
    ASSERT_TRUE(focusedOn(QStringLiteral("[text]")).startsWith(QLatin1String("[text]")))
        << "F2 opened no title editor";
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    xdotool({QStringLiteral("type"), QStringLiteral("Renamed twenty")});
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Tab")});
    const QString renamed = QStringLiteral("Renamed twenty, entry, human");
    ASSERT_EQ(bus({QStringLiteral("find"), QStringLiteral("table cell"), renamed}, 60).code, 0)
        << "the row was never renamed";
    ASSERT_FALSE(focused().startsWith(QLatin1String("[table cell]"))) << "Ctrl+Tab did not leave the outline";
    const kelm::e2e::BusReply back = bus({QStringLiteral("press"), QStringLiteral("table cell"), renamed});
    ASSERT_EQ(back.code, 0) << back.why();
    EXPECT_TRUE(waitSpoken(renamed)) << "orca did not speak the new title; it said:\n" << said();
    stopOrca();
    endRunning(core);
}

// A result said in a sheet is spoken once, by itself: not after a reading of the whole sheet.
TEST_F(OrcaEndToEnd, AResultInASheetIsSpokenOnceWithItsWordsAlone) {
    seedIdeas(1);
    ASSERT_FALSE(HasFatalFailure());
    startWindowManager();
    ASSERT_FALSE(HasFatalFailure());
    const QList<qint64> core = launchShowing(QStringLiteral("table cell"), row(1));
    ASSERT_FALSE(core.isEmpty());
    focusWindow();
    ASSERT_FALSE(HasFatalFailure());
    startOrca();
    ASSERT_FALSE(HasFatalFailure());

    menuItem(QStringLiteral("Edit"), QStringLiteral("Storage\u2026"));
    ASSERT_FALSE(HasFatalFailure());
    focusTitled(QStringLiteral("Storage"));
    ASSERT_FALSE(HasFatalFailure());
    const kelm::e2e::BusReply reply =
        bus({QStringLiteral("focus"), QStringLiteral("push button"), QStringLiteral("Save settings")});
    ASSERT_EQ(reply.code, 0) << reply.why();
    ASSERT_TRUE(waitSpoken(QStringLiteral("Save settings push button")));
    const qsizetype before = spoken().size();
    xdotool({QStringLiteral("key"), QStringLiteral("space")});
    const QString saved = QStringLiteral("Storage settings saved.");
    ASSERT_TRUE(waitSpoken(saved)) << "orca never spoke the result; it said:\n" << said();
    kelm::test::spinFor(3s);
    const QStringList after = spoken().mid(before);
    EXPECT_EQ(saidCount(saved), 1) << "said:\n" << after.join(QLatin1Char('\n')).toStdString();
    // The key's echo, then what the sheet says (the wait, the result), each by itself.
    for (const QString &line : after) {
        EXPECT_TRUE(line == QLatin1String("space") || line.startsWith(QLatin1String("notification ")))
            << "said more than the result: " << line.toStdString();
    }
    stopOrca();
    endRunning(core);
}

// Trash full of entries, busy with every restore: each row moved onto is spoken by its title, and each
// restore's result is spoken, once, however many rows the list still holds.
TEST_F(OrcaEndToEnd, TrashRowsAreSpokenByTitleAndEachRestoreOnceInAFullList) {
    constexpr int binned = 30;
    constexpr int restores = 8;
    seedIdeas(binned + 1, binned);
    ASSERT_FALSE(HasFatalFailure());
    startWindowManager();
    ASSERT_FALSE(HasFatalFailure());
    const QList<qint64> core = launchShowing(QStringLiteral("table cell"), row(binned + 1));
    ASSERT_FALSE(core.isEmpty());
    focusWindow();
    ASSERT_FALSE(HasFatalFailure());
    startOrca();
    ASSERT_FALSE(HasFatalFailure());

    menuItem(QStringLiteral("View"), QStringLiteral("Trash\u2026"));
    ASSERT_FALSE(HasFatalFailure());
    focusTitled(QStringLiteral("Trash"));
    ASSERT_FALSE(HasFatalFailure());
    kelm::e2e::BusReply reply =
        bus({QStringLiteral("focus"), QStringLiteral("push button"), QStringLiteral("Done")});
    ASSERT_EQ(reply.code, 0) << reply.why();
    // Each row the keyboard comes to is spoken by its title (and what it was trashed from).
    const auto rowsSpoken = [&] {
        return spoken().filter(QRegularExpression(QStringLiteral("^Idea \\d\\d"))).size();
    };
    xdotool({QStringLiteral("key"), QStringLiteral("shift+Tab")});
    ASSERT_TRUE(kelm::test::spinUntil([&] { return rowsSpoken() == 1; }, 60s))
        << "the row Shift+Tab reached was not spoken by its title; orca said:\n"
        << said();
    for (int moves = 1; moves <= 4; ++moves) {
        xdotool({QStringLiteral("key"), QStringLiteral("Down")});
        ASSERT_TRUE(kelm::test::spinUntil([&] { return rowsSpoken() == 1 + moves; }, 60s))
            << "the row Down reached was not spoken by its title; orca said:\n"
            << said();
    }
    // Space restores the row the keyboard is on; each result is spoken, by itself, once.
    const auto results = [&] { return spoken().filter(QStringLiteral("\u201D restored")); };
    for (int round = 1; round <= restores; ++round) {
        SCOPED_TRACE(round);
        xdotool({QStringLiteral("key"), QStringLiteral("space")});
        ASSERT_TRUE(kelm::test::spinUntil([&] { return results().size() >= round; }, 60s))
            << "orca never spoke the restore's result; it said:\n"
            << said();
    }
    kelm::test::spinFor(3s);
    const QStringList heard = results();
    EXPECT_EQ(heard.size(), restores) << heard.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(QSet<QString>(heard.cbegin(), heard.cend()).size(), heard.size())
        << "a result was spoken twice: " << heard.join(QLatin1Char('\n')).toStdString();
    stopOrca();
    endRunning(core);
}

} // namespace
