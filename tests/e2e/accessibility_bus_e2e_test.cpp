// The laid-out bundle as a screen reader meets it: on a private X display, over the desktop's accessibility
// bus of the test run's D-Bus session, read and driven by tests/e2e/accessibility_bus.py. The controls the
// outline, the dock and the Organization dashboard paint themselves must be there by name, pressing them
// through the bus must act, and no object of any screen visited may be without a role. Every window the
// menus open, opened by its menu item, opens with the keyboard on a control.
#include "bus_session.h"
#include "bus_test.h"
#include "core_session.h"
#include "e2e_support.h"
#include "test_support.h"
#include "window_screens.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <utility>

namespace {

using kelm::e2e::BusReply;
using kelm::e2e::CoreSession;
using kelm::e2e::endWithTheTest;
using namespace std::chrono_literals;

class AccessibilityBusEndToEnd : public kelm::e2e::BusTest {
protected:
    void SetUp() override {
        BusTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        startWindowManager();
        environment.insert(QStringLiteral("KELM_TEAM_STEP_MS"), QStringLiteral("100"));
    }

    void TearDown() override {
        if (listener.state() != QProcess::NotRunning) {
            listener.kill();
            listener.waitForFinished();
        }
        BusTest::TearDown();
    }

    // A project, so that every command of the menus is open to the person.
    void seedProject() {
        CoreSession core(bundle, environment);
        ASSERT_TRUE(core.started());
        const QJsonObject project = core.createProject(QStringLiteral("Website"));
        ASSERT_FALSE(project.contains(QStringLiteral("error")))
            << project.value(QStringLiteral("error")).toString().toStdString();
    }

