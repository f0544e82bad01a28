// Every screen of the main window, every sheet it opens and every dialog class of the sources, read as
// assistive technologies read them (through the toolkit's accessibility interfaces, over the stand-in
// core), with their collapsed sections opened: whatever takes the keyboard or offers a press has a name,
// every object has a role, a pop-up list is named by its label rather than by what it shows, only the
// control with the keyboard is focused, and Tab from the first control reaches every control and comes
// back (Ctrl+Tab where Tab has another meaning). The labels the screens promise are there on controls of
// the right kind, the row buttons of the outline and the buttons of a dock chip are children that press
// as a click does, and nothing of a hidden host is shown. A screen, sheet or dialog class the application
// gains must join the table.
#include "accessible_events.h"
#include "close_sheet.h"
#include "core/core_client.h"
#include "dashboards/usage_charts.h"
#include "dialog_sweep.h"
#include "every_dialog.h"
#include "outline/views/keyboard_outline.h"
#include "real_window_world.h"
#include "services/licenses/open_source_licenses_view.h"
#include "shell/main_window.h"
#include "shell/sheet_host.h"
#include "state/app_model.h"
#include "state/detail_route.h"
#include "state/sheets.h"
#include "tab_walk.h"
#include "team/dock/team_activity_dock.h"
#include "team/dock/team_dock_chip.h"
#include "team/model/team_model.h"
#include "test_support.h"
#include "ui/accessibility/toolkit_accessible.h"
#include "window_screens.h"
#include "window_sheets.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QChartView>
#include <QComboBox>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include "real_core_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

struct Label {
    QString name;
    QAccessible::Role role;
};

// What a walk of a tree found.
struct Reading {
    QList<QAccessibleInterface *> all;
    QStringList unnamedFocusable;
    QStringList shownUnderHidden;
    QStringList roleless;        // read as "unknown"
    QStringList fillerFocusable; // a stop read as a filler: nothing says what it is
    QStringList unnamedActionable;
    QStringList focusRefused; // a control the keyboard reaches that a screen reader cannot move it to
    QStringList strayParent;  // reached from one object, but names another its parent
};

// Roles the desktop's bus reads as "unknown".
bool unknownRole(QAccessible::Role role) {
    return role == QAccessible::NoRole || role == QAccessible::Grip || role == QAccessible::Sound ||
           role == QAccessible::Cursor || role == QAccessible::Caret || role == QAccessible::Clock;
}

// Pressing, toggling or opening: what a screen reader offers a person to do with an object.
bool actionable(QAccessibleInterface *node) {
    QAccessibleActionInterface *actions = node->actionInterface();
    if (!actions)
        return false;
    const QStringList names = actions->actionNames();
    return names.contains(QAccessibleActionInterface::pressAction()) ||
           names.contains(QAccessibleActionInterface::toggleAction()) ||
           names.contains(QAccessibleActionInterface::showMenuAction());
}

QString describe(QAccessibleInterface *node) {
    QString path;
    for (QAccessibleInterface *at = node; at; at = at->parent()) {
        const QObject *object = at->object();
        path.prepend(
            QStringLiteral("/") +
            (object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("item")) +
            QStringLiteral("(") + at->text(QAccessible::Name) + QStringLiteral(")"));
        if (object && object->isWidgetType() && static_cast<const QWidget *>(object)->isWindow())
            break;
    }
    return path;
}

