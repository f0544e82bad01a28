// The bundle with a screen reader's listeners registered on the accessibility bus of the test's D-Bus
// session, as the bridge of the toolkit on this platform serves them: what the application announces is
// heard, once, with its words; and a held Delete on the outline, typed on the display as a person holds it
// (the X server repeating the key), trashes one entry a press whatever listens and whatever the bridge makes
// of the key events on their way.
#include "bus_session.h"
#include "bus_test.h"
#include "core_session.h"
#include "e2e_support.h"
#include "test_support.h"

#include <QFile>
#include <QJsonObject>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <iostream>
#include <memory>

namespace {

using kelm::e2e::BusListener;
using kelm::e2e::CoreSession;
using namespace std::chrono_literals;

class ScreenReaderEndToEnd : public kelm::e2e::BusTest {
protected:
    // A project whose Features backlog holds "Idea 01" to "Idea NN", in that order; its id.
    QString seedIdeas(int count) {
        CoreSession core(bundle, environment);
        EXPECT_TRUE(core.started());
        const QJsonObject project = core.createProject(QStringLiteral("Website"));
        const QString projectID = project.value(QStringLiteral("id")).toString();
        EXPECT_FALSE(projectID.isEmpty()) << project.value(QStringLiteral("error")).toString().toStdString();
        const QString features = core.collectionNamed(projectID, QStringLiteral("Features"));
        EXPECT_FALSE(features.isEmpty()) << "no Features collection in the new project";
        for (int i = 1; i <= count && !HasFailure(); ++i) {
            const QJsonObject entry = core.addEntry(features, idea(i));
            EXPECT_FALSE(entry.contains(QStringLiteral("error")))
                << entry.value(QStringLiteral("error")).toString().toStdString();
        }
        return projectID;
    }

    static QString idea(int number) { return QStringLiteral("Idea %1").arg(number, 2, 10, QLatin1Char('0')); }
    static QString row(int number) { return idea(number) + QStringLiteral(", entry, human"); }

    // The outline's rows left, by their titles.
    QStringList ideasLeft() {
        const kelm::e2e::BusReply reply = bus({QStringLiteral("dump")});
        QStringList left;
        for (const QString &line : reply.out.split(QLatin1Char('\n'))) {
            const qsizetype at = line.indexOf(QLatin1String("[table cell] name='Idea "));
            if (at >= 0)
                left.append(line.mid(at + 19, 7));
        }
        return left;
    }

    // The core among the program's children (the dictation page's engine runs beside it).
    static qint64 coreOf(const QList<qint64> &children) {
        for (qint64 pid : children) {
            QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains("core.cjs"))
                return pid;
        }
        return 0;
    }

    // Waits until `listener` has heard `text` announced after its first `before` lines, and a moment more for
    // a repeat, and says how often it was.
    static qsizetype heardAnnounced(BusListener &listener, const QString &text, qsizetype before) {
        const QString line = QStringLiteral("announced [notification] '") + text + QLatin1Char('\'');
        if (kelm::test::spinUntil([&] { return listener.heard().mid(before).contains(line); }, 30s))
            kelm::test::spinFor(1s);
        return listener.heard().mid(before).count(line);
    }
};