    // The program reads how each of its windows opened into `probeFile` (e2e/opening_probe).
    void watchOpenings() {
        probeFile = root.filePath(QStringLiteral("openings.jsonl"));
        environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(KELM_PROBE_PLUGINS));
        environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"),
                           QStringLiteral("kelmopeningprobe:") + probeFile);
    }

    // What the probe has written so far, a line each.
    QList<QJsonObject> openings() const {
        QFile file(probeFile);
        QList<QJsonObject> lines;
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (!object.isEmpty())
                lines.append(object);
        }
        return lines;
    }

    // The items of the menu bar's menu `menu` that are open to the person and open a window of their own
    // (their titles end in an ellipsis), read off the menu as it shows: the tree below the menu bar's item.
    QStringList windowItems(const QString &menu) {
        BusReply reply = bus({QStringLiteral("press"), QStringLiteral("menu item"), menu,
                              QStringLiteral("--action"), QStringLiteral("ShowMenu")});
        EXPECT_EQ(reply.code, 0) << reply.why();
        reply = bus({QStringLiteral("find"), QStringLiteral("menu item"), QStringLiteral("*"),
                     QStringLiteral("--under"), menu});
        EXPECT_EQ(reply.code, 0) << "the " << menu.toStdString() << " menu did not show: " << reply.why();
        reply = bus({QStringLiteral("dump")});
        key({QStringLiteral("Escape")});
        static const QRegularExpression line(
            QStringLiteral("^( *)\\[([^\\]]*)\\] name=(['\"])(.*)\\3 desc=.* states=(\\S*)$"));
        QStringList items;
        qsizetype menuDepth = -1;
        for (const QString &text : reply.out.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch found = line.match(text);
            if (!found.hasMatch())
                continue;
            const qsizetype depth = found.capturedLength(1);
            if (menuDepth < 0) {
                if (found.captured(2) == QLatin1String("menu item") && found.captured(4) == menu)
                    menuDepth = depth;
                continue;
            }
            if (depth <= menuDepth)
                break;
            const QStringList states = found.captured(5).split(QLatin1Char(','));
            if (found.captured(2) == QLatin1String("menu item") && found.captured(4).endsWith(u'\u2026') &&
                states.contains(QLatin1String("showing")) && states.contains(QLatin1String("enabled")))
                items.append(found.captured(4));
        }
        EXPECT_FALSE(items.isEmpty())
            << "the " << menu.toStdString() << " menu opens no window; the tree read:\n"
            << reply.out.toStdString();
        return items;
    }

    QString probeFile;

    // A project whose Features collection holds `titles`; its id and the collection's, and the entries made.
    struct Seeded {
        QString projectID;
        QString features;
        QList<QJsonObject> entries;
    };
    Seeded seedEntries(CoreSession &core, const QStringList &titles) {
        Seeded seeded;
        const QJsonObject project = core.createProject(QStringLiteral("Website"));
        seeded.projectID = project.value(QStringLiteral("id")).toString();
        EXPECT_FALSE(seeded.projectID.isEmpty())
            << project.value(QStringLiteral("error")).toString().toStdString();
        seeded.features = core.collectionNamed(seeded.projectID, QStringLiteral("Features"));
        EXPECT_FALSE(seeded.features.isEmpty()) << "no Features collection in the new project";
        for (const QString &title : titles) {
            if (HasFailure())
                break;
            seeded.entries.append(core.addEntry(seeded.features, title));
            EXPECT_FALSE(seeded.entries.back().contains(QStringLiteral("error")))
                << seeded.entries.back().value(QStringLiteral("error")).toString().toStdString();
        }
        return seeded;
    }

    // A project whose first collection holds two entries, and a member with one conversation.
    void seed() {
        CoreSession core(bundle, environment);
        ASSERT_TRUE(core.started());
        const Seeded seeded =
            seedEntries(core, {QStringLiteral("First idea"), QStringLiteral("Second idea")});
        ASSERT_FALSE(HasFailure());
        const QJsonObject saved = core.saveMember(seeded.projectID, root.path());
        const QString member = saved.value(QStringLiteral("memberId")).toString();
        ASSERT_FALSE(member.isEmpty()) << saved.value(QStringLiteral("error")).toString().toStdString();
        const QJsonObject sent =
            core.call(QStringLiteral("team.send"), {{QStringLiteral("memberId"), member},
                                                    {QStringLiteral("text"), QStringLiteral("Hello")}});
        ASSERT_FALSE(sent.contains(QStringLiteral("error")))
            << sent.value(QStringLiteral("error")).toString().toStdString();
    }

    // A project whose Features collection holds `titles`, each moved to the trash.
    void seedTrash(const QStringList &titles) {
        CoreSession core(bundle, environment);
        ASSERT_TRUE(core.started());
        const Seeded seeded = seedEntries(core, titles);
        ASSERT_FALSE(HasFailure());
        for (const QJsonObject &entry : seeded.entries) {
            const QJsonObject trashed =
                core.call(QStringLiteral("entry.trash"),
                          {{QStringLiteral("id"), entry.value(QStringLiteral("id"))},
                           {QStringLiteral("expectedRevision"), entry.value(QStringLiteral("revision"))}});
            ASSERT_FALSE(trashed.contains(QStringLiteral("error")))
                << trashed.value(QStringLiteral("error")).toString().toStdString();
        }
    }

    // A project, Website, with a member at rest, Product Engineer, who works in the test's folder, and the
    // runs of three once-only loops that fell due days ago while no core ran, as the core ran them
    // (localcore/test-support/missed_loops.cjs, the core's own methods and scheduler on a clock moved on a
    // week): "Check the docs" to its result; "Check the changelog" cut off under way by the core's stop, read
    // as needing attention; and "Read the support inbox", manual work. Whatever the day and the zone.
    void seedMissedLoops() {
        QProcess writer;
        writer.setChildProcessModifier(endWithTheTest);
        writer.setProcessEnvironment(environment);
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.setStandardOutputFile(QProcess::nullDevice());
        writer.start(bundle + QStringLiteral("/Contents/Helpers/node"),
                     {kelm::test::localCorePath(QStringLiteral("test-support/missed_loops.cjs")),
                      environment.value(QStringLiteral("KELM_DATA_DIR"))});
        ASSERT_TRUE(writer.waitForFinished(60000)) << "the loops' writer did not finish";
        ASSERT_EQ(writer.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(writer.exitCode(), 0) << "the loops' writer failed (its message is above)";
    }

    // Puts the keyboard on the row named `row` of the list named `list`, as Home and the arrow keys move it
    // there. What went wrong, or nothing.
    QString keyboardOnRow(const QString &list, const QString &row) {
        focusWindow();
        if (HasFatalFailure())
            return QStringLiteral("the main window went away");
        const BusReply reply = bus({QStringLiteral("focus"), QStringLiteral("list"), list});
        if (reply.code != 0)
            return list + QStringLiteral(" took no keyboard: ") + QString::fromStdString(reply.why());
        stroke(QStringLiteral("Home"));
        const QString line = QStringLiteral("[list item] name='") + row + QLatin1Char('\'');
        for (int step = 0; step < 8 && !focused().startsWith(line); ++step)
            stroke(QStringLiteral("Down"));
        return focused().startsWith(line) ? QString()
                                          : list + QStringLiteral(": the keyboard never reached \"") + row +
                                                QStringLiteral("\"; it is on ") + focused();
    }

    // A project with a member at rest, Product Engineer, who works in the test's folder; the member's id, or
    // none with the failure said.
    QString seedMember(CoreSession &core) {
        if (!core.started()) {
            ADD_FAILURE() << "the core did not start";
            return {};
        }
        const QJsonObject project = core.createProject(QStringLiteral("Website"));
        const QJsonObject saved = core.saveMember(project.value(QStringLiteral("id")), root.path());
        const QString member = saved.value(QStringLiteral("memberId")).toString();
        if (member.isEmpty())
            ADD_FAILURE() << "no member was made: "
                          << project.value(QStringLiteral("error")).toString().toStdString()
                          << saved.value(QStringLiteral("error")).toString().toStdString();
        return member;
    }

    // A project with a member, Product Engineer, who has asked the owner a question in the conversation
    // "Please ask me a question": the member needs input, and that conversation needs attention.
    void seedQuestion() {
        CoreSession core(bundle, environment);
        const QString member = seedMember(core);
        ASSERT_FALSE(member.isEmpty());
        const QJsonObject sent =
            core.call(QStringLiteral("team.send"),
                      {{QStringLiteral("memberId"), member},
                       {QStringLiteral("text"), QStringLiteral("Please ask me a question")}});
        ASSERT_FALSE(sent.contains(QStringLiteral("error")))
            << sent.value(QStringLiteral("error")).toString().toStdString();
        // The question is asked a few steps of the simulated member later; the owner has not answered it.
        const QJsonObject state = core.stateWhen(member, [](const QJsonObject &s) {
            return !s.value(QStringLiteral("approvals")).toArray().isEmpty();
        });
        ASSERT_FALSE(state.value(QStringLiteral("approvals")).toArray().isEmpty())
            << "the member never asked its question: " << QJsonDocument(state).toJson().toStdString();
    }

    // A key stroke; what it moves the focus to is waited for on the bus (expectFocused).
    void stroke(const QString &keys) { key({keys}); }

    // One event a listener heard (accessibility_bus.py events): its kind, the object's role and name, the
    // text it carried, whether it lay in a window that opened while listening, and that window.
    struct Heard {
        QString kind;
        QString role;
        QString name;
        QString text;
        bool inNewWindow = false;
        QString window;
        QString line;
    };

    static QList<Heard> heardIn(const QString &out) {
        static const QRegularExpression line(
            QStringLiteral("^(\\w+) \\[([^\\]]*)\\] name=(['\"])(.*)\\3 text=(['\"])(.*)\\5 "
                           "where=(new|old|-) window=(.*)$"));
        QList<Heard> heard;
        for (const QString &text : out.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch found = line.match(text);
            // A listener that outlives one command does not know the windows of before: any but the main
            // window is new to it.
            const QString where = found.captured(7);
            const QString window = found.captured(8);
            if (found.hasMatch())
                heard.append(
                    {found.captured(1), found.captured(2), found.captured(4), found.captured(6),
                     where == QLatin1String("new") || (where == QLatin1String("-") && !isMainWindow(window)),
                     window, text});
        }
        return heard;
    }

    static bool isMainWindow(const QString &window) {
        static const QRegularExpression main(QStringLiteral("^\\[frame\\] (['\"])Corvanta Kelm"));
        return main.match(window).hasMatch();
    }

    // A screen reader's listener on the bus, from startListening on, as one runs beside a person's desktop
    // all the time: registered once, it is told of everything that follows.
    void startListening() {
        focusWindow();
        ASSERT_FALSE(HasFatalFailure());
        listener.setChildProcessModifier(endWithTheTest);
        listener.setProcessEnvironment(environment);
        listener.start(kelm::e2e::busPython(),
                       kelm::e2e::busScript(app.processId()) + QStringList{QStringLiteral("hear")});
        ASSERT_TRUE(listener.waitForStarted()) << "the listener did not start";
        ASSERT_TRUE(kelm::test::spinUntil([&] { return listenMark() > 0; }, 30s))
            << "the listener never said it listens: " << listener.readAllStandardError().toStdString();
    }

    // Where what the listener has heard ends now.
    qsizetype listenMark() {
        listened += QString::fromUtf8(listener.readAllStandardOutput());
        return listened.size();
    }

    // What the listener heard after `mark`.
    QList<Heard> heardSince(qsizetype mark) {
        listenMark();
        return heardIn(listened.mid(mark));
    }

    // Waits until the listener has heard `test` come true of one event after `mark`.
    bool hear(qsizetype mark, const std::function<bool(const Heard &)> &test,
              std::chrono::milliseconds limit = 30s) {
        return kelm::test::spinUntil(
            [&] {
                const QList<Heard> heard = heardSince(mark);
                return std::any_of(heard.cbegin(), heard.cend(), test);
            },
            limit);
    }

    QProcess listener;
    QString listened;

    // What a screen reader would say of `heard` besides the window that opened and the control the keyboard
    // lands on: a focus told for a control of another window (the main window's, as a menu closes), and
    // anything spoken by itself (an announcement, an alert or notification that shows or is renamed).
    // Each fault is a line naming the event.
    static QStringList strayOnOpening(const QList<Heard> &heard) {
        static const QStringList windows{QStringLiteral("frame"),     QStringLiteral("dialog"),
                                         QStringLiteral("window"),    QStringLiteral("menu"),
                                         QStringLiteral("menu item"), QStringLiteral("menu bar")};
        QStringList faults;
        for (const Heard &event : heard) {
            if (event.kind == QLatin1String("focused") && !event.inNewWindow && !windows.contains(event.role))
                faults.append(QStringLiteral("a focus event for a control of ") + event.window +
                              QStringLiteral(": ") + event.line);
            else if (readOut(event))
                faults.append(QStringLiteral("read out: ") + event.line);
        }
        return faults;
    }

    // Whether a screen reader speaks `event` by itself: an announcement, or an alert or notification that
    // shows or is renamed.
    static bool readOut(const Heard &event) {
        static const QStringList spoken{QStringLiteral("alert"), QStringLiteral("notification")};
        return event.kind == QLatin1String("announcement") ||
               ((event.kind == QLatin1String("showing") || event.kind == QLatin1String("name")) &&
                spoken.contains(event.role));
    }

    // Opens a sheet by the steps `opening` (the last opens it), as a screen reader's user does while the
    // listener listens, does `whileOpen` in it, and closes it with Escape. A step is a command of the bus
    // script, or "key" and the keys to type. Returns what was read out by itself as it opened
    // (strayOnOpening's read-outs), each line led by `what`, and the faults `whileOpen` found; a sheet that
    // never took the keyboard, or stayed after Escape, is a fault too.
    QStringList readOnOpening(const QString &what, const QList<QStringList> &opening, const QString &title,
                              const std::function<QStringList()> &whileOpen = {}) {
        QStringList faults;
        qsizetype mark = 0;
        for (const QStringList &command : opening) {
            // Heard from the press that opens it: what the steps before it show is read before it.
            mark = listenMark();
            if (command.value(0) == QLatin1String("key")) {
                key(command.mid(1));
                continue;
            }
            const BusReply reply = bus(command, 60);
            if (reply.code != 0)
                return {what + QStringLiteral(": ") + command.join(QLatin1Char(' ')) +
                        QStringLiteral(" failed: ") + QString::fromStdString(reply.why())};
        }
        if (!hear(mark, [&](const Heard &event) {
                return event.kind == QLatin1String("focused") && event.window.contains(title);
            }))
            return {what + QStringLiteral(": no focus was heard in \"") + title + QStringLiteral("\":\n") +
                    listened.mid(mark)};
        // What it loads as it opens (models, accounts, a run's result) comes within moments, and is read
        // with the opening too.
        kelm::test::spinFor(3s);
        for (const QString &fault : strayOnOpening(heardSince(mark))) {
            if (fault.startsWith(QLatin1String("read out")))
                faults.append(what + QStringLiteral(" opening: ") + fault);
        }
        if (whileOpen) {
            for (const QString &fault : whileOpen())
                faults.append(what + QStringLiteral(": ") + fault);
        }
        key({QStringLiteral("Escape")});
        const BusReply gone = bus({QStringLiteral("gone"), QStringLiteral("dialog"), title}, 30);
        if (gone.code != 0)
            faults.append(what + QStringLiteral(": Escape did not close it: ") +
                          QString::fromStdString(gone.why()));
        return faults;
    }

    // Every object a screen reader reaches on the screen now shown has a role: one without is read as
    // nothing a person could name or act on. Each such object is named with the path that leads to it.
    void expectEveryObjectHasARole(const char *screen) {
        const BusReply reply = bus({QStringLiteral("roles")});
        EXPECT_EQ(reply.code, 0) << screen << " shows objects without a role:\n" << reply.why();
    }
};