void walk(QAccessibleInterface *node, bool underHidden, Reading &reading, int depth = 0) {
    if (!node || !node->isValid() || depth > 60)
        return;
    const QAccessible::State state = node->state();
    reading.all.append(node);
    const bool hidden = state.invisible;
    // A control shown inside a host that is hidden from assistive technologies (the items of a closed
    // pop-up list are no controls: they stay as its choices).
    const QObject *object = node->object();
    if (underHidden && !hidden && object && object->isWidgetType() &&
        static_cast<const QWidget *>(object)->isVisible())
        reading.shownUnderHidden.append(describe(node));
    if (unknownRole(node->role()))
        reading.roleless.append(describe(node));
    const bool unnamed = node->text(QAccessible::Name).trimmed().isEmpty();
    if (!hidden && state.focusable && !state.disabled &&
        (node->role() == QAccessible::Client || unknownRole(node->role())))
        reading.fillerFocusable.append(describe(node));
    if (!hidden && state.focusable && !state.disabled && unnamed)
        reading.unnamedFocusable.append(describe(node));
    // The list items of a pop-up list are its choices, read through the list.
    else if (!hidden && !state.disabled && unnamed && !underHidden && actionable(node))
        reading.unnamedActionable.append(describe(node));
    // A screen reader (or voice control) moves the keyboard to a control through this action.
    if (!hidden && state.focusable && !state.disabled && object && object->isWidgetType() &&
        (!node->actionInterface() ||
         !node->actionInterface()->actionNames().contains(QAccessibleActionInterface::setFocusAction())))
        reading.focusRefused.append(describe(node));
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface *child = node->child(i);
        // A screen reader walks up from a focused control to say where it is: the way up is the way down.
        QAccessibleInterface *up = child && child->isValid() ? child->parent() : nullptr;
        if (child && child->isValid() && !hidden &&
            (!up || QAccessible::uniqueId(up) != QAccessible::uniqueId(node)))
            reading.strayParent.append(describe(child) + QStringLiteral(" names as its parent ") +
                                       (up ? describe(up) : QStringLiteral("nothing")));
        walk(child, underHidden || hidden, reading, depth + 1);
    }
}

bool isAncestor(QAccessibleInterface *above, QAccessibleInterface *below) {
    for (QAccessibleInterface *at = below ? below->parent() : nullptr; at; at = at->parent()) {
        if (at == above)
            return true;
    }
    return false;
}

// A button is a push button to assistive technologies whether or not it opens a menu.
bool sameKind(QAccessible::Role role, QAccessible::Role wanted) {
    const auto push = [](QAccessible::Role r) {
        return r == QAccessible::Button || r == QAccessible::ButtonMenu || r == QAccessible::ButtonDropDown;
    };
    return role == wanted || (push(role) && push(wanted));
}

QAccessibleInterface *findLabel(const Reading &reading, const Label &label) {
    for (QAccessibleInterface *node : reading.all) {
        if (!node->state().invisible && node->text(QAccessible::Name) == label.name &&
            sameKind(node->role(), label.role))
            return node;
    }
    return nullptr;
}

// Opens every section that starts collapsed (the arrow of a disclosure points right), until none is left.
void expandCollapsed(QWidget *top) {
    for (int round = 0; round < 5; ++round) {
        bool opened = false;
        for (QToolButton *arrow : top->findChildren<QToolButton *>()) {
            if (arrow->window() == top && arrow->isVisible() && arrow->isEnabled() &&
                arrow->arrowType() == Qt::RightArrow) {
                arrow->click();
                opened = true;
            }
        }
        if (!opened)
            return;
        QCoreApplication::processEvents();
    }
}

// Every pop-up list is read by the label whose buddy it is; without one, by a name of its own, never by the
// item it shows.
QStringList misnamedCombos(QWidget *top) {
    QStringList misnamed;
    for (QComboBox *combo : top->findChildren<QComboBox *>()) {
        if (combo->window() != top || !combo->isVisible())
            continue;
        const QString name = QAccessible::queryAccessibleInterface(combo)->text(QAccessible::Name);
        QString label;
        for (QLabel *candidate : top->findChildren<QLabel *>()) {
            if (candidate->buddy() == combo && candidate->isVisible())
                label = QString(candidate->text()).remove(QRegularExpression("&(?!&)")).replace("&&", "&");
        }
        label = label.trimmed();
        if (label.endsWith(QLatin1Char(':')))
            label.chop(1);
        if (!label.isEmpty() && name != label)
            misnamed.append(stopName(combo) + " is labelled \"" + label + "\"");
        else if (label.isEmpty() && (name.isEmpty() || combo->accessibleName().isEmpty()))
            misnamed.append(stopName(combo) + " has no label: it is read by its item \"" + name + "\"");
    }
    return misnamed;
}