// What the application says of what a press did, and what a busy sheet waits for when a press is refused,
// reaches a listener registered as a screen reader registers: each once, with its words, as the notification
// a screen reader speaks. The busy sheets wait on the real core, held stopped while they are pressed.
TEST_F(ScreenReaderEndToEnd, WhatTheApplicationAnnouncesIsHeardOnceWithItsWords) {
    const QString project = seedIdeas(3);
    if (HasFailure())
        return;
    {
        // A member, whose folder is not a Git repository.
        CoreSession seeding(bundle, environment);
        ASSERT_TRUE(seeding.started());
        const QJsonObject saved = seeding.saveMember(project, root.path());
        ASSERT_FALSE(saved.value(QStringLiteral("memberId")).toString().isEmpty())
            << saved.value(QStringLiteral("error")).toString().toStdString();
    }
    const QList<qint64> core = launchShowing(QStringLiteral("table cell"), row(1));
    ASSERT_FALSE(core.isEmpty());
    focusWindow();
    ASSERT_FALSE(HasFatalFailure());
    BusListener listener(environment, app.processId(), {});
    ASSERT_TRUE(listener.registered()) << "the listener never registered: " << listener.errors();

    // Each text is heard once for each time a step asks for it, and not again later.
    QMap<QString, qsizetype> told;
    const auto hearOnce = [&](const QString &text, qsizetype before) {
        told[text] += 1;
        EXPECT_EQ(heardAnnounced(listener, text, before), 1)
            << "\"" << text.toStdString() << "\" was not heard once; heard:\n"
            << listener.heard().mid(before).join(QLatin1Char('\n')).toStdString();
    };
    // The core held stopped: what the sheets ask it waits until it goes on.
    const qint64 corePid = coreOf(core);
    ASSERT_GT(corePid, 0) << "no child of the program runs core.cjs";
    const auto holdCore = [&](bool hold) { ASSERT_EQ(::kill(pid_t(corePid), hold ? SIGSTOP : SIGCONT), 0); };
    const auto key = [&](const QString &name) { xdotool({QStringLiteral("key"), name}); };
    // A sheet of the menu bar's `menu`, opened by its `item`, with the keyboard in it.
    const auto openSheet = [&](const QString &menu, const QString &item, const QString &title) {
        menuItem(menu, item);
        if (!HasFatalFailure())
            focusTitled(title);
    };
    const auto closeSheet = [&](const QString &title) {
        key(QStringLiteral("Escape"));
        ASSERT_EQ(bus({QStringLiteral("gone"), QStringLiteral("dialog"), title}).code, 0)
            << "Escape did not close " << title.toStdString();
    };

    const struct {
        const char *what;
        std::function<void()> steps;
    } cases[] = {
        {"the outline's Delete: the row goes, and what became of it is said",
         [&] {
             kelm::e2e::BusReply reply = bus({QStringLiteral("press"), QStringLiteral("table cell"), row(1)});
             ASSERT_EQ(reply.code, 0) << reply.why();
             ASSERT_TRUE(focusedOn(QStringLiteral("[table cell] name='") + row(1))
                             .startsWith(QLatin1String("[table")));
             const qsizetype before = listener.heard().size();
             key(QStringLiteral("Delete"));
             hearOnce(QStringLiteral("\u201cIdea 01\u201d moved to Trash"), before);
         }},
        {"a result line that appears: Storage's, as its settings are saved",
         [&] {
             menuItem(QStringLiteral("Edit"), QStringLiteral("Storage\u2026"));
             ASSERT_FALSE(HasFatalFailure());
             kelm::e2e::BusReply reply = bus(
                 {QStringLiteral("focus"), QStringLiteral("push button"), QStringLiteral("Save settings")});
             ASSERT_EQ(reply.code, 0) << reply.why();
             const qsizetype before = listener.heard().size();
             key(QStringLiteral("space"));
             hearOnce(QStringLiteral("Storage settings saved."), before);
             key(QStringLiteral("Escape"));
         }},
        {"iPhone companion before the core has said whether paired iPhones are allowed: a press of its "
         "switch is refused aloud",
         [&] {
             holdCore(true);
             openSheet(QStringLiteral("Edit"), QStringLiteral("iPhone Companion\u2026"),
                       QStringLiteral("iPhone companion"));
             ASSERT_FALSE(HasFatalFailure());
             kelm::e2e::BusReply reply = bus({QStringLiteral("focus"), QStringLiteral("check box"),
                                              QStringLiteral("Allow paired iPhones")});
             ASSERT_EQ(reply.code, 0) << reply.why();
             ASSERT_TRUE(focusedOn(QStringLiteral("[check box] name='Allow paired iPhones'"))
                             .startsWith(QLatin1String("[check box]")));
             const qsizetype before = listener.heard().size();
             key(QStringLiteral("space"));
             hearOnce(QStringLiteral("Reading whether paired iPhones are allowed\u2026"), before);
             holdCore(false);
             closeSheet(QStringLiteral("iPhone companion"));
         }},
        {"Codex setup waiting for its first inspection: Escape and Space are each refused aloud, once a "
         "press",
         [&] {
             holdCore(true);
             openSheet(QStringLiteral("Edit"), QStringLiteral("Codex Setup\u2026"),
                       QStringLiteral("Codex setup"));
             ASSERT_FALSE(HasFatalFailure());
             ASSERT_TRUE(focusedOn(QStringLiteral("[text] name='Codex executable'"))
                             .startsWith(QLatin1String("[text]")));
             const QString waiting = QStringLiteral("Checking the Codex installation\u2026");
             for (const QString &name : {QStringLiteral("Escape"), QStringLiteral("space")}) {
                 SCOPED_TRACE(name.toStdString());
                 const qsizetype before = listener.heard().size();
                 key(name);
                 hearOnce(waiting, before);
             }
             holdCore(false);
             ASSERT_EQ(
                 bus({QStringLiteral("find"), QStringLiteral("label"), QStringLiteral("Ready")}, 60).code, 0)
                 << "the check never ended";
             closeSheet(QStringLiteral("Codex setup"));
         }},
        {"a new agent connection's \"Copy Codex command\": each copy is heard, the second as the first",
         [&] {
             openSheet(QStringLiteral("View"), QStringLiteral("Agent Connections\u2026"),
                       QStringLiteral("Agent connections"));
             ASSERT_FALSE(HasFatalFailure());
             kelm::e2e::BusReply reply = bus(
                 {QStringLiteral("press"), QStringLiteral("push button"), QStringLiteral("New connection")});
             ASSERT_EQ(reply.code, 0) << reply.why();
             focusTitled(QStringLiteral("New connection"));
             ASSERT_FALSE(HasFatalFailure());
             // Keys typed before the sheet gives its field the keyboard would go to the sheet itself.
             ASSERT_TRUE(focusedOn(QStringLiteral("[text] name='Connection name'"))
                             .startsWith(QLatin1String("[text]")))
                 << "the name field never took the keyboard";
             xdotool({QStringLiteral("type"), QStringLiteral("Agent")});
             // The keys reach the field as the registry lets them by: Return pressed before they all came
             // would create nothing, or a connection with part of its name.
             reply = bus({QStringLiteral("find"), QStringLiteral("text"), QStringLiteral("Connection name"),
                          QStringLiteral("--holds"), QStringLiteral("Agent")},
                         90);
             ASSERT_EQ(reply.code, 0) << "the name typed never arrived whole in its field: " << reply.why();
             key(QStringLiteral("Return"));
             ASSERT_TRUE(waitForTitled(QStringLiteral("Connection created"), 60s))
                 << "no connection was created; the application reads:\n"
                 << bus({QStringLiteral("dump")}).why();
             reply = bus({QStringLiteral("focus"), QStringLiteral("push button"),
                          QStringLiteral("Copy Codex command")});
             ASSERT_EQ(reply.code, 0) << reply.why();
             for (int copy = 1; copy <= 2; ++copy) {
                 SCOPED_TRACE(copy);
                 const qsizetype before = listener.heard().size();
                 key(QStringLiteral("space"));
                 hearOnce(QStringLiteral("Codex command copied"), before);
             }
             closeSheet(QStringLiteral("Connection created"));
             ASSERT_FALSE(HasFatalFailure());
             focusTitled(QStringLiteral("Agent connections"));
             ASSERT_FALSE(HasFatalFailure());
             closeSheet(QStringLiteral("Agent connections"));
         }},
        {"Set up Git's \"Check again\" with the same result: the result is heard again",
         [&] {
             kelm::e2e::BusReply reply = bus(
                 {QStringLiteral("press"), QStringLiteral("list item"), QStringLiteral("Product Engineer*")});
             ASSERT_EQ(reply.code, 0) << reply.why();
             reply = bus({QStringLiteral("press"), QStringLiteral("push button"),
                          QStringLiteral("Session menu"), QStringLiteral("--action"),
                          QStringLiteral("ShowMenu"), QStringLiteral("--shows"), QStringLiteral("menu item"),
                          QStringLiteral("Set up Git\u2026"), QStringLiteral("--choose")},
                         60);
             ASSERT_EQ(reply.code, 0) << reply.why();
             focusTitled(QStringLiteral("Set up Git for worktrees"));
             ASSERT_FALSE(HasFatalFailure());
             // Read with the sheet as it opens, not announced: the person has pressed nothing in it yet.
             const QString result =
                 QStringLiteral("This folder is not a Git repository yet. Create a repository "
                                "here to give each new conversation a worktree of its own.");
             reply = bus({QStringLiteral("find"), QStringLiteral("label"), result});
             ASSERT_EQ(reply.code, 0) << "the folder's check never showed its result: " << reply.why();
             ASSERT_TRUE(focusedOn(QStringLiteral("[push button] name='Check again'"))
                             .startsWith(QLatin1String("[push button]")));
             const qsizetype before = listener.heard().size();
             key(QStringLiteral("space"));
             hearOnce(result, before);
             closeSheet(QStringLiteral("Set up Git for worktrees"));
         }},
        {"New project, last (the project it opens is the one shown after it): said in the main window, where "
         "the keyboard goes with the person",
         [&] {
             menuItem(QStringLiteral("File"), QStringLiteral("New Project\u2026"));
             ASSERT_FALSE(HasFatalFailure());
             ASSERT_TRUE(waitForTitled(QStringLiteral("New project")));
             xdotool({QStringLiteral("type"), QStringLiteral("Garden")});
             const kelm::e2e::BusReply typed =
                 bus({QStringLiteral("find"), QStringLiteral("text"), QStringLiteral("Project name"),
                      QStringLiteral("--holds"), QStringLiteral("Garden")},
                     90);
             ASSERT_EQ(typed.code, 0) << "the name typed never arrived whole in its field: " << typed.why();
             const qsizetype before = listener.heard().size();
             key(QStringLiteral("Return"));
             // Without a window manager nothing gives the main window the keyboard back as the sheet closes.
             ASSERT_EQ(
                 bus({QStringLiteral("gone"), QStringLiteral("text"), QStringLiteral("Project name")}).code,
                 0);
             focusWindow();
             hearOnce(QStringLiteral("Project \u201cGarden\u201d created and opened."), before);
         }},
    };
    for (const auto &step : cases) {
        SCOPED_TRACE(step.what);
        focusWindow();
        step.steps();
        if (HasFatalFailure()) {
            ::kill(pid_t(corePid), SIGCONT);
            return;
        }
    }

    // Settled, then nothing said any of them again later.
    kelm::test::spinFor(2s);
    listener.stop();
    for (auto said = told.cbegin(); said != told.cend(); ++said)
        EXPECT_EQ(listener.heard().count(QStringLiteral("announced [notification] '") + said.key() +
                                         QLatin1Char('\'')),
                  said.value())
            << said.key().toStdString();
    std::cout << "Heard:\n" << listener.heard().join(QLatin1Char('\n')).toStdString() << std::endl;
    endRunning(core);
}

