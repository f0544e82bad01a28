// Tab follows what the eye reads: in every dialog class of the sources, every screen of the main window
// (with its sidebar) and every sheet the window opens, each Tab goes to a control that is read after the
// one it left (top to bottom; left to right within a row, and column by column where a layout has
// columns). A control built after the others (rows filled in once the core answers, a switch that comes
// with a record) joins the Tab order where it shows, not at its end.
#include "close_sheet.h"
#include "dialog_sweep.h"
#include "every_dialog.h"
#include "real_core_fixture.h"
#include "real_window_world.h"
#include "services/licenses/open_source_licenses_view.h"
#include "shell/main_window.h"
#include "shell/sheet_host.h"
#include "state/app_model.h"
#include "state/detail_route.h"
#include "state/sheets.h"
#include "tab_walk.h"
#include "team/dock/team_activity_dock.h"
#include "team/members/team_member_sheet.h"
#include "team/model/team_model.h"
#include "test_support.h"
#include "ui/focus/tab_order.h"
#include "window_screens.h"
#include "window_sheets.h"
#include "workflows/views/shared_workflow_card.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// Steps that go against the eye on purpose: the place, the control Tab leaves and the one it goes to. None
// is needed today; one goes here with the reason it is right.
struct ReadingException {
    const char *place;
    const char *from;
    const char *to;
};
const QList<ReadingException> kReadingExceptions{};

QString whereOnScreen(QWidget *widget) {
    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
    return stopName(widget) + QStringLiteral(" at %1,%2").arg(at.x()).arg(at.y());
}

// Walks `top` with Tab and names each step that goes to a control the eye reads before the one it left.
QStringList stepsAgainstReading(QWidget *top, const QString &place) {
    const QList<QPointer<QWidget>> steps = walkWithTab(top);
    QStringList faults;
    for (qsizetype i = 1; i < steps.size(); ++i) {
        QWidget *from = steps.at(i - 1);
        QWidget *to = steps.at(i);
        if (!from || !to || !readBefore(to, from))
            continue;
        const bool excepted = std::any_of(kReadingExceptions.cbegin(), kReadingExceptions.cend(),
                                          [&](const ReadingException &exception) {
                                              return place == QLatin1String(exception.place) &&
                                                     stopName(from) == QLatin1String(exception.from) &&
                                                     stopName(to) == QLatin1String(exception.to);
                                          });
        if (!excepted)
            faults.append(QStringLiteral("Tab goes from ") + whereOnScreen(from) +
                          QStringLiteral(" back to ") + whereOnScreen(to) +
                          QStringLiteral(", read before it"));
    }
    return faults;
}

void expectReadingOrder(QWidget *top, const QString &place) {
    const QStringList faults = stepsAgainstReading(top, place);
    EXPECT_TRUE(faults.isEmpty()) << place.toStdString() << " (\"" << top->windowTitle().toStdString()
                                  << "\"):\n  " << faults.join("\n  ").toStdString();
}

TEST(TabOrderDialogTableTest, EveryDialogClassIsTabbedInReadingOrder) {
    DialogReturnWorld world;
    // Filled in, a form may show and enable more controls.
    forEveryDialogWindow(world, expectReadingOrder, DialogFill::AlsoFilledIn);
}

// The main window over the stand-in core: a project with an entry and a member whose conversation is open
// in the dock.
class TabOrderWindowTest : public RealWindowTest {
protected:
    void start(const QString &node) {
        startWorkspace(node);
        // Two tasks, so that Start selected tasks has a row between two others.
        for (const char *title : {"Checkout", "Payment"})
            createEntry(title);
        memberID = saveMember(*real->client, {.projectId = app->snapshot().projectId.value_or(QString()),
                                              .repositoryPath = repositories.path()});
        const QString conversationID = callObject(*real->client, "team.state", {{"memberId", memberID}})
                                           .value("conversationId")
                                           .toString();
        await(app->refresh());
        showWindow();
        if (HasFatalFailure())
            return;
        dock->open(memberID, conversationID, true);
        EXPECT_EQ(settleWindow(*window), QString()) << "with the member's conversation open in the dock";
    }

    QString memberID;
};