// Each step is one a screen-reader user takes: they find controls by role and name in the tree, move
// with the keyboard, and press what they found.
TEST_F(AccessibilityBusEndToEnd, TheOutlineDockAndStorageAreReachedAndPressedOverTheBus) {
    seed();
    if (HasFatalFailure())
        return;
    const QList<qint64> core =
        launchShowing(QStringLiteral("table cell"), QStringLiteral("First idea, entry, human"));
    ASSERT_FALSE(core.isEmpty());
    const QString push = QStringLiteral("push button");
    BusReply reply;

    // The sidebar's shortcut menus are buttons named for what they choose.
    for (const QString &name :
         {QStringLiteral("Roadmap shortcut visibility"), QStringLiteral("Work shortcut visibility")}) {
        reply = bus({QStringLiteral("find"), push, name});
        EXPECT_EQ(reply.code, 0) << reply.why();
    }
    // Nothing the application hosts only to run (the dictation page) is in the tree, shown or not, and
    // nothing else lacks a role either (a splitter's handle is a separator).
    expectEveryObjectHasARole("the collection screen");

    // Tab reaches the outline's current row, and Ctrl+Shift+Tab and Ctrl+Tab leave it either way, while Tab
    // itself stays in the outline to indent.
    focusWindow();
    ASSERT_FALSE(HasFatalFailure());
    reply = bus({QStringLiteral("focus"), push, QStringLiteral("Add entry")});
    ASSERT_EQ(reply.code, 0) << reply.why();
    stroke(QStringLiteral("Tab"));
    expectFocused("[table cell] name='First idea, entry, human'");
    // F2 edits the title in place, in a field read as what it edits; Escape gives the row the focus again.
    stroke(QStringLiteral("F2"));
    expectFocused("[text] name='Entry title: First idea'");
    stroke(QStringLiteral("Escape"));
    expectFocused("[table cell] name='First idea, entry, human'");
    stroke(QStringLiteral("ctrl+shift+Tab"));
    expectFocused("[push button] name='Add entry'");
    stroke(QStringLiteral("Tab"));
    expectFocused("[table cell] name='First idea, entry, human'");
    stroke(QStringLiteral("ctrl+Tab"));
    // The next control after the outline in the collection screen.
    expectFocused("[check box] name='Inspector'");

    // The selected row's buttons follow the rows in the outline; pressing "Mark as task" does what a click
    // does.
    reply = bus({QStringLiteral("press"), QStringLiteral("table cell"), QStringLiteral("First idea*")});
    ASSERT_EQ(reply.code, 0) << reply.why();
    reply = bus({QStringLiteral("press"), push, QStringLiteral("Mark as task"), QStringLiteral("--under"),
                 QStringLiteral("Backlog outline")});
    ASSERT_EQ(reply.code, 0) << "the outline holds no \"Mark as task\" button: " << reply.why();
    reply = bus(
        {QStringLiteral("find"), QStringLiteral("table cell"), QStringLiteral("First idea, task, human")});
    EXPECT_EQ(reply.code, 0) << "pressing \"Mark as task\" did not make the entry a task: " << reply.why();

    // The member's conversation opens from the sidebar; its chip is a button one can Tab to, its close
    // button closes it, and the composer's buttons are each a Tab stop.
    reply = bus({QStringLiteral("press"), QStringLiteral("list item"), QStringLiteral("Product Engineer")});
    ASSERT_EQ(reply.code, 0) << reply.why();
    reply = bus({QStringLiteral("find"), push, QStringLiteral("Open Product Engineer, Hello, Website")});
    ASSERT_EQ(reply.code, 0) << "no chip for the open conversation: " << reply.why();
    EXPECT_TRUE(reply.out.contains(QLatin1String("focusable"))) << reply.why();
    // The composer's row of buttons shows once the conversation has loaded.
    reply = bus({QStringLiteral("find"), push, QStringLiteral("Attach selected entry")});
    ASSERT_EQ(reply.code, 0) << reply.why();
    expectEveryObjectHasARole("the conversation screen");
    reply = bus({QStringLiteral("focus"), QStringLiteral("text"), QStringLiteral("Message your teammate")});
    ASSERT_EQ(reply.code, 0) << reply.why();
    expectFocused("[text] name='Message your teammate'");
    stroke(QStringLiteral("Tab"));
    expectFocused("[push button] name='Add images…'");
    stroke(QStringLiteral("Tab"));
    expectFocused("[push button] name='Attach selected entry'");
    reply = bus({QStringLiteral("press"), push, QStringLiteral("Close tab Hello")});
    ASSERT_EQ(reply.code, 0) << "the chip has no close button: " << reply.why();
    reply = bus({QStringLiteral("gone"), push, QStringLiteral("Open Product Engineer, Hello, Website")});
    EXPECT_EQ(reply.code, 0) << "the chip stayed after its close button was pressed: " << reply.why();

    // Storage, from the Edit menu: the result line reads the result, not its identifier.
    menuItem(QStringLiteral("Edit"), QStringLiteral("Storage…"));
    ASSERT_FALSE(HasFatalFailure());
    reply = bus({QStringLiteral("press"), push, QStringLiteral("Save settings")});
    ASSERT_EQ(reply.code, 0) << reply.why();
    reply = bus({QStringLiteral("find"), QStringLiteral("label"), QStringLiteral("Storage settings saved.")});
    EXPECT_EQ(reply.code, 0) << "the storage result does not read the result: " << reply.why();
    expectEveryObjectHasARole("Storage");

    endRunning(core);
}