// A field that shows a clear button once it holds text: typed into, its buttons are read by name. What it
// held before is put back.
QStringList unnamedClearButtons(QWidget *top) {
    QStringList unnamed;
    for (QLineEdit *field : top->findChildren<QLineEdit *>()) {
        if (field->window() != top || !field->isVisible() || !field->isClearButtonEnabled())
            continue;
        const QString held = field->text();
        field->setText(QStringLiteral("zz"));
        QCoreApplication::processEvents();
        const QList<QToolButton *> buttons =
            field->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly);
        if (buttons.isEmpty())
            unnamed.append(stopName(field) + " shows no clear button");
        for (QToolButton *button : buttons) {
            if (QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name).trimmed().isEmpty())
                unnamed.append("the clear button of " + stopName(field));
        }
        field->setText(held);
        QCoreApplication::processEvents();
    }
    return unnamed;
}

// Tab from the first control reaches every control of `top` and comes back to the first.
// Of the buttons of one exclusive group (segments, radio buttons), Tab stops on the checked one and the
// arrows move between them: reaching one reaches the group.
QList<QAbstractButton *> groupOf(QWidget *widget) {
    auto *button = qobject_cast<QAbstractButton *>(widget);
    if (!button || !button->isCheckable())
        return {};
    if (button->group() && button->group()->exclusive())
        return button->group()->buttons();
    QList<QAbstractButton *> siblings;
    if (button->autoExclusive() && button->parentWidget()) {
        for (QAbstractButton *sibling :
             button->parentWidget()->findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly))
            if (sibling->autoExclusive())
                siblings.append(sibling);
    }
    return siblings;
}

void checkTabCycle(QWidget *top) {
    const QList<QPointer<QWidget>> stops = chainStops(top);
    if (stops.isEmpty())
        return;
    QWidget *first = stops.first();
    first->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_EQ(top->focusWidget(), first)
        << "the first control " << stopName(first).toStdString() << " does not take the focus";
    QList<QWidget *> reached{first};
    QStringList steps{stopName(first)};
    bool back = false;
    for (qsizetype step = 0; step < stops.size() * 2 + 8 && !back; ++step) {
        QWidget *at = top->focusWidget();
        ASSERT_TRUE(at) << "the focus left the window after " << steps.join(" > ").toStdString();
        QTest::keyClick(at, Qt::Key_Tab, tabTypesInto(at) ? Qt::ControlModifier : Qt::NoModifier);
        QCoreApplication::processEvents();
        QWidget *now = top->focusWidget();
        back = now == first;
        if (now && !reached.contains(now)) {
            reached.append(now);
            steps.append(stopName(now));
        }
    }
    EXPECT_TRUE(back) << "Tab never came back to " << stopName(first).toStdString() << ": "
                      << steps.join(" > ").toStdString();
    QStringList missed;
    // The controls there now, by what they are read as: a count refreshed on the way may have been built
    // again, a toolbar group may have changed to its other form of the same controls.
    for (QWidget *stop : chainStops(top)) {
        if (stop && steps.contains(stopName(stop)))
            continue;
        // A control rebuilt on the way (a count refreshed) is its new self, reached or not.
        // One shown with no room (of two forms of a toolbar group, the one squeezed out) is not on screen.
        // One shown only once the walk had passed its place (the velocity card, when its figures come) is
        // reached on the next walk, not this one.
        if (!stop || !stop->isVisible() || stop->width() <= 0 || stop->visibleRegion().isEmpty() ||
            reached.contains(stop) || !stops.contains(stop))
            continue;
        bool grouped = false;
        for (QAbstractButton *member : groupOf(stop))
            grouped = grouped || reached.contains(member);
        if (!grouped) {
            const QPoint at = stop->mapTo(top, QPoint(0, 0));
            missed.append(stopName(stop) + QStringLiteral(" at %1,%2 in ").arg(at.x()).arg(at.y()) +
                          QString::fromLatin1(stop->parentWidget()->metaObject()->className()));
        }
    }
    EXPECT_TRUE(missed.isEmpty()) << "Tab from the first control never reaches:\n  "
                                  << missed.join("\n  ").toStdString() << "\nit went "
                                  << steps.join(" > ").toStdString();
}