// Each round taps Delete on a row, then holds it two seconds, then moves down a row: the tap trashes the
// row, the hold the next one and no more, so the row after that one takes the focus and Down the next. A
// screen reader's listener makes the bridge hold back every key event and pass a copy on once the
// listeners have seen it, without the time stamp that told a repeat from a press; the rounds with one
// registered are what a person using a screen reader meets.
TEST_F(ScreenReaderEndToEnd, TapThenHoldDeleteTrashesTwoEntriesWhateverListensOnTheBus) {
    constexpr int ideas = 14;
    seedIdeas(ideas);
    if (HasFailure())
        return;
    const QList<qint64> core = launchShowing(QStringLiteral("table cell"), row(1));
    ASSERT_FALSE(core.isEmpty());
    focusWindow();
    ASSERT_FALSE(HasFatalFailure());

    // Each listener twice: whether a repeat's copy passes for a press depends on how the display's events
    // happen to meet, and a single hold may get through by chance.
    const QStringList focus{QStringLiteral("--focus-only")};
    const QStringList keystrokes{QStringLiteral("--focus-only"), QStringLiteral("--keystrokes")};
    const struct {
        const char *listening;
        QStringList options;
        bool listens;
    } rounds[] = {
        {"nothing", {}, false},
        {"a listener for focus events alone", focus, true},
        {"a listener for focus events alone, again", focus, true},
        {"a listener for focus events and key strokes, consuming none", keystrokes, true},
        {"a listener for focus events and key strokes, again", keystrokes, true},
    };
    int first = 1;
    for (const auto &round : rounds) {
        SCOPED_TRACE(round.listening);
        std::unique_ptr<BusListener> listener;
        if (round.listens) {
            listener = std::make_unique<BusListener>(environment, app.processId(), round.options);
            ASSERT_TRUE(listener->registered()) << "the listener never registered: " << listener->errors();
        }
        const kelm::e2e::BusReply reply =
            bus({QStringLiteral("press"), QStringLiteral("table cell"), row(first)});
        ASSERT_EQ(reply.code, 0) << reply.why();
        const QString on = focusedOn(QStringLiteral("[table cell] name='") + row(first));
        ASSERT_TRUE(on.startsWith(QLatin1String("[table cell]")))
            << "the row never took the keyboard: " << on.toStdString();

        xdotool({QStringLiteral("key"), QStringLiteral("Delete")});
        const QString afterTap = focusedOn(QStringLiteral("[table cell] name='") + row(first + 1));
        ASSERT_TRUE(afterTap.startsWith(QLatin1String("[table cell]")))
            << "a tap of Delete did not move the keyboard to the next row: " << afterTap.toStdString();
        xdotool({QStringLiteral("keydown"), QStringLiteral("Delete")});
        kelm::test::spinFor(2s);
        xdotool({QStringLiteral("keyup"), QStringLiteral("Delete")});
        // Down comes after every copy of the held key: where it lands tells how many rows went.
        xdotool({QStringLiteral("key"), QStringLiteral("Down")});
        const QString afterHold = focusedOn(QStringLiteral("[table cell] name='") + row(first + 3));
        EXPECT_TRUE(afterHold.startsWith(QLatin1String("[table cell]")))
            << "after a tap and a two-second hold of Delete and then Down, the keyboard is "
            << afterHold.toStdString() << " rather than on " << row(first + 3).toStdString();
        QStringList expected;
        for (int i = first + 2; i <= ideas; ++i)
            expected.append(idea(i));
        EXPECT_EQ(ideasLeft(), expected) << "a tap and a hold of Delete trashed other than two entries";
        if (listener && round.options.contains(QStringLiteral("--keystrokes"))) {
            // The display repeated the held key: the hold was a hold.
            EXPECT_GE(listener->heardStarting(QStringLiteral("key press Delete")).size(), 10)
                << "the display did not repeat the held key; heard: "
                << listener->heard().join(QLatin1Char('\n')).toStdString();
        }
        if (HasFailure())
            break;
        first += 2;
    }

    endRunning(core);
}