// A member row of the Organization dashboard holds two controls named for the member, read and pressed
// as any button is: one opens the input the member waits for, the other the menu of its conversations.
TEST_F(AccessibilityBusEndToEnd, TheTwoControlsOfAnOrganizationMemberRowAreReadAndPressedOverTheBus) {
    seedQuestion();
    if (HasFatalFailure())
        return;
    const QString push = QStringLiteral("push button");
    const QList<qint64> core = launchShowing(push, QStringLiteral("Open Organization dashboard"));
    ASSERT_FALSE(core.isEmpty());
    BusReply reply = bus({QStringLiteral("press"), push, QStringLiteral("Open Organization dashboard")});
    ASSERT_EQ(reply.code, 0) << reply.why();

    const QString input = QStringLiteral("Show input needed from Product Engineer");
    const QString conversations = QStringLiteral("Conversations needing attention for Product Engineer");
    reply = bus(
        {QStringLiteral("find"), push, input, QStringLiteral("--under"), QStringLiteral("Product Engineer*")},
        60);
    ASSERT_EQ(reply.code, 0) << "the member's row holds no input button: " << reply.why();
    expectEveryObjectHasARole("the Organization dashboard");

    // "Show input needed from …" opens the input details, which read the member and what it waits for.
    reply = bus({QStringLiteral("press"), push, input, QStringLiteral("--shows"), QStringLiteral("label"),
                 QStringLiteral("Needs input \u00b7 Product Engineer"), QStringLiteral("--close"),
                 QStringLiteral("Escape")});
    ASSERT_EQ(reply.code, 0) << "pressing \"" << input.toStdString()
                             << "\" showed no input details for the member: " << reply.why();
    // They are a dialog of the application's windows, named by their heading.
    for (const char *shown :
         {"[dialog] name='Needs input \u00b7 Product Engineer'", "[label] name='Please ask me a question'",
          "[label] name='Which way should I go?'", "[push button] name='Open conversation'"})
        EXPECT_TRUE(reply.out.contains(QString::fromUtf8(shown)))
            << "the input details do not read " << shown << ":\n"
            << reply.why();

    // "Conversations needing attention for …" opens the menu of the member's conversations.
    reply = bus({QStringLiteral("press"), push, conversations, QStringLiteral("--shows"),
                 QStringLiteral("menu item"),
                 QStringLiteral("Please ask me a question \u00b7 Which way should I go?"),
                 QStringLiteral("--close"), QStringLiteral("Escape")});
    EXPECT_EQ(reply.code, 0) << "pressing \"" << conversations.toStdString()
                             << "\" showed no menu with the conversation: " << reply.why();

    endRunning(core);
}