// Labels that hide what they show: a label's accessible name is all a screen reader has of it (the bus
// gives it no text of its own), so one named apart from its text ("Update status") hides the words. A
// name that holds the text ("Result: <text>") reads both. Its text as it reads: no mnemonic, no markup.
QStringList namesHidingText(QWidget *top) {
    QStringList hiding;
    for (QLabel *label : top->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(top) || label->accessibleName().isEmpty())
            continue;
        QString text = label->text();
        if (label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
            text = QTextDocumentFragment::fromHtml(text).toPlainText();
        if (label->buddy()) {
            text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
            text.replace(QStringLiteral("&&"), QStringLiteral("&"));
        }
        text = text.simplified();
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(label);
        const QString name = face ? face->text(QAccessible::Name).simplified() : QString();
        // A glyph that stands for a state ("○" for stopped) is read by what it means, not its shape.
        const bool symbol =
            std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); });
        if (!text.isEmpty() && !symbol && !name.contains(text))
            hiding.append(QStringLiteral("\"") + name + QStringLiteral("\" shows \"") + text +
                          QStringLiteral("\" in ") +
                          QString::fromLatin1(label->parentWidget()->metaObject()->className()));
    }
    return hiding;
}

// Checkable buttons whose interface toggles them without a click: a screen reader's toggle would then pass
// by whatever follows the button's clicks (a segment's view, a switch's setting).
QStringList togglesWithoutAClick(QWidget *top) {
    QStringList found;
    for (QAbstractButton *button : top->findChildren<QAbstractButton *>()) {
        if (!button->isCheckable() || !button->isVisible())
            continue;
        if (!dynamic_cast<kelm::ui::ToolkitAccessible *>(QAccessible::queryAccessibleInterface(button)))
            found.append(QString::fromLatin1(button->metaObject()->className()) + QLatin1Char('(') +
                         button->text() + QLatin1Char(')'));
    }
    return found;
}