// With a screen reader that sees key strokes, the bridge holds each key until the reader has answered: the
// release of the Escape that closes a sheet reaches the sheet, and is answered once the sheet has gone. The
// program still ends without a leak (its leak check fails the exit otherwise), however often that happens.
TEST_F(ScreenReaderEndToEnd, KeysAScreenReaderHeldLeaveNoLeakWhenTheirSheetCloses) {
    launch();
    ASSERT_FALSE(waitForWindow().isEmpty()) << "no main window appeared";
    const QList<qint64> core = waitForCore();
    ASSERT_FALSE(core.isEmpty()) << "the core child never started";
    kelm::e2e::BusReply reply =
        bus({QStringLiteral("find"), QStringLiteral("menu item"), QStringLiteral("File")}, 90);
    ASSERT_EQ(reply.code, 0) << "the menu bar never reached the bus: " << reply.why();
    const BusListener listener(environment, app.processId(), {QStringLiteral("--keystrokes")});
    ASSERT_TRUE(listener.registered()) << "the listener never registered";
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        focusWindow();
        ASSERT_FALSE(HasFatalFailure());
        key({QStringLiteral("ctrl+shift+n")});
        ASSERT_TRUE(waitForTitled(QStringLiteral("New project")))
            << "Ctrl+Shift+N opened no New project sheet";
        key({QStringLiteral("Escape")});
        ASSERT_TRUE(kelm::test::spinUntil([&] { return shownWindows() == 1; }, 30s))
            << "Escape did not close New project";
    }
    ASSERT_EQ(app.state(), QProcess::Running);
    quitAndCheck(core);
}

} // namespace

