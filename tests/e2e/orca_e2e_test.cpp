// The bundle as orca speaks it to a person who cannot see the screen: a row moved onto is spoken by its
// title, not by the buttons it shows.
#include "bus_test.h"
#include "core_session.h"
#include "e2e_support.h"
#include "orca_test.h"
#include "test_support.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using kelm::e2e::CoreSession;
using namespace std::chrono_literals;

class OrcaEndToEnd : public kelm::e2e::OrcaTest {
protected:
    // A project whose Features backlog holds "Idea 01" to "Idea NN", in that order.
    void seedIdeas(int count) {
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

} // namespace