// What every window, sheet and dialog owes, read with its sections open; `labels` must be found there.
Reading checkRules(QWidget *top, const QList<Label> &labels) {
    expandCollapsed(top);
    Reading reading;
    walk(QAccessible::queryAccessibleInterface(top), false, reading);
    EXPECT_TRUE(reading.unnamedFocusable.isEmpty())
        << "focusable without a name:\n  " << reading.unnamedFocusable.join("\n  ").toStdString();
    EXPECT_TRUE(reading.unnamedActionable.isEmpty())
        << "offers an action without a name:\n  " << reading.unnamedActionable.join("\n  ").toStdString();
    EXPECT_TRUE(reading.strayParent.isEmpty()) << "reached from one object, a child of another:\n  "
                                               << reading.strayParent.join("\n  ").toStdString();
    EXPECT_TRUE(reading.focusRefused.isEmpty()) << "focusable, but refuses a screen reader's focus:\n  "
                                                << reading.focusRefused.join("\n  ").toStdString();
    EXPECT_TRUE(reading.roleless.isEmpty())
        << "in the tree without a role:\n  " << reading.roleless.join("\n  ").toStdString();
    EXPECT_TRUE(reading.fillerFocusable.isEmpty()) << "a stop read as a filler, not as what it is:\n  "
                                                   << reading.fillerFocusable.join("\n  ").toStdString();
    const QStringList clears = unnamedClearButtons(top);
    EXPECT_TRUE(clears.isEmpty()) << "a field's clear button without a name once text is typed:\n  "
                                  << clears.join("\n  ").toStdString();
    EXPECT_TRUE(reading.shownUnderHidden.isEmpty())
        << "shown under a hidden host:\n  " << reading.shownUnderHidden.join("\n  ").toStdString();
    const QStringList hiding = namesHidingText(top);
    EXPECT_TRUE(hiding.isEmpty()) << "a label named apart from the text it shows:\n  "
                                  << hiding.join("\n  ").toStdString();
    const QStringList toggles = togglesWithoutAClick(top);
    EXPECT_TRUE(toggles.isEmpty()) << "checkable, but a screen reader's toggle is no click:\n  "
                                   << toggles.join("\n  ").toStdString();
    const QStringList combos = misnamedCombos(top);
    EXPECT_TRUE(combos.isEmpty()) << "pop-up lists not read by their labels:\n  "
                                  << combos.join("\n  ").toStdString();
    const QAccessible::Role role = QAccessible::queryAccessibleInterface(top)->role();
    EXPECT_TRUE(role == QAccessible::Window || role == QAccessible::Dialog)
        << "a window read as " << int(role) << ", not as a window";
    // Only the control with the keyboard is focused (focus may be told along one line: the control, a
    // row of it); while another window has the keyboard, nothing here is.
    QWidget *keyboard = top->isActiveWindow() ? QApplication::focusWidget() : nullptr;
    QList<QAccessibleInterface *> focused;
    for (QAccessibleInterface *node : reading.all) {
        if (!node->state().focused || node->state().invisible)
            continue;
        focused.append(node);
        QAccessibleInterface *owner = node;
        while (owner && !owner->object())
            owner = owner->parent();
        QObject *object = owner ? owner->object() : nullptr;
        EXPECT_TRUE(keyboard && object &&
                    (object == keyboard ||
                     (object->isWidgetType() && keyboard->isAncestorOf(static_cast<QWidget *>(object)))))
            << describe(node).toStdString() << " is focused, but the keyboard is on "
            << (keyboard ? stopName(keyboard).toStdString() : std::string("no control of this window"));
    }
    for (QAccessibleInterface *a : focused) {
        for (QAccessibleInterface *b : focused) {
            EXPECT_TRUE(a == b || isAncestor(a, b) || isAncestor(b, a))
                << "two focused: " << describe(a).toStdString() << " and " << describe(b).toStdString();
        }
    }
    for (const Label &label : labels)
        EXPECT_TRUE(findLabel(reading, label))
            << "no " << int(label.role) << " named \"" << label.name.toStdString() << "\"";
    return reading;
}

class AccessibilityTableTest : public RealWindowTest {
protected:
    void start(const QString &node) {
        startWorkspace(node);
        entryID = createEntry("Checkout");
        memberID = saveMember(*real->client, {.projectId = app->snapshot().projectId.value_or(QString()),
                                              .repositoryPath = repositories.path()});
        conversationID = QJsonDocument::fromJson(
                             await(real->client->call("team.state", QJsonObject{{"memberId", memberID}})))
                             .object()
                             .value("conversationId")
                             .toString();
        await(app->refresh());
        showWindow();
        if (HasFatalFailure())
            return;
        dock->open(memberID, conversationID, true);
        ASSERT_TRUE(spinUntil([&] { return chip() != nullptr; }, 20s));
        EXPECT_EQ(settleWindow(*window), QString()) << "with the member's conversation open in the dock";
    }

    TeamDockChip *chip() const {
        for (TeamDockChip *found : dock->findChildren<TeamDockChip *>()) {
            if (found->isVisible() && found->state().tab.conversationID == conversationID)
                return found;
        }
        return nullptr;
    }

    // Reads a window, or a sheet, and checks what every place owes; `labels` must be found there.
    Reading check(QWidget *top, const QList<Label> &labels) {
        EXPECT_EQ(settleWindow(*top), QString());
        return checkRules(top, labels);
    }

    QString entryID, memberID, conversationID;
};

struct Screen {
    DetailScreen screen;
    const char *navigation; // "%c" stands for the first collection, "%m" for the member
    QList<Label> labels;
};