// Trash's rows hold a "Restore" a screen reader finds in the row and presses; Space on a row restores it too,
// and each restore is heard, since the row only leaves the list.
TEST_F(AccessibilityBusEndToEnd, TrashRestoresAreReachedPressedAndHeardOverTheBus) {
    seedTrash({QStringLiteral("Old idea"), QStringLiteral("Older idea")});
    if (HasFatalFailure())
        return;
    const QString push = QStringLiteral("push button");
    const QList<qint64> core = launchShowing(push, QStringLiteral("Add entry"));
    ASSERT_FALSE(core.isEmpty());
    startListening();
    ASSERT_FALSE(HasFatalFailure());

    menuItem(QStringLiteral("View"), QString::fromUtf8("Trash\u2026"));
    ASSERT_FALSE(HasFatalFailure());
    BusReply reply = bus({QStringLiteral("find"), QStringLiteral("dialog"), QStringLiteral("Trash")});
    ASSERT_EQ(reply.code, 0) << reply.why();
    expectEveryObjectHasARole("Trash");

    // Pressed through the bus, the row's own button restores the row, and the restore is heard.
    reply = bus({QStringLiteral("find"), push, QStringLiteral("Restore"), QStringLiteral("--under"),
                 QStringLiteral("Old idea*")});
    ASSERT_EQ(reply.code, 0) << "the row holds no Restore on the bus: " << reply.why();
    qsizetype mark = listenMark();
    reply = bus({QStringLiteral("press"), push, QStringLiteral("Restore"), QStringLiteral("--under"),
                 QStringLiteral("Old idea*")});
    ASSERT_EQ(reply.code, 0) << reply.why();
    reply = bus({QStringLiteral("gone"), QStringLiteral("list item"), QStringLiteral("Old idea*")});
    EXPECT_EQ(reply.code, 0) << "the row stayed after its Restore was pressed: " << reply.why();
    const auto saying = [](const QString &words) {
        return
            [words](const Heard &event) { return event.name.contains(words) || event.text.contains(words); };
    };
    EXPECT_TRUE(hear(mark, saying(QString::fromUtf8("\u201COld idea\u201D restored")), 15s))
        << "the restore was not heard; heard:\n"
        << listened.mid(mark).toStdString();

    // Space on the row the keyboard is on restores it, and is heard as well.
    reply = bus({QStringLiteral("focus"), push, QStringLiteral("Done")});
    ASSERT_EQ(reply.code, 0) << reply.why();
    stroke(QStringLiteral("shift+Tab"));
    expectFocused("[list item] name='Older idea");
    mark = listenMark();
    stroke(QStringLiteral("space"));
    reply = bus({QStringLiteral("gone"), QStringLiteral("list item"), QStringLiteral("Older idea*")});
    EXPECT_EQ(reply.code, 0) << "Space did not restore the row: " << reply.why();
    EXPECT_TRUE(hear(mark, saying(QString::fromUtf8("\u201COlder idea\u201D restored")), 15s))
        << "the restore by Space was not heard; heard:\n"
        << listened.mid(mark).toStdString();

    endRunning(core);
}

// Escape from the sheet "Add team member…" opened gives the keyboard back to "Add team member…", without a
// focus told for the sidebar or a member's row on the way.
TEST_F(AccessibilityBusEndToEnd, EscapeFromAddTeamMemberReturnsToWhatOpenedIt) {
    seedQuestion();
    if (HasFatalFailure())
        return;
    const QString add = QString::fromUtf8("Add team member\u2026");
    const QList<qint64> core = launchShowing(QStringLiteral("list item"), add);
    ASSERT_FALSE(core.isEmpty());
    startListening();
    ASSERT_FALSE(HasFatalFailure());
    // The member's row is the one selected, as after choosing it; the keys then move to the add row.
    BusReply reply =
        bus({QStringLiteral("press"), QStringLiteral("list item"), QStringLiteral("Product Engineer*")});
    ASSERT_EQ(reply.code, 0) << reply.why();
    reply = bus({QStringLiteral("focus"), QStringLiteral("push button"),
                 QStringLiteral("Open Organization dashboard")});
    ASSERT_EQ(reply.code, 0) << reply.why();
    // Tab comes into the sidebar's list on the selected row.
    for (int step = 0; step < 15 && !focused().startsWith(QLatin1String("[list item]")); ++step)
        stroke(QStringLiteral("Tab"));
    expectFocused("[list item] name='Product Engineer");
    for (int step = 0; step < 8 && !focused().startsWith(QStringLiteral("[list item] name='") + add); ++step)
        stroke(QStringLiteral("Down"));
    expectFocused("[list item] name='Add team member");

    const qsizetype opening = listenMark();
    stroke(QStringLiteral("Return"));
    // Once the sheet's own focus is heard, what came before it has been heard.
    ASSERT_TRUE(hear(opening,
                     [](const Heard &event) {
                         return event.kind == QLatin1String("focused") &&
                                event.window.contains(QLatin1String("Add team member"));
                     }))
        << "Return opened no sheet that took the keyboard:\n"
        << listened.mid(opening).toStdString();
    const qsizetype mark = listenMark();
    stroke(QStringLiteral("Escape"));
    reply = bus({QStringLiteral("gone"), QStringLiteral("dialog"), QStringLiteral("Add team member")}, 30);
    ASSERT_EQ(reply.code, 0) << "Escape did not close the sheet: " << reply.why();
    expectFocused("[list item] name='Add team member");
    // What was heard as the sheet closed: one focus, on what opened it.
    ASSERT_TRUE(
        hear(mark,
             [&](const Heard &event) { return event.kind == QLatin1String("focused") && event.name == add; }))
        << "the return was not heard:\n"
        << listened.mid(mark).toStdString();
    for (const Heard &event : heardSince(mark)) {
        if (event.kind == QLatin1String("focused") && event.name != add &&
            event.role != QLatin1String("frame"))
            ADD_FAILURE() << "a focus was told on the way back: " << event.line.toStdString();
    }

    endRunning(core);
}

