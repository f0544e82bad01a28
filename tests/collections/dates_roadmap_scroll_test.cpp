// When the dates list scrolls by itself: under a dragged entry held near its top or bottom edge, and
// never under a press that sweeps across its rows.
#include "collections/dates_roadmap.h"
#include "collections/dates_roadmap_model.h"
#include "main_window_fixture.h"

#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace kelm {
namespace {

using test::WindowHarness;

// Sixty roadmap entries of C1, each forecast on a day of its own: far more rows than the list shows.
test::SnapshotJson longRoadmap() {
    test::SnapshotJson snapshot = WindowHarness::alpha();
    QJsonObject features = snapshot.collections.at(0).toObject();
    features.insert("roadmapMode", "dates");
    snapshot.collections.replace(0, features);
    for (int i = 0; i < 60; ++i) {
        const QString id = QStringLiteral("R%1").arg(i);
        QJsonObject entry = test::entryJson(id, "C1", QStringLiteral("Entry %1").arg(i), i);
        entry.insert("placement", "roadmap");
        snapshot.entries.append(entry);
        snapshot.forecasts.append(
            QJsonObject{{"entryId", id}, {"date", QDate(2024, 5, 1).addDays(i).toString(Qt::ISODate)}});
    }
    return snapshot;
}

struct DatesScrollTest : ::testing::Test {
    WindowHarness harness{longRoadmap()};
    std::unique_ptr<DatesRoadmap> dates;

    void SetUp() override {
        harness.start();
        dates = std::make_unique<DatesRoadmap>(*harness.model, QStringLiteral("C1"));
        ASSERT_TRUE(test::spinUntil([&] { return !dates->rowsPending(); }));
        dates->resize(500, 400);
        dates->show();
        dates->view()->doItemsLayout();
        ASSERT_GT(bar()->maximum(), 0) << "the list must be longer than its view";
    }
    QScrollBar *bar() const { return dates->view()->verticalScrollBar(); }
    // Whether anything is set to scroll the list by itself: its scrolling under a drag (its one timer), or
    // the view's own auto-scroll. Asked once what a step handed on has run.
    bool scrollArmed() const {
        EXPECT_TRUE(test::spinPastPosted()) << "what the step handed on never ran";
        const QList<QTimer *> timers = dates->findChildren<QTimer *>(Qt::FindDirectChildrenOnly);
        return dates->view()->hasAutoScroll() ||
               std::any_of(timers.cbegin(), timers.cend(),
                           [](const QTimer *timer) { return timer->isActive(); });
    }
    QWidget *viewport() const { return dates->view()->viewport(); }
    void mouse(QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, viewport()->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport(), &event);
    }
};

TEST_F(DatesScrollTest, APressSweptToAnEdgeLeavesTheListWhereItIs) {
    const int bottom = viewport()->height() - 2;
    // From a day heading, with the button held, down into the last row the view cuts off, then along
    // the edge.
    const QPoint start(40, 4);
    mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int y = start.y(); y <= bottom; y += 8)
        mouse(QEvent::MouseMove, QPoint(40, y), Qt::LeftButton);
    for (int x = 40; x < 200; x += 20)
        mouse(QEvent::MouseMove, QPoint(x, bottom), Qt::LeftButton);
    EXPECT_FALSE(scrollArmed()) << "the sweep set the list scrolling";
    EXPECT_EQ(bar()->value(), 0);
    mouse(QEvent::MouseButtonRelease, QPoint(200, bottom), Qt::NoButton);
    EXPECT_EQ(bar()->value(), 0);
}

TEST_F(DatesScrollTest, AnEntryDraggedToAnEdgeScrollsThatWayUntilItLeavesTheEdge) {
    QMimeData mime;
    mime.setData(QStringLiteral("app.corvanta.kelm.entry"), QByteArrayLiteral("R0"));
    const auto send = [&](QEvent &event) { QCoreApplication::sendEvent(viewport(), &event); };
    QDragEnterEvent enter(QPoint(40, 200), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    send(enter);
    ASSERT_TRUE(enter.isAccepted());

    const struct {
        const char *name;
        QPoint at;
        int direction; // of the scrolling that follows
    } cases[] = {
        {"near the bottom edge", QPoint(40, viewport()->height() - 3), 1},
        {"in the middle", QPoint(40, viewport()->height() / 2), 0},
        {"near the top edge", QPoint(40, 3), -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = bar()->value();
        QDragMoveEvent move(c.at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        send(move);
        if (c.direction > 0) {
            EXPECT_TRUE(test::spinUntil([&] { return bar()->value() >= before + 100; }));
        } else if (c.direction < 0) {
            EXPECT_TRUE(test::spinUntil([&] { return bar()->value() <= before - 40; }));
        } else {
            EXPECT_FALSE(scrollArmed()) << "away from the edges the list holds still";
            EXPECT_EQ(bar()->value(), before) << "away from the edges the list holds still";
        }
    }

    // Leaving the list ends the scrolling.
    QDragLeaveEvent leave;
    send(leave);
    const int left = bar()->value();
    EXPECT_FALSE(scrollArmed()) << "leaving the list did not end the scrolling";
    EXPECT_EQ(bar()->value(), left);
}

} // namespace
} // namespace kelm