TEST_F(AccessibilityTableTest, EveryScreenAndSheetIsReadByName) {
    KELM_NODE_OR_SKIP(node);
    start(node);

    // Everywhere in the window: the sidebar's gear buttons and the dock's chip.
    const QList<Label> everywhere{{"Roadmap shortcut visibility", QAccessible::ButtonMenu},
                                  {"Work shortcut visibility", QAccessible::ButtonMenu},
                                  {"Open conversations", QAccessible::Client},
                                  {"All conversations and activity", QAccessible::Button}};
    const QList<Screen> screens{
        {DetailScreen::Collection, "collections:%c", {{"Backlog outline", QAccessible::Tree}}},
        {DetailScreen::Collection, "roadmap:%c", {{"Roadmap outline", QAccessible::Tree}}},
        {DetailScreen::CollectionWork, "work:%c", {}},
        {DetailScreen::AllWork, "work:all", {}},
        {DetailScreen::ProjectWork, "work:project", {}},
        {DetailScreen::Team, "team:%m", {}},
        {DetailScreen::Maintenance, "maintenance", {}},
        {DetailScreen::Releases, "releases", {}},
        {DetailScreen::Knowledge, "knowledge", {}},
        {DetailScreen::UsageDashboard, "orgUsage", {}},
        {DetailScreen::OrganizationTeam, "orgTeam:all", {}},
        {DetailScreen::OrganizationWork, "orgWork:all", {}},
    };
    std::set<DetailScreen> seen;
    for (const Screen &screen : screens) {
        QString navigation = QString::fromLatin1(screen.navigation);
        navigation.replace("%c", features).replace("%m", memberID);
        SCOPED_TRACE(navigation.toStdString());
        app->setNavigation(navigation);
        QString waiting;
        EXPECT_TRUE(spinUntil([&] { return (waiting = screenNotSettled(*window, screen.screen)).isEmpty(); }))
            << "the screen never settled: " << waiting.toStdString();
        check(window.get(), everywhere + screen.labels);
        checkTabCycle(window.get());
        seen.insert(screen.screen);
    }
    kelm::test::expectEveryScreenSeen(seen);

    // The sheets of the window, each opened as the application opens it.
    // The labels a sheet promises, where this workspace shows them.
    const QHash<QString, QList<Label>> sheetLabels{
        {"showingStorage", {{"Project", QAccessible::ComboBox}}},
        {"showingProjects",
         {{"Move Website up", QAccessible::Button}, {"Move Website down", QAccessible::Button}}},
    };
    const QList<std::pair<QString, std::function<void()>>> sheets = windowSheets(*app, memberID);
    // Sheets about a task run: this workspace has none to open them with.
    const QStringList needRuns{"workDetail", "taskClosure"};
    app->setNavigation("collections:" + features);
    QStringList covered = needRuns;
    // A sheet opening is read by its title and its focused control: nothing it shows or loads as it opens
    // (a model's hint, the accounts' addresses) is heard as an alert before the person does anything in it.
    AccessibleEventLog heard;
    for (const auto &[field, open] : sheets) {
        SCOPED_TRACE(field.toStdString());
        heard.clear();
        open();
        ASSERT_TRUE(spinUntil([&] { return window->sheets()->sheet(field) != nullptr; }, 5s));
        QDialog *sheet = window->sheets()->sheet(field);
        // Whatever the sheet loads as it opens has come, and been shown, before what was heard is read.
        EXPECT_EQ(settleWindow(*sheet), QString());
        QStringList alerts;
        for (const AccessibleEventLog::Seen &seen : heard.alerts())
            alerts.append(seen.reading);
        EXPECT_TRUE(alerts.isEmpty())
            << field.toStdString() << " spoke as it opened: " << alerts.join(", ").toStdString();
        check(sheet, sheetLabels.value(field));
        checkTabCycle(sheet);
        // The window beneath has no focused object while the sheet has the keyboard.
        EXPECT_TRUE(spinUntil([&] { return QApplication::activeWindow() == sheet; }, 5s))
            << "the sheet never took the keyboard";
        Reading beneath;
        walk(QAccessible::queryAccessibleInterface(window.get()), false, beneath);
        for (QAccessibleInterface *node : beneath.all)
            EXPECT_FALSE(node->state().focused && !node->state().invisible)
                << describe(node).toStdString() << " is focused while the sheet has the keyboard";
        ASSERT_TRUE(closeSheet(*window->sheets(), field)) << "the sheet did not close";
        covered.append(field);
    }
    for (const QString &field : window->sheets()->fields())
        EXPECT_TRUE(covered.contains(field)) << field.toStdString() << " is not in the table";
}

