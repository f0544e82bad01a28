// The step tooltip's placement and its delayed dismissal.
#include "test_support.h"
#include "work/work_step_tooltip.h"

#include <QMainWindow>

#include <gtest/gtest.h>

namespace kelm {
namespace {

using namespace test;

TEST(WorkStepTooltipRules, Frame) {
    const QRect available(8, 8, 984, 684); // a window of 1000 by 700 at the origin, inset by 8
    struct Case {
        const char *name;
        QRect anchor;
        QSize size;
        QRect frame;
    };
    const Case cases[] = {
        {"above, centred, with a 6-point gap", QRect(400, 300, 20, 20), QSize(120, 50),
         QRect(350, 244, 120, 50)},
        {"below when above leaves the area", QRect(400, 20, 20, 20), QSize(120, 50), QRect(350, 46, 120, 50)},
        {"kept right of the left edge", QRect(0, 300, 20, 20), QSize(120, 50), QRect(8, 244, 120, 50)},
        {"kept left of the right edge", QRect(990, 300, 10, 20), QSize(120, 50), QRect(872, 244, 120, 50)},
        {"kept above the bottom", QRect(400, 30, 20, 660), QSize(120, 50), QRect(350, 642, 120, 50)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WorkStepTooltipPresenter::frame(c.anchor, c.size, available), c.frame) << c.name;

    EXPECT_EQ(WorkStepTooltipPresenter::width(40, 900), 100);
    EXPECT_EQ(WorkStepTooltipPresenter::width(500, 900), 300);
    EXPECT_EQ(WorkStepTooltipPresenter::width(40, 90), 90);
    EXPECT_EQ(WorkStepTooltipPresenter::width(500, 90), 90);
    EXPECT_LE(WorkStepTooltipPresenter::width(40, 0), 0);
}

TEST(WorkStepTooltipTest, LeavingAndComingBackWithin80MsKeepsIt) {
    QMainWindow window;
    window.resize(600, 400);
    auto *marker = new QWidget(&window);
    window.setCentralWidget(marker);
    auto *first = new WorkStepTooltipAnchor(marker);
    first->setGeometry(100, 150, 20, 20);
    first->content = {"Build", "Running", QString("Review")};
    auto *second = new WorkStepTooltipAnchor(marker);
    second->setGeometry(140, 150, 20, 20);
    second->content = {"Check", "Pending", std::nullopt};
    window.show();
    ASSERT_TRUE(spinUntil([&] { return window.isVisible(); }));

    // Puts the pointer there and waits for what its move hands on.
    const auto pointAt = [](QPoint place) {
        QCursor::setPos(place);
        EXPECT_TRUE(spinUntil([&] { return QCursor::pos() == place; })) << "the pointer never moved";
        EXPECT_TRUE(spinPastPosted()) << "the pointer's move was never delivered";
    };

    // The pointer rests on the first marker, as when the owner points at it.
    pointAt(first->mapToGlobal(first->rect().center()));
    WorkStepTooltipPresenter &presenter = WorkStepTooltipPresenter::shared();
    presenter.present(first);
    ASSERT_TRUE(presenter.showing());
    EXPECT_EQ(presenter.anchor(), first);
    EXPECT_TRUE(presenter.panel()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(presenter.panel()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(presenter.panel()->width(), 100);

    // Out and back in within 80 ms: still there, with no dismissal to come.
    presenter.leave(first);
    EXPECT_TRUE(presenter.dismissalPending());
    presenter.present(first);
    EXPECT_FALSE(presenter.dismissalPending());
    ASSERT_TRUE(spinPastPosted()) << "what presenting it again handed on never ran";
    EXPECT_TRUE(presenter.showing());

    // From one anchor straight to its neighbour: the first one's pending dismissal does nothing.
    QCursor::setPos(second->mapToGlobal(second->rect().center()));
    presenter.leave(first);
    presenter.present(second);
    pointAt(second->mapToGlobal(second->rect().center()));
    EXPECT_FALSE(presenter.dismissalPending());
    EXPECT_TRUE(presenter.showing());
    EXPECT_EQ(presenter.anchor(), second);

    // Leaving for good: gone after 80 ms, not before.
    QCursor::setPos(window.mapToGlobal(QPoint(500, 350)));
    presenter.leave(second);
    EXPECT_TRUE(presenter.showing());
    EXPECT_TRUE(presenter.dismissalPending());
    ASSERT_TRUE(spinUntil([&] { return !presenter.showing(); }))
        << "the tooltip stayed after the pointer left";
    EXPECT_EQ(presenter.anchor(), nullptr);

    // A click anywhere dismisses it at once; the click still goes on to its target.
    QCursor::setPos(first->mapToGlobal(first->rect().center()));
    presenter.present(first);
    ASSERT_TRUE(presenter.showing());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(marker, &press);
    EXPECT_FALSE(presenter.showing());

    // A leave of an anchor that is not the shown one changes nothing.
    presenter.present(first);
    presenter.leave(second);
    EXPECT_FALSE(presenter.dismissalPending());
    presenter.dismiss();
}

} // namespace
} // namespace kelm