// Each window the menus open, opened by its menu item as a person opens it, chose the control it opens on
// before it was activated, as the program was built: a rule of the whole application that a build left out
// would leave each to the toolkit, which picks one only if a control takes the keyboard as the window is
// activated, and the window would still look right from outside once it is up.
TEST_F(AccessibilityBusEndToEnd, EveryWindowTheMenusOpenOpensWithTheKeyboardOnAControl) {
    seedProject();
    if (HasFatalFailure())
        return;
    watchOpenings();
    // The project's outline: the menus' commands for a project are open once it has come.
    const QList<qint64> core = launchShowing(QStringLiteral("push button"), QStringLiteral("Add entry"));
    ASSERT_FALSE(core.isEmpty());
    ASSERT_TRUE(kelm::test::spinUntil([&] { return !openings().isEmpty(); }, 10s))
        << "the program wrote nothing to " << probeFile.toStdString()
        << ": the opening probe did not load (QT_QPA_GENERIC_PLUGINS)";
    startListening();
    ASSERT_FALSE(HasFatalFailure());
    // Heard from here on: the listener is known to the program once a focus it causes is heard.
    const qsizetype first = listenMark();
    const BusReply toAdd =
        bus({QStringLiteral("focus"), QStringLiteral("push button"), QStringLiteral("Add entry")});
    ASSERT_EQ(toAdd.code, 0) << toAdd.why();
    ASSERT_TRUE(hear(first,
                     [](const Heard &event) {
                         return event.kind == QLatin1String("focused") &&
                                event.name == QLatin1String("Add entry");
                     }))
        << "the listener heard no focus: " << listened.toStdString()
        << listener.readAllStandardError().toStdString();

    QStringList faults;
    QStringList opened;
    QStringList heardLog;
    for (const QString &menu :
         {QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("View"), QStringLiteral("Help")}) {
        const QStringList items = windowItems(menu);
        for (const QString &item : items) {
            const QString what = menu + QStringLiteral(" > ") + item;
            const qsizetype before = openings().size();
            // The keyboard on a control of the main window, as a person's is when they open the menu.
            BusReply reply =
                bus({QStringLiteral("focus"), QStringLiteral("push button"), QStringLiteral("Add entry")});
            ASSERT_EQ(reply.code, 0) << reply.why();
            expectFocused("[push button] name='Add entry'");
            const qsizetype beforeMenu = listenMark();
            reply = bus({QStringLiteral("press"), QStringLiteral("menu item"), menu,
                         QStringLiteral("--action"), QStringLiteral("ShowMenu")});
            ASSERT_EQ(reply.code, 0) << reply.why();
            // What came before the menu showed is heard before it.
            EXPECT_TRUE(hear(beforeMenu,
                             [&](const Heard &event) {
                                 return event.kind == QLatin1String("focused") && event.name == menu;
                             }))
                << "the listener never heard the " << menu.toStdString() << " menu";
            // Pressed as a screen reader's user presses it, while the reader listens.
            const qsizetype mark = listenMark();
            reply = bus({QStringLiteral("press"), QStringLiteral("menu item"), item});
            ASSERT_EQ(reply.code, 0) << what.toStdString() << ": " << reply.why();
            if (hear(
                    mark,
                    [](const Heard &event) {
                        return event.kind == QLatin1String("focused") && event.inNewWindow;
                    },
                    15s)) {
                // What follows the focus closely is read with the opening too.
                kelm::test::spinFor(1500ms);
                for (const QString &fault : strayOnOpening(heardSince(mark)))
                    faults.append(what + QStringLiteral(" opening: ") + fault);
            } else {
                heardLog.append(what + QStringLiteral(": no focus was heard in the window it opened"));
            }
            heardLog.append(what + QStringLiteral(":\n") + listened.mid(mark));
            QJsonObject opening;
            kelm::test::spinUntilOrTimeout(
                [&] {
                    const QList<QJsonObject> lines = openings();
                    for (qsizetype at = before; at < lines.size(); ++at) {
                        if (lines[at].contains(QStringLiteral("opened")) &&
                            !lines[at].value(QStringLiteral("main")).toBool())
                            opening = lines[at];
                    }
                    return !opening.isEmpty() || app.state() != QProcess::Running;
                },
                30s);
            ASSERT_FALSE(opening.isEmpty())
                << what.toStdString() << " opened no window that took the keyboard";
            const QString title = opening.value(QStringLiteral("opened")).toString();
            const QString window = opening.value(QStringLiteral("class")).toString() + QStringLiteral(" \"") +
                                   title + QStringLiteral("\"");
            const QJsonValue chosen = opening.value(QStringLiteral("chosen"));
            if (chosen.isNull())
                faults.append(
                    what + QStringLiteral(" opened ") + window +
                    QStringLiteral(" with no control chosen for the keyboard: it was left to the toolkit"));
            else if (!opening.value(QStringLiteral("takesTab")).toBool())
                faults.append(what + QStringLiteral(" opened ") + window + QStringLiteral(" on ") +
                              chosen.toString() + QStringLiteral(", which takes no keyboard as it opens"));
            opened.append(what + QStringLiteral(": ") + window + QStringLiteral(" on ") +
                          (chosen.isNull() ? QStringLiteral("nothing") : chosen.toString()));

            const auto closed = [&] {
                const QList<QJsonObject> lines = openings();
                for (qsizetype at = before; at < lines.size(); ++at) {
                    if (lines[at].value(QStringLiteral("hidden")) == title)
                        return true;
                }
                return false;
            };
            // Nothing the opening did closed it (a key the menu made in code, pressing its Close).
            if (closed())
                faults.append(what + QStringLiteral(" opened ") + window +
                              QStringLiteral(", which closed by itself before anything was pressed"));
            // Escape closes it, as it closes every sheet and window of the application's own.
            key({QStringLiteral("Escape")});
            EXPECT_TRUE(
                kelm::test::spinUntil([&] { return closed() || app.state() != QProcess::Running; }, 15s))
                << what.toStdString() << ": Escape did not close " << window.toStdString();
            ASSERT_EQ(app.state(), QProcess::Running) << "the program ended after " << what.toStdString();
            // The keyboard is back where it was when the menu opened.
            if (focused(QStringLiteral("[push button] name='Add entry'")).isEmpty())
                faults.append(what + QStringLiteral(": after Escape the keyboard is on ") + focused() +
                              QStringLiteral(", not back on \"Add entry\""));
            focusWindow();
            ASSERT_FALSE(HasFatalFailure());
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    // Said in the log either way: which windows were opened, and on what.
    std::cout << "Opened " << opened.size() << " windows from the menus:\n"
              << opened.join(QLatin1Char('\n')).toStdString() << std::endl;
    std::cout << "Heard on opening:\n" << heardLog.join(QLatin1Char('\n')).toStdString() << std::endl;

    endRunning(core);
}

// A sheet a button or a row opens is read by its title and the control it opens on: nothing in it is read
// out by itself as it opens, not the lines it fills in as what it loads arrives (a model's hint, a run's
// result), which a person hears with the sheet anyway and would hear a second time, out of turn, as an
// announcement. A result that comes while the person is in the sheet is news, heard once with its words.
TEST_F(AccessibilityBusEndToEnd, SheetsReadOutNothingAsTheyOpenAndANewResultOnce) {
    // A member at rest, whose settings open to the person, and runs of Loops in each state a run sheet shows.
    seedMissedLoops();
    if (HasFatalFailure())
        return;
    const QString push = QStringLiteral("push button");
    const QList<qint64> core =
        launchShowing(QStringLiteral("list item"), QStringLiteral("Product Engineer*"));
    ASSERT_FALSE(core.isEmpty());
    startListening();
    ASSERT_FALSE(HasFatalFailure());
    BusReply reply =
        bus({QStringLiteral("press"), QStringLiteral("list item"), QStringLiteral("Product Engineer*")});
    ASSERT_EQ(reply.code, 0) << reply.why();

    QStringList faults;
    faults += readOnOpening(QStringLiteral("Member settings"),
                            {{QStringLiteral("press"), push, QStringLiteral("Member settings")}},
                            QStringLiteral("Member settings"));
    // Each account's card fills in its e-mail and usage as the accounts are read.
    faults += readOnOpening(
        QStringLiteral("Session menu > Codex accounts"),
        {{QStringLiteral("press"), push, QStringLiteral("Session menu"), QStringLiteral("--action"),
          QStringLiteral("ShowMenu"), QStringLiteral("--shows"), QStringLiteral("menu item"),
          QString::fromUtf8("Codex accounts\u2026"), QStringLiteral("--choose")}},
        QStringLiteral("Codex accounts"));

    // Retried from its sheet by its button's action on the bus (a screen reader's activate, voice control),
    // with no key pressed in the sheet: the run that was cut off says it updates, once though two of its
    // controls wait for it, and comes to its result while the person is there.
    const auto retrying = [&] {
        const qsizetype mark = listenMark();
        const BusReply pressed = bus({QStringLiteral("press"), push, QStringLiteral("Retry / Resume")}, 30);
        if (pressed.code != 0)
            return QStringList{QStringLiteral("\"Retry / Resume\" was not pressed over the bus: ") +
                               QString::fromStdString(pressed.why())};
        const auto saying = [](const QString &words) {
            return [words](const Heard &event) {
                return readOut(event) && (event.name.contains(words) || event.text.contains(words));
            };
        };
        const auto saysTheResult = saying(QStringLiteral("Checked; nothing needed changing."));
        if (!hear(mark, saysTheResult))
            return QStringList{QStringLiteral("the result that came was not heard with its words; heard:\n") +
                               listened.mid(mark)};
        // A second reading follows the first within moments, if it comes.
        kelm::test::spinFor(2s);
        const QList<Heard> heard = heardSince(mark);
        QStringList found;
        // The run's new state is news too, said as it comes rather than left to a reading of the sheet.
        if (std::none_of(heard.cbegin(), heard.cend(), [](const Heard &event) {
                return readOut(event) && event.name.startsWith(QLatin1String("Due ")) &&
                       !event.name.contains(QLatin1String("Needs attention"));
            }))
            found.append(QStringLiteral("the run's new state was not said; heard:\n") + listened.mid(mark));
        for (const auto &[what, says] :
             {std::pair{QStringLiteral("the wait"), saying(QString::fromUtf8("Updating the run\u2026"))},
              std::pair{QStringLiteral("the result that came"), saysTheResult}}) {
            const auto times = std::count_if(heard.cbegin(), heard.cend(), says);
            if (times != 1)
                found.append(what + QStringLiteral(" was heard %1 times; heard:\n").arg(times) +
                             listened.mid(mark));
        }
        return found;
    };
    // The run sheets of Loops, each opened with Return on its row: each opens with its result line.
    reply = bus({QStringLiteral("press"), QStringLiteral("list item"), QStringLiteral("Loops")});
    ASSERT_EQ(reply.code, 0) << reply.why();
    const struct {
        const char *mode; // the segment whose list holds the row, and the list's name
        const char *row;
        const char *title;
        const char *result; // as its line reads as the sheet opens
        bool retried;
    } runs[] = {
        {"History", "Check the docs, Checked \u00b7 no changes", "Check the docs",
         "Checked; nothing needed changing.", false},
        {"Timeline", "Read the support inbox, Ready for an agent", "Read the support inbox",
         "No result has been reported yet.", false},
        {"Timeline", "Check the changelog, Needs attention", "Check the changelog",
         "No result has been reported yet.", true},
    };
    for (const auto &run : runs) {
        const QString mode = QString::fromUtf8(run.mode);
        const QString row = QString::fromUtf8(run.row);
        const QString title = QString::fromUtf8(run.title);
        reply = bus({QStringLiteral("press"), QStringLiteral("check box"), mode, QStringLiteral("--action"),
                     QStringLiteral("Toggle")});
        ASSERT_EQ(reply.code, 0) << reply.why();
        // The result line is read by its heading and its words, which are all a screen reader has of it.
        const auto inTheSheet = [&] {
            const QString line = QStringLiteral("Result: ") + QString::fromUtf8(run.result);
            const BusReply read = bus({QStringLiteral("find"), QStringLiteral("label"), line}, 15);
            QStringList found;
            if (read.code != 0)
                found.append(QStringLiteral("no line reads \"") + line + QStringLiteral("\": ") +
                             QString::fromStdString(read.why()));
            return run.retried ? found + retrying() : found;
        };
        if (const QString missed = keyboardOnRow(mode, row); !missed.isEmpty())
            faults.append(missed);
        else
            faults += readOnOpening(mode + QStringLiteral(" > ") + title,
                                    {{QStringLiteral("key"), QStringLiteral("Return")}}, title, inTheSheet);
    }
    // The Organization's sidebar, which the dashboard brings, holds no Loops: it comes last.
    faults += readOnOpening(
        QStringLiteral("Organization dashboard > Add Chief of Staff"),
        {{QStringLiteral("press"), push, QStringLiteral("Open Organization dashboard")},
         {QStringLiteral("press"), QStringLiteral("list item"), QStringLiteral("Add Chief of Staff")}},
        QStringLiteral("Add Chief of Staff"));
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();

    endRunning(core);
}

// Every screen of the main window, as the window's route knows them, and the pop-ups of its toolbar and dock,
// each reached as a screen reader's user reaches it and walked with Tab (Ctrl+Tab where Tab has a meaning of
// its own) until the keyboard comes round, while a listener listens: no two controls focused at once, no
// stop without a name, no object without a role, no Tab that stays put or never comes back, no control Tab
// never reaches, no focus told for what the keyboard is not on, nothing read out by itself as the screen
// opens, and a pop-up that opens with its keyboard in it. A screen the route gains must join the table.
TEST_F(AccessibilityBusEndToEnd, EveryScreenAndPopUpIsWalkedWithTheKeyboardOverTheBus) {
    seed();
    if (HasFatalFailure())
        return;
    const QString push = QStringLiteral("push button");
    const QString item = QStringLiteral("list item");
    const QString check = QStringLiteral("check box");
    const QList<qint64> core =
        launchShowing(QStringLiteral("table cell"), QStringLiteral("First idea, entry, human"));
    ASSERT_FALSE(core.isEmpty());
    startListening();
    ASSERT_FALSE(HasFatalFailure());

    const auto press = [](const QString &role, const QString &name) {
        return QStringList{QStringLiteral("press"), role, name};
    };
    const auto toggle = [](const QString &name) {
        return QStringList{QStringLiteral("press"), QStringLiteral("check box"), name,
                           QStringLiteral("--action"), QStringLiteral("Toggle")};
    };
    using kelm::DetailScreen;
    const struct {
        std::optional<DetailScreen> screen; // none for a pop-up
        const char *what;
        QList<QStringList> reaching;
        QStringList shows; // a role and name the screen shows once it has come
        QStringList walking;
    } walks[] = {
        {DetailScreen::Collection,
         "a collection",
         {press(item, QStringLiteral("Features"))},
         {push, QStringLiteral("Add entry")},
         {}},
        {DetailScreen::CollectionWork,
         "a collection's work, as a list",
         {press(item, QStringLiteral("Features, *"))},
         {QStringLiteral("label"), QStringLiteral("Work \u00b7 Features")},
         {}},
        {DetailScreen::CollectionWork, "the Work board", {toggle(QStringLiteral("Board"))}, {}, {}},
        {DetailScreen::AllWork,
         "the work of all projects",
         {press(item, QStringLiteral("All projects"))},
         {QStringLiteral("label"), QStringLiteral("Work \u00b7 All projects")},
         {}},
        {DetailScreen::ProjectWork,
         "the project's work",
         {press(item, QStringLiteral("This project"))},
         {QStringLiteral("label"), QStringLiteral("Work \u00b7 Website")},
         {}},
        {DetailScreen::Team,
         "a member's conversation",
         {press(item, QStringLiteral("Product Engineer*"))},
         {push, QStringLiteral("Session menu")},
         {}},
        {DetailScreen::Maintenance,
         "Loops' timeline",
         {press(item, QStringLiteral("Loops"))},
         {check, QStringLiteral("Timeline")},
         {}},
        {DetailScreen::Maintenance, "Loops' Schedules", {toggle(QStringLiteral("Schedules"))}, {}, {}},
        {DetailScreen::Maintenance, "Loops' History", {toggle(QStringLiteral("History"))}, {}, {}},
        {DetailScreen::Releases,
         "Releases",
         {press(item, QStringLiteral("Releases"))},
         {push, QString::fromUtf8("Record build\u2026")},
         {}},
        {DetailScreen::Knowledge,
         "the knowledge library",
         {press(item, QStringLiteral("Company Docs"))},
         {push, QStringLiteral("Add organization library")},
         {}},
        {std::nullopt,
         "the velocity pop-up",
         {},
         {},
         {QStringLiteral("--popup-of"), push, QStringLiteral("Agent velocity*")}},
        {std::nullopt,
         "the \"All conversations\" pop-up",
         {},
         {},
         {QStringLiteral("--popup-of"), push, QStringLiteral("All conversations and activity")}},
        {DetailScreen::OrganizationTeam,
         "the Organization dashboard",
         {press(push, QStringLiteral("Open Organization dashboard"))},
         {QStringLiteral("label"), QStringLiteral("Team \u00b7 All projects")},
         {}},
        {DetailScreen::UsageDashboard,
         "Usage & delivery",
         {press(item, QStringLiteral("Usage & delivery"))},
         {QStringLiteral("panel"), QStringLiteral("Usage & delivery")},
         {}},
        // The Organization's sidebar lists "All projects" under Team and again under Work.
        {DetailScreen::OrganizationWork,
         "the Organization's work",
         {press(item, QStringLiteral("All projects")) +
          QStringList{QStringLiteral("--nth"), QStringLiteral("1")}},
         {QStringLiteral("label"), QStringLiteral("Work \u00b7 All projects")},
         {}},
    };

    QStringList faults;
    QStringList walked;
    std::set<DetailScreen> seen;
    for (const auto &row : walks) {
        const QString what = QString::fromUtf8(row.what);
        SCOPED_TRACE(row.what);
        focusWindow();
        ASSERT_FALSE(HasFatalFailure());
        const qsizetype mark = listenMark();
        for (const QStringList &command : row.reaching) {
            const BusReply reply = bus(command, 60);
            ASSERT_EQ(reply.code, 0) << reply.why();
        }
        if (!row.shows.isEmpty()) {
            const BusReply reply = bus({QStringLiteral("find"), row.shows.value(0), row.shows.value(1)}, 60);
            ASSERT_EQ(reply.code, 0) << what.toStdString() << " never showed: " << reply.why();
        }
        if (row.screen) {
            seen.insert(*row.screen);
            const BusReply roles = bus({QStringLiteral("roles")});
            if (roles.code != 0)
                faults.append(what + QStringLiteral(": ") + QString::fromStdString(roles.why()));
        }
        const BusReply walk = bus(QStringList{QStringLiteral("tab")} + row.walking, 120);
        ASSERT_EQ(walk.code, 0) << what.toStdString() << ": the walk did not finish: " << walk.why();
        for (const QString &line : walk.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.startsWith(QLatin1String("fault ")))
                faults.append(what + QStringLiteral(": ") + line.mid(6));
            else if (line.startsWith(QLatin1String("stops ")))
                walked.append(what + QStringLiteral(": ") + line);
        }
        for (const QString &fault : strayOnOpening(heardSince(mark))) {
            if (fault.startsWith(QLatin1String("read out")))
                faults.append(what + QStringLiteral(": ") + fault);
        }
        if (!row.screen) {
            key({QStringLiteral("Escape")});
            ASSERT_TRUE(kelm::test::spinUntil([&] { return shownWindows() == 1; }, 15s))
                << "Escape did not close " << what.toStdString();
        }
    }
    kelm::test::expectEveryScreenSeen(seen);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    std::cout << "Walked:\n" << walked.join(QLatin1Char('\n')).toStdString() << std::endl;

    endRunning(core);
}

} // namespace

