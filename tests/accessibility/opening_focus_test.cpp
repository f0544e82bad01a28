// Every sheet, dialog, window and pop-up of the application opens with the keyboard on a control: the one
// it is meant to open on, else its first, chosen by the application before the window is activated (and
// not left to the toolkit, which picks the first control only if one takes the keyboard at that moment),
// kept as it settles, and the only control of it that takes the keyboard on the way.
#include "close_sheet.h"
#include "every_dialog.h"
#include "opening_focus.h"
#include "projects/organization_team_model.h"
#include "projects/organization_team_view.h"
#include "projects/team_input_details.h"
#include "real_window_world.h"
#include "shell/sheet_host.h"
#include "tab_walk.h"
#include "test_support.h"
#include "window_sheets.h"

#include <QApplication>
#include <QJsonDocument>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "real_core_fixture.h"

#include <gtest/gtest.h>

#include <map>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

QString nameOf(QWidget *widget) {
    return widget ? stopName(widget) : QStringLiteral("nothing");
}

// As the toolkit's dialogs do: a default button rather than another button that comes first.
bool opensOnItsDefault(const OpeningFocus::Opening &opening) {
    auto *chosen = qobject_cast<QPushButton *>(opening.chosen.data());
    return chosen && chosen->isDefault() && qobject_cast<QPushButton *>(opening.first.data());
}

// What a person meets as `window`, called `what`, opens: the faults found, one a line. It opens on its
// control called `named` where that shows as it opens (deleting a project, the name to type shows only
// once the preview has come), else on its first.
QStringList openingFaults(const OpeningFocus &watch, QWidget *window, const QString &what,
                          const QString &named = {}) {
    const std::optional<OpeningFocus::Opening> opening = watch.opening(window, named);
    if (!opening)
        return {what + " was never activated"};
    QStringList faults;
    QWidget *now = QApplication::focusWidget();
    const QString after = ", and the keyboard ended on " + nameOf(now);
    if (!opening->chosen)
        faults.append(what + " opened with nothing chosen for the keyboard: it was left to the toolkit" +
                      after);
    else if (!opening->chosenTakesTab)
        faults.append(what + " opened on " + nameOf(opening->chosen) +
                      ", which takes no keyboard as it opens" + after);
    else if (!opening->named.isEmpty() && opening->chosen != opening->named.first())
        faults.append(what + " opened on " + nameOf(opening->chosen) + ", not on its \"" + named + "\"");
    else if (opening->named.isEmpty() && opening->chosen != opening->first &&
             opening->chosen != opening->firstShown && !opensOnItsDefault(*opening))
        faults.append(what + " opened on " + nameOf(opening->chosen) + ", not on its first control " +
                      nameOf(opening->first));
    if (!now || now->window() != window)
        faults.append(what + " let the keyboard go: it is on " + nameOf(now));
    else if (opening->chosen && now != opening->chosen)
        faults.append(what + " opened on " + nameOf(opening->chosen) + ", but the keyboard moved on to " +
                      nameOf(now));
    QStringList visited = opening->focusedOnTheWay;
    visited.removeDuplicates();
    if (visited.size() > 1)
        faults.append(what +
                      " handed the keyboard around as it opened: " + opening->focusedOnTheWay.join(" > "));
    return faults;
}

// The control each dialog class is meant to open on, by its name, where that is not its first.
const std::map<QString, QString> &namedOpenings() {
    static const std::map<QString, QString> named{
        {"TeamMemberSheet", "Name"},
        {"FeedbackSheet", "Feedback message"},
        {"ProjectActionSheet", "Project name"},
        {"TeamRuntimeSheet", "Codex executable"},
        {"CompanionSetup", "Allow paired iPhones"},
    };
    return named;
}