TEST_F(TabOrderWindowTest, EveryScreenWithItsSidebarAndEverySheetIsTabbedInReadingOrder) {
    KELM_NODE_OR_SKIP(node);
    start(node);
    // "%c" stands for the first collection, "%m" for the member.
    const QStringList screens{"collections:%c", "roadmap:%c", "work:%c",     "work:all",
                              "work:project",   "team:%m",    "maintenance", "releases",
                              "knowledge",      "orgUsage",   "orgTeam:all", "orgWork:all"};
    for (QString navigation : screens) {
        navigation.replace("%c", features).replace("%m", memberID);
        SCOPED_TRACE(navigation.toStdString());
        app->setNavigation(navigation);
        QString waiting;
        for (const WindowScreen &screen : windowScreens(features, memberID)) {
            if (screen.navigation != navigation)
                continue;
            EXPECT_TRUE(spinUntil([&] {
                return (waiting = screenNotSettled(*window, screen.screen)).isEmpty();
            })) << "the screen never settled: "
                << waiting.toStdString();
        }
        EXPECT_EQ(settleWindow(*window), QString());
        expectReadingOrder(window.get(), navigation);
    }

    // Document access, opened from Company Docs, lists the members with a picker each.
    app->setNavigation("knowledge");
    QToolButton *access = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] {
            for (QToolButton *button : window->findChildren<QToolButton *>())
                if (button->isVisible() && button->accessibleName() == "Space name and member access")
                    access = button;
            return access != nullptr;
        },
        10s));
    access->click();
    QDialog *documentAccess = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] {
            documentAccess = qobject_cast<QDialog *>(QApplication::activeWindow());
            return documentAccess && documentAccess->findChild<QComboBox *>() != nullptr;
        },
        10s))
        << "Document access never showed a member's picker";
    EXPECT_EQ(settleWindow(*documentAccess), QString()) << "Document access";
    expectReadingOrder(documentAccess, "Document access");
    documentAccess->reject();

    const QList<std::pair<QString, std::function<void()>>> sheets = windowSheets(*app, memberID);
    // Start selected tasks lists the queued tasks in rows of their own, made as the queue comes.
    app->setSessionQueueProjectID(app->snapshot().projectId);
    app->setSessionQueue(app->snapshot().entries);
    app->setNavigation("collections:" + features);
    for (const auto &[field, open] : sheets) {
        SCOPED_TRACE(field.toStdString());
        open();
        ASSERT_TRUE(spinUntil([&] { return window->sheets()->sheet(field) != nullptr; }, 5s));
        QDialog *sheet = window->sheets()->sheet(field);
        ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == sheet; }, 5s));
        // The Steps sheet shows no "Loading": its shared workflows' card is enabled once their library has
        // come, and a walk begun before that meets controls that turn on under it.
        if (auto *card = sheet->findChild<SharedWorkflowCard *>()) {
            EXPECT_TRUE(spinUntil([&] { return card->isEnabled(); }, 10s))
                << "the shared workflows never loaded";
        }
        EXPECT_EQ(settleWindow(*sheet), QString());
        expectReadingOrder(sheet, field);
        ASSERT_TRUE(closeSheet(*window->sheets(), field)) << "the sheet did not close";
    }
}