// What is spoken of a control is what is drawn, and what stops everything is said as it comes: with its core
// stopped the iPhone companion's switch is drawn partly checked, and is read so (neither on nor off: the
// toolkit marks a partly checked box checked as well, which a screen reader speaks as "checked"); once the
// core answers it is read as on or off alone; and a core that goes away is said to be unavailable, once,
// as the footer turns to it.
TEST_F(ScreenReaderEndToEnd, APartlyCheckedSwitchIsReadAsDrawnAndALostCoreIsSaidAsItGoes) {
    seedIdeas(1);
    if (HasFailure())
        return;
    const QList<qint64> core = launchShowing(QStringLiteral("table cell"), row(1));
    ASSERT_FALSE(core.isEmpty());
    const qint64 corePid = coreOf(core);
    ASSERT_GT(corePid, 0) << "no child of the program runs core.cjs";
    focusWindow();
    ASSERT_FALSE(HasFatalFailure());
    BusListener listener(environment, app.processId(), {});
    ASSERT_TRUE(listener.registered()) << "the listener never registered: " << listener.errors();

    // The states the bus gives the switch, once `test` holds of them; the last read either way.
    const QString allow = QStringLiteral("Allow paired iPhones");
    const auto switchStates = [&](const std::function<bool(const QStringList &)> &test) {
        QStringList states;
        kelm::test::spinUntilOrTimeout(
            [&] {
                const kelm::e2e::BusReply reply =
                    bus({QStringLiteral("find"), QStringLiteral("check box"), allow});
                const qsizetype at = reply.out.indexOf(QLatin1String(" states="));
                states = at < 0
                             ? QStringList()
                             : reply.out.mid(at + 8).section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(','));
                return test(states);
            },
            60s);
        return states;
    };
    ASSERT_EQ(::kill(pid_t(corePid), SIGSTOP), 0);
    menuItem(QStringLiteral("Edit"), QString::fromUtf8("iPhone Companion\u2026"));
    focusTitled(QStringLiteral("iPhone companion"));
    QStringList states =
        switchStates([](const QStringList &s) { return s.contains(QLatin1String("indeterminate")); });
    ASSERT_EQ(::kill(pid_t(corePid), SIGCONT), 0);
    EXPECT_TRUE(states.contains(QLatin1String("indeterminate")) && !states.contains(QLatin1String("checked")))
        << "the switch drawn partly checked is read with the states "
        << states.join(QLatin1Char(',')).toStdString();
    states = switchStates(
        [](const QStringList &s) { return !s.isEmpty() && !s.contains(QLatin1String("indeterminate")); });
    EXPECT_FALSE(states.isEmpty() || states.contains(QLatin1String("indeterminate")))
        << "once the core answered, the switch is still read as "
        << states.join(QLatin1Char(',')).toStdString();
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_EQ(
        bus({QStringLiteral("gone"), QStringLiteral("dialog"), QStringLiteral("iPhone companion")}).code, 0)
        << "Escape did not close the iPhone companion";

    focusWindow();
    const qsizetype before = listener.heard().size();
    ASSERT_EQ(::kill(pid_t(corePid), SIGKILL), 0);
    EXPECT_EQ(heardAnnounced(listener, QStringLiteral("Core unavailable"), before), 1)
        << "the core's loss was not said once as it came; heard:\n"
        << listener.heard().mid(before).join(QLatin1Char('\n')).toStdString();
    listener.stop();
    endRunning(core);
}