// Each dialog opens twice: with the core answering at once, and with every call it makes waiting for the
// core as it opens (a dialog whose controls wait disabled then would open on nothing).
TEST(OpeningFocusTest, EveryDialogClassOpensWithTheKeyboardOnItsControl) {
    DialogReturnWorld world;
    OpeningFocus watch;
    QStringList faults;
    for (const bool waiting : {false, true}) {
        for (const DialogRow &row : dialogRows()) {
            const QString what = QString::fromLatin1(row.name) + (waiting ? " waiting for the core" : "");
            world.harness.core().holdEverything(waiting);
            QPointer<QDialog> dialog = row.make(world);
            dialog->setAttribute(Qt::WA_DeleteOnClose, false);
            // As the application opens its sheets.
            dialog->open();
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.data())) << what.toStdString();
            EXPECT_TRUE(settleLayout(*dialog)) << what.toStdString() << " kept changing as it opened";
            const auto named = namedOpenings().find(QString::fromLatin1(row.name));
            faults += openingFaults(watch, dialog, what,
                                    named == namedOpenings().end() ? QString() : named->second);
            watch.forget(dialog);
            delete dialog.data();
            world.harness.core().holdEverything(false);
            while (world.harness.core().releaseNext())
                QCoreApplication::processEvents();
            EXPECT_TRUE(spinPastPosted())
                << "the released replies of " << what.toStdString() << " never came";
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

class OpeningFocusWindowTest : public RealWindowTest {};

// The sheets of the main window, each opened as the application opens it, and the Needs input popover of
// the Organization dashboard, which is a window of the application's tree: a dialog of the main window,
// named by its heading, that opens on its first control.
TEST_F(OpeningFocusWindowTest, EverySheetAndThePopoverOpenWithTheKeyboardOnTheirControl) {
    KELM_NODE_OR_SKIP(node);
    startWorkspace(node);
    const QString memberID =
        saveMember(*real->client, {.projectId = app->snapshot().projectId.value_or(QString()),
                                   .repositoryPath = repositories.path()});
    await(real->client->call("team.send",
                             QJsonObject{{"memberId", memberID}, {"text", "Please ask me a question"}}));
    await(app->refresh());
    showWindow();
    ASSERT_FALSE(HasFatalFailure());
    OpeningFocus watch;
    QStringList faults;
    const std::map<QString, QString> named{{"showingFeedback", "Feedback message"},
                                           {"showingCodexSetup", "Codex executable"},
                                           {"showingCompanion", "Allow paired iPhones"}};
    for (const auto &[field, open] : windowSheets(*app, memberID)) {
        open();
        ASSERT_TRUE(spinUntil([&] { return window->sheets()->sheet(field) != nullptr; }, 5s))
            << field.toStdString();
        QPointer<QDialog> sheet = window->sheets()->sheet(field);
        EXPECT_TRUE(spinUntil([&] { return sheet && QApplication::activeWindow() == sheet; }, 5s))
            << field.toStdString() << " never took the keyboard";
        EXPECT_EQ(settleWindow(*sheet), QString()) << field.toStdString();
        const auto name = named.find(field);
        faults += openingFaults(watch, sheet, field, name == named.end() ? QString() : name->second);
        watch.forget(sheet);
        ASSERT_TRUE(test::closeSheet(*window->sheets(), field)) << field.toStdString() << " would not close";
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();

    // The popover, opened as a screen reader does: by the row's "Show input needed from …" button.
    app->setNavigation("orgTeam:all");
    OrganizationTeamView *dashboard = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] {
            app->team().scheduleRefresh();
            dashboard = window->findChild<OrganizationTeamView *>();
            return dashboard && dashboard->isVisible() &&
                   dashboard->rows()->indexOfKey("member:" + memberID) >= 0 &&
                   dashboard->rows()->row(dashboard->rows()->indexOfKey("member:" + memberID)).member &&
                   dashboard->rows()
                           ->row(dashboard->rows()->indexOfKey("member:" + memberID))
                           .member->needsInputCount > 0;
        },
        30s))
        << "the member never came to need input";
    dashboard->activate(dashboard->rows()->indexOfKey("member:" + memberID),
                        OrganizationTeamDelegate::Part::InputBadge);
    QPointer<TeamInputDetails> details = dashboard->inputDetails();
    ASSERT_TRUE(details);
    ASSERT_TRUE(spinUntil([&] { return details && QApplication::activeWindow() == details; }, 5s))
        << "the Needs input popover never took the keyboard";
    EXPECT_EQ(settleWindow(*details), QString()) << "the Needs input popover";
    const QStringList popover = openingFaults(watch, details, "the Needs input popover");
    EXPECT_TRUE(popover.isEmpty()) << popover.join("\n").toStdString();

    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(details.data());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->role(), QAccessible::Dialog);
    const QString member =
        dashboard->rows()->row(dashboard->rows()->indexOfKey("member:" + memberID)).member->name;
    EXPECT_EQ(read->text(QAccessible::Name), "Needs input \u00b7 " + member);
    // A screen reader finds it among the application's windows, and it says where it came from.
    QAccessibleInterface *application = QAccessible::queryAccessibleInterface(qApp);
    bool listed = false;
    for (int i = 0; i < application->childCount(); ++i)
        listed = listed || application->child(i)->object() == details.data();
    EXPECT_TRUE(listed) << "the popover is not among the application's windows on the bus";
    EXPECT_EQ(read->parent(), application);
    ASSERT_TRUE(details->windowHandle());
    EXPECT_EQ(details->windowHandle()->transientParent(), window->windowHandle())
        << "the popover is not a window of the main window";
    QAccessibleInterface *focus = read->focusChild();
    ASSERT_TRUE(focus) << "nothing in the popover reads focused";
    EXPECT_EQ(focus->object(), QApplication::focusWidget());

    // Escape closes it as it does a pop-up.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([&] { return !details; }, 5s)) << "Escape left the popover open";
}

} // namespace
