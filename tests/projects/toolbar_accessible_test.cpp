// What the main window's toolbar offers a screen reader is what it paints: no object reads as showing
// unless it is on screen inside its parent, and the Team status buttons are offered once, at any width.
#include "main_window_fixture.h"
#include "projects/team_status_indicator.h"
#include "screen_settled.h"
#include "shell/main_toolbar_groups.h"
#include "shell/main_window.h"

#include <QAccessible>
#include <QToolBar>

#include <gtest/gtest.h>

namespace kelm {
namespace {

using test::WindowHarness;

QString pathOf(QAccessibleInterface *object) {
    QStringList names;
    for (QAccessibleInterface *at = object; at; at = at->parent()) {
        const QString name = at->text(QAccessible::Name);
        names.prepend(name.isEmpty() ? QStringLiteral("(%1)").arg(int(at->role())) : name);
        if (at->object() && at->object()->inherits("QToolBar"))
            break;
    }
    return names.join(QStringLiteral(" / "));
}

// Every object under `object` that reads as showing, each checked against what is painted: its widget is
// visible, and its rectangle lies in its parent's.
void walkShowing(QAccessibleInterface *object, QStringList &shown, QStringList &faults) {
    for (int i = 0; i < object->childCount(); ++i) {
        QAccessibleInterface *child = object->child(i);
        if (!child || child->state().invisible)
            continue;
        const QString path = pathOf(child);
        shown.append(child->text(QAccessible::Name));
        if (auto *widget = qobject_cast<QWidget *>(child->object()); widget && !widget->isVisible())
            faults.append(path + QStringLiteral(": reads as showing, but its widget is hidden"));
        const QRect rect = child->rect();
        if (rect.isEmpty())
            faults.append(path + QStringLiteral(": reads as showing, but has no room on screen"));
        else if (!object->rect().contains(rect))
            faults.append(path + QStringLiteral(": reads as showing outside its parent"));
        walkShowing(child, shown, faults);
    }
}

TEST(ToolbarAccessible, ShowsOnTheBusOnlyWhatItPaintsAndEachStatusButtonOnce) {
    WindowHarness harness;
    MainWindow window(*harness.model, false, MenuActions{});
    window.show();
    harness.start();
    auto *toolbar = window.findChild<QToolBar *>(QStringLiteral("mainToolbar"));
    ASSERT_TRUE(toolbar);
    auto *status = window.findChild<TeamStatusIndicator *>();
    ASSERT_TRUE(status);
    // Wide enough for the labelled counts, and narrow enough for the symbols.
    for (const int width : {1600, 1320, 1000}) {
        SCOPED_TRACE(width);
        window.resize(width, 840);
        ASSERT_TRUE(test::settleLayout(window)) << "the window kept changing";
        QStringList shown;
        QStringList faults;
        walkShowing(QAccessible::queryAccessibleInterface(toolbar), shown, faults);
        EXPECT_TRUE(faults.isEmpty()) << "The main toolbar at " << width << " wide:\n"
                                      << faults.join('\n').toStdString();
        for (TeamOverviewFilter filter : TeamStatusIndicator::shownFilters()) {
            const QString name = TeamStatusIndicator::accessibleText(filter, 0);
            EXPECT_EQ(shown.count(name), 1)
                << "\"" << name.toStdString() << "\" is offered " << shown.count(name)
                << " times by the toolbar (" << (status->compact() ? "symbols" : "labels") << " shown)";
        }
    }
}

// Both forms of the Team status, the labels and the symbols, offer one button a count.
TEST(ToolbarAccessible, TeamStatusOffersOneButtonACountInEitherForm) {
    WindowHarness harness;
    harness.start();
    QWidget window;
    auto *status = new TeamStatusIndicator(*harness.model, harness.model->team(), &window);
    window.show();
    for (const bool compact : {false, true, false}) {
        status->resize(compact ? status->minimumSizeHint() : status->sizeHint());
        window.resize(status->size());
        ASSERT_TRUE(test::spinUntil([&] { return status->compact() == compact; }))
            << "the indicator never turned " << (compact ? "compact" : "full") << " at its new width";
        ASSERT_TRUE(test::settleLayout(window)) << "the window kept changing";
        ASSERT_EQ(status->compact(), compact);
        QStringList shown;
        QStringList faults;
        walkShowing(QAccessible::queryAccessibleInterface(status), shown, faults);
        EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
        for (TeamOverviewFilter filter : TeamStatusIndicator::shownFilters()) {
            const QString name = TeamStatusIndicator::accessibleText(filter, 0);
            EXPECT_EQ(shown.count(name), 1)
                << "\"" << name.toStdString() << "\" with the " << (compact ? "symbols" : "labels");
            EXPECT_EQ(status->countButton(filter)->icon().isNull(), !compact);
            EXPECT_EQ(status->countButton(filter)->text().startsWith(teamoverviewfilter::label(filter)),
                      !compact);
        }
    }
}

} // namespace
} // namespace kelm