TEST_F(AccessibilityTableTest, OutlineRowAndChipButtonsPressAsTheMouseDoes) {
    KELM_NODE_OR_SKIP(node);
    start(node);
    app->setNavigation("collections:" + features);
    app->setSelectedEntryID(entryID);
    ASSERT_TRUE(spinUntil(
        [&] {
            for (QWidget *outline : window->findChildren<QWidget *>()) {
                if (outline->accessibleName() == "Backlog outline" && outline->isVisible())
                    return true;
            }
            return false;
        },
        5s));
    Reading reading = check(window.get(), {{"Backlog outline", QAccessible::Tree}});

    QAccessibleInterface *row = findLabel(reading, {"Checkout, entry, human", QAccessible::TreeItem});
    ASSERT_TRUE(row);
    // Its buttons stand beside it, not in it (a screen reader would read them as the row), each
    // controlling it.
    EXPECT_EQ(row->childCount(), 0);
    QAccessibleInterface *task = nullptr;
    for (const auto &[button, relation] : row->relations(QAccessible::Controller)) {
        if (button->text(QAccessible::Name) == "Mark as task")
            task = button;
    }
    ASSERT_TRUE(task) << "the selected row names its buttons";
    EXPECT_EQ(task->role(), QAccessible::Button);
    task->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(spinUntil(
        [&] {
            for (const Entry &entry : app->snapshot().entries) {
                if (entry.id == entryID)
                    return entry.isTask;
            }
            return false;
        },
        10s))
        << "the entry became a task on the core";

    TeamDockChip *found = chip();
    ASSERT_TRUE(found);
    const QString title = found->state().title;
    QAccessibleInterface *chipInterface = QAccessible::queryAccessibleInterface(found);
    EXPECT_EQ(chipInterface->role(), QAccessible::Button);
    EXPECT_TRUE(chipInterface->state().focusable);
    EXPECT_TRUE(chipInterface->text(QAccessible::Name).startsWith("Open Ada, "));
    QAccessibleInterface *close = nullptr;
    for (int i = 0; i < chipInterface->childCount(); ++i) {
        if (chipInterface->child(i)->text(QAccessible::Name) == "Close tab " + title)
            close = chipInterface->child(i);
    }
    ASSERT_TRUE(close);
    EXPECT_EQ(close->role(), QAccessible::Button);
    EXPECT_EQ(close->parent(), chipInterface);
    close->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(spinUntil([&] { return chip() == nullptr; }, 5s)) << "the tab closed";
}

} // namespace

TEST_F(AccessibilityTableTest, SidebarShortcutButtonsOpenTheirMenusAndTheHeadingKeepsNoHelp) {
    KELM_NODE_OR_SKIP(node);
    start(node);
    Reading reading = check(window.get(), {});
    for (const QString &section : {QStringLiteral("Roadmap"), QStringLiteral("Work")}) {
        SCOPED_TRACE(section.toStdString());
        QAccessibleInterface *button =
            findLabel(reading, {section + " shortcut visibility", QAccessible::ButtonMenu});
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(QAccessible::Description), "Choose shortcuts shown in " + section);
        QAccessibleInterface *heading = button->parent();
        ASSERT_TRUE(heading);
        EXPECT_EQ(heading->role(), QAccessible::Heading);
        EXPECT_EQ(heading->text(QAccessible::Name), section);
        EXPECT_TRUE(heading->text(QAccessible::Description).isEmpty()) << "the help is the button's";
        EXPECT_EQ(heading->indexOfChild(button), 0);
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        ASSERT_TRUE(spinUntil([] { return QApplication::activePopupWidget() != nullptr; }, 5s));
        QApplication::activePopupWidget()->close();
        ASSERT_TRUE(spinUntil([] { return QApplication::activePopupWidget() == nullptr; }, 5s));
    }
}