// A sheet whose purpose is typing opens with the keyboard in its field, whatever it loads first: the words
// typed as the sheet asks, straight after it opens, go into the field (Delete project shows its field only
// once the core has said what the deletion takes, and opened on Cancel, where a space pressed it). Each sheet
// whose main button waits for a typed name, opened as a person opens it.
TEST_F(ScreenReaderEndToEnd, ASheetThatAsksForTypingTakesTheTypedWordsInItsField) {
    seedIdeas(1);
    if (HasFailure())
        return;
    const QList<qint64> core = launchShowing(QStringLiteral("table cell"), row(1));
    ASSERT_FALSE(core.isEmpty());
    const auto fromManageProjects = [&](const QString &button) {
        return [this, button] {
            const kelm::e2e::BusReply reply =
                bus({QStringLiteral("press"), QStringLiteral("push button"), button,
                     QStringLiteral("--under"), QStringLiteral("Manage projects")});
            ASSERT_EQ(reply.code, 0) << reply.why();
        };
    };
    const struct {
        const char *title;
        const char *field;
        std::function<void()> open;
    } sheets[] = {
        {"New project", "Project name",
         [&] { menuItem(QStringLiteral("File"), QString::fromUtf8("New Project\u2026")); }},
        {"New collection", "Collection name",
         [&] { menuItem(QStringLiteral("File"), QString::fromUtf8("New Collection\u2026")); }},
        {"Rename project", "Project name", fromManageProjects(QString::fromUtf8("Rename Website\u2026"))},
        {"Delete project", "Project name", fromManageProjects(QString::fromUtf8("Remove Website\u2026"))},
        {"New project group", "Group name", fromManageProjects(QString::fromUtf8("New group\u2026"))},
    };
    bool managing = false;
    for (const auto &sheet : sheets) {
        const QString title = QString::fromUtf8(sheet.title);
        SCOPED_TRACE(sheet.title);
        const bool fromManage = QString::fromUtf8(sheet.title) != QLatin1String("New project") &&
                                QString::fromUtf8(sheet.title) != QLatin1String("New collection");
        if (fromManage && !managing) {
            focusWindow();
            const kelm::e2e::BusReply reply =
                bus({QStringLiteral("press"), QStringLiteral("push button"), QStringLiteral("Website"),
                     QStringLiteral("--action"), QStringLiteral("ShowMenu"), QStringLiteral("--shows"),
                     QStringLiteral("menu item"), QString::fromUtf8("Manage projects\u2026"),
                     QStringLiteral("--choose")});
            ASSERT_EQ(reply.code, 0) << reply.why() << bus({QStringLiteral("dump")}).why();
            focusTitled(QStringLiteral("Manage projects"));
            ASSERT_FALSE(HasFatalFailure());
            managing = true;
        } else if (!fromManage) {
            focusWindow();
        }
        sheet.open();
        ASSERT_FALSE(HasFatalFailure());
        focusTitled(title);
        ASSERT_FALSE(HasFatalFailure());
        // Typed as soon as the sheet shows what it asks for, as a person does: nothing waits for the
        // keyboard.
        const QString field = QString::fromUtf8(sheet.field);
        kelm::e2e::BusReply reply = bus({QStringLiteral("find"), QStringLiteral("text"), field}, 60);
        ASSERT_EQ(reply.code, 0) << "the sheet never showed its field: " << reply.why();
        // What the field starts with is typed over, as a person selects it first.
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        xdotool({QStringLiteral("type"), QStringLiteral("Web site")});
        const QString expected = QStringLiteral("Web site");
        reply = bus(
            {QStringLiteral("find"), QStringLiteral("text"), field, QStringLiteral("--holds"), expected}, 30);
        EXPECT_EQ(reply.code, 0) << "the words typed did not go into \"" << sheet.field
                                 << "\"; the keyboard is on " << focused().toStdString() << "\n"
                                 << reply.why();
        // Escape leaves the sheet whatever took the keys (a Cancel the space pressed has closed it already).
        if (bus({QStringLiteral("gone"), QStringLiteral("dialog"), title}, 1).code != 0)
            xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_EQ(bus({QStringLiteral("gone"), QStringLiteral("dialog"), title}).code, 0)
            << "Escape did not close " << sheet.title;
        if (fromManage)
            focusTitled(QStringLiteral("Manage projects"));
    }
    endRunning(core);
}