// A collection made from a conversation is where the person goes on: the conversation gives way to the new
// collection's outline, and the keyboard, rather than falling to the window's first control (the toolbar's
// "Chief of Staff"), comes to the new collection's row in the sidebar, where what happened is said.
TEST_F(AccessibilityBusEndToEnd, ACollectionMadeFromAConversationTakesTheKeyboardToItsRow) {
    seed();
    if (HasFatalFailure())
        return;
    const QList<qint64> core =
        launchShowing(QStringLiteral("list item"), QStringLiteral("Product Engineer*"));
    ASSERT_FALSE(core.isEmpty());
    startListening();
    ASSERT_FALSE(HasFatalFailure());
    BusReply reply =
        bus({QStringLiteral("press"), QStringLiteral("list item"), QStringLiteral("Product Engineer*")});
    ASSERT_EQ(reply.code, 0) << reply.why();
    reply =
        bus({QStringLiteral("find"), QStringLiteral("push button"), QStringLiteral("Member settings")}, 60);
    ASSERT_EQ(reply.code, 0) << "the member's conversation never showed: " << reply.why();

    menuItem(QStringLiteral("File"), QString::fromUtf8("New Collection\u2026"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(
        focusedOn(QStringLiteral("[text] name='Collection name'")).startsWith(QLatin1String("[text]")))
        << "the sheet's field never took the keyboard";
    xdotool({QStringLiteral("type"), QStringLiteral("Garden")});
    reply = bus({QStringLiteral("find"), QStringLiteral("text"), QStringLiteral("Collection name"),
                 QStringLiteral("--holds"), QStringLiteral("Garden")},
                60);
    ASSERT_EQ(reply.code, 0) << "the name typed never arrived whole in its field: " << reply.why();
    const qsizetype mark = listenMark();
    stroke(QStringLiteral("Return"));
    reply = bus({QStringLiteral("gone"), QStringLiteral("dialog"), QStringLiteral("New collection")}, 60);
    ASSERT_EQ(reply.code, 0) << "the sheet did not close: " << reply.why();
    EXPECT_FALSE(focused(QStringLiteral("[list item] name='Garden")).isEmpty())
        << "after the collection was made the keyboard is on " << focused().toStdString();
    const QString said = QString::fromUtf8("Collection \u201cGarden\u201d created.");
    EXPECT_TRUE(hear(mark, [&](const Heard &event) { return readOut(event) && event.name == said; }))
        << "the new collection was not said; heard:\n"
        << listened.mid(mark).toStdString();

    endRunning(core);
}