// "Add team member…" is a row one clicks, not a place: a screen reader presses it as the mouse does.
TEST_F(AccessibilityTableTest, TheAddTeamMemberRowPressesAsTheMouseDoes) {
    KELM_NODE_OR_SKIP(node);
    start(node);
    Reading reading = check(window.get(), {});
    QAccessibleInterface *add =
        findLabel(reading, {QString::fromUtf8("Add team member\u2026"), QAccessible::ListItem});
    ASSERT_TRUE(add);
    ASSERT_TRUE(add->actionInterface());
    ASSERT_TRUE(add->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    EXPECT_FALSE(add->state().disabled);
    add->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QDialog *sheet = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *dialog = qobject_cast<QDialog *>(top); dialog && dialog->isVisible())
                    sheet = dialog;
            }
            return sheet != nullptr;
        },
        5s))
        << "pressing it opened no member sheet";
    // The sheet's form scrolls, and its first field, not the scroll area, has the focus.
    check(sheet, {{"Name", QAccessible::EditableText}});
    QAccessibleInterface *focus = QAccessible::queryAccessibleInterface(sheet)->focusChild();
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->text(QAccessible::Name), "Name");
    sheet->reject();
}

// Every dialog class of the sources, built as its screen builds it, and the licence notices' window.
TEST(AccessibilityDialogTableTest, EveryDialogClassIsReadByNameAndTabbedThrough) {
    DialogReturnWorld world;
    forEveryDialogWindow(world, [](QWidget *top, const QString &) {
        checkRules(top, {});
        checkTabCycle(top);
    });
}

// Nothing a dialog shows as it opens is heard as an alert: it is read by its title and its focused control.
TEST(AccessibilityDialogTableTest, NoDialogSpeaksAnAlertAsItOpens) {
    DialogReturnWorld world;
    AccessibleEventLog heard;
    heard.clear();
    forEveryDialogWindow(world, [&](QWidget *, const QString &place) {
        QStringList alerts;
        for (const AccessibleEventLog::Seen &seen : heard.alerts())
            alerts.append(seen.reading);
        EXPECT_TRUE(alerts.isEmpty())
            << place.toStdString() << " spoke as it opened: " << alerts.join(", ").toStdString();
        heard.clear();
    });
}

// The workspaces of the table record no usage, so their dashboard shows no chart: each chart, drawn from
// figures, is read whole as a chart by its section's title and takes no Tab stop, as nothing in it
// answers keys.
TEST(AccessibilityChartTest, UsageChartsAreNamedChartsOffTheTabOrder) {
    UsageDashboard dashboard;
    dashboard.days = 3;
    dashboard.summary.root = {
        .observations = 3, .inputTokens = 900, .outputTokens = 300, .totalTokens = 1200};
    dashboard.summary.completed = 2;
    for (const char *date : {"2026-12-01", "2026-12-02", "2026-12-03"})
        dashboard.daily.append({.date = QString::fromLatin1(date),
                                .root = {.observations = 1, .inputTokens = 300, .outputTokens = 100},
                                .completed = 1});
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->addWidget(usage_charts::tokensSection(dashboard, false, &window));
    column->addWidget(usage_charts::completedSection(dashboard, &window));
    window.show();
    QCoreApplication::processEvents();
    QStringList titles;
    for (QChartView *chart : window.findChildren<QChartView *>()) {
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(chart);
        titles.append(read->text(QAccessible::Name));
        EXPECT_EQ(read->role(), QAccessible::Chart) << titles.last().toStdString();
        EXPECT_FALSE(chart->focusPolicy() & Qt::TabFocus) << titles.last().toStdString() << " is a Tab stop";
    }
    EXPECT_EQ(titles, QStringList({"Observed tokens by day", "Completed work by day"}));
    checkRules(&window, {});
}