// However the focus comes to a control inside a scroll area (Shift+Tab from the buttons below it, a screen
// reader moving it, a shortcut), the area shows it; a click leaves the area where it is.
TEST_F(TabOrderWindowTest, AControlTakingTheFocusInsideAScrollAreaIsScrolledIntoView) {
    KELM_NODE_OR_SKIP(node);
    start(node);
    auto *sheet = new TeamMemberSheet(*app, app->team(), std::nullopt, false, window.get());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == sheet; }, 5s));
    QAbstractButton *readKnowledge = nullptr;
    QPushButton *cancel = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] {
            for (QAbstractButton *button : sheet->findChildren<QAbstractButton *>()) {
                const QString name = QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
                if (name == "Read knowledge" && button->isVisible())
                    readKnowledge = button;
                if (button->text() == "Cancel")
                    cancel = qobject_cast<QPushButton *>(button);
            }
            return readKnowledge && cancel;
        },
        10s))
        << "the member sheet shows no \"Read knowledge\" beside Cancel";
    QScrollArea *area = nullptr;
    for (QWidget *at = readKnowledge->parentWidget(); at && !area; at = at->parentWidget())
        area = qobject_cast<QScrollArea *>(at);
    ASSERT_TRUE(area);
    const auto inView = [&] {
        const QRect shown = area->viewport()->rect();
        return shown.contains(
            QRect(readKnowledge->mapTo(area->viewport(), QPoint(0, 0)), readKnowledge->size()));
    };
    area->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    ASSERT_FALSE(inView()) << "the form fits its sheet: nothing to scroll to";

    const struct {
        const char *how;
        std::function<void()> focus;
    } ways[] = {
        {"Shift+Tab from Cancel",
         [&] {
             cancel->setFocus(Qt::TabFocusReason);
             // Shift+Tab from Cancel goes to the last control of the form, which may lie after it.
             for (int step = 0; step < 40 && sheet->focusWidget() != readKnowledge; ++step) {
                 QTest::keyClick(sheet->focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
                 QCoreApplication::processEvents();
             }
         }},
        {"a screen reader", [&] { readKnowledge->setFocus(Qt::OtherFocusReason); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        area->verticalScrollBar()->setValue(0);
        cancel->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        way.focus();
        QCoreApplication::processEvents();
        ASSERT_EQ(sheet->focusWidget(), readKnowledge);
        EXPECT_TRUE(inView()) << "\"Read knowledge\" has the keyboard out of view, at "
                              << readKnowledge->mapTo(area->viewport(), QPoint(0, 0)).y() << " in a view "
                              << area->viewport()->height() << " high";
    }

    // A click reaches a control that shows: the area stays where the person scrolled it.
    readKnowledge->clearFocus();
    const int scrolled = area->verticalScrollBar()->value();
    QTest::mouseClick(readKnowledge, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(area->verticalScrollBar()->value(), scrolled);
    sheet->reject();
}

// A member's loops list the button that assigns a scheduled task in a row: a screen reader that hears it
// take the focus finds it in the tree, under the list's row.
TEST(MemberLoopsTreeTest, TheAssignButtonIsInTheTreeUnderItsRow) {
    DialogReturnWorld world;
    MemberMaintenanceView sheet(world.app(), DialogReturnWorld::member());
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    QAbstractButton *assign = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] {
            for (QAbstractButton *button : sheet.findChildren<QAbstractButton *>())
                if (button->text() == "Assign scheduled task" && button->isVisible())
                    assign = button;
            return assign != nullptr;
        },
        5s));
    // The path from the window down to the button, as the tree gives it.
    QStringList path;
    const std::function<bool(QAccessibleInterface *, int)> find = [&](QAccessibleInterface *node, int depth) {
        if (!node || depth > 30)
            return false;
        path.append(QString::number(node->role()) + ":" + node->text(QAccessible::Name));
        if (node->object() == assign)
            return true;
        for (int i = 0; i < node->childCount(); ++i)
            if (find(node->child(i), depth + 1))
                return true;
        path.removeLast();
        return false;
    };
    ASSERT_TRUE(find(QAccessible::queryAccessibleInterface(&sheet), 0))
        << "\"Assign scheduled task\" takes the focus but is not in the tree";
    // The list's row holds it (through the box that lays it out).
    const qsizetype row = path.indexOf(QString::number(QAccessible::ListItem) + ":Assign scheduled task");
    EXPECT_GE(row, 1) << "not under the list's row: " << path.join(" > ").toStdString();
    EXPECT_EQ(path.value(row - 1), QString::number(QAccessible::List) + ":Member loops")
        << path.join(" > ").toStdString();
}

// Controls made after the others join the Tab order where they show: before a given control, or right
// after one.
TEST(TabOrderPlacingTest, LateControlsArePutWhereTheyShow) {
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    auto *name = new QLineEdit(&dialog);
    auto *host = new QWidget(&dialog);
    auto *rows = new QVBoxLayout(host);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    auto *save = new QPushButton(QStringLiteral("Save"), &dialog);
    layout->addWidget(name);
    layout->addWidget(host);
    layout->addWidget(cancel);
    layout->addWidget(save);
    auto *first = new QComboBox(host);
    auto *second = new QComboBox(host);
    rows->addWidget(first);
    rows->addWidget(second);
    // A combo box's pop-up list, once made, is a child of it in a window of its own.
    first->view();
    second->view();
    // The order Tab goes in, from the window's first control.
    const auto order = [&] {
        QList<QWidget *> stops;
        for (QWidget *at = dialog.nextInFocusChain(); at != &dialog; at = at->nextInFocusChain())
            if (at->focusPolicy() != Qt::NoFocus)
                stops.append(at);
        return stops;
    };
    ASSERT_EQ(order(), (QList<QWidget *>{name, cancel, save, first, second})) << "made last, read last";
    ui::tabBefore(*host, *cancel);
    EXPECT_EQ(order(), (QList<QWidget *>{name, first, second, cancel, save}));
    // Before the first control of the window, they come first.
    auto *top = new QPushButton(QStringLiteral("Top"), &dialog);
    layout->insertWidget(0, top);
    ui::tabBefore(*top, *name);
    EXPECT_EQ(order(), (QList<QWidget *>{top, name, first, second, cancel, save}));
    EXPECT_EQ(dialog.focusPolicy(), Qt::NoFocus);
    auto *third = new QComboBox(host);
    ui::tabAfter(*third, *second);
    EXPECT_EQ(order(), (QList<QWidget *>{top, name, first, second, third, cancel, save}));
}

} // namespace
