// The reorderable row: which drags it takes, the half a drop lands on, the whole-row mark of an entry drag,
// and clicks that select without dragging.
#include "platform/pasteboard_types.h"
#include "ui/lists/native_order_row.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelm;

namespace {

// What the row's drop callback was told. The count matters as much as the half, because a refused
// drop has to leave it at 0.
struct Dropped {
    int count = 0;
    bool after = false;
};

// The drop callback keeps a reference to `dropped`, so each test declares it before the row and it
// outlives the row. At 26 pixels high the row's middle is at 13: y 20 is in the lower half and y 4
// in the upper.
std::unique_ptr<NativeOrderRow> makeRow(Dropped &dropped) {
    auto row = std::make_unique<NativeOrderRow>();
    row->setTitle("Website");
    row->setSource("p1", projectPasteboardType);
    row->resize(200, 26);
    row->setAccepts([](const QMimeData *mime) {
        return mime->hasFormat(projectPasteboardType) || mime->hasFormat(entryPasteboardType);
    });
    row->setDrop([&dropped](const QMimeData *, bool after) {
        ++dropped.count;
        dropped.after = after;
        return true;
    });
    return row;
}

// The payload is arbitrary, since the callback set in makeRow looks at the formats and not at the
// data.
std::unique_ptr<QMimeData> carrying(QLatin1String type) {
    auto mime = std::make_unique<QMimeData>();
    mime->setData(type, "x");
    return mime;
}

TEST(NativeOrderRowTest, MarksTheHalfOrTheWholeRowAndDropsWithIt) {
    Dropped dropped;
    auto row = makeRow(dropped);
    EXPECT_EQ(row->toolTip(), "Drag to reorder projects.");

    const auto project = carrying(projectPasteboardType);
    QDragEnterEvent lower(QPoint(10, 20), Qt::MoveAction, project.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(row.get(), &lower);
    EXPECT_TRUE(lower.isAccepted());
    EXPECT_EQ(row->dropAfter(), true);
    EXPECT_FALSE(row->entryTarget());
    QDragMoveEvent upper(QPoint(10, 4), Qt::MoveAction, project.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(row.get(), &upper);
    EXPECT_EQ(row->dropAfter(), false);

    // An entry is put into a project, not ordered beside it, so the same height that marked the
    // lower half now marks the row as a whole.
    const auto entry = carrying(entryPasteboardType);
    QDragMoveEvent over(QPoint(10, 20), Qt::MoveAction, entry.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(row.get(), &over);
    EXPECT_TRUE(row->entryTarget()) << "an entry lights the whole row";

    // The last half marked was the upper one, and an entry was over the row since. So `after` can
    // be true only if the drop works out the half from its own position.
    QDropEvent drop(QPointF(10, 20), Qt::MoveAction, project.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(row.get(), &drop);
    EXPECT_EQ(dropped.count, 1);
    EXPECT_TRUE(dropped.after);
    EXPECT_FALSE(row->dropAfter().has_value()) << "a drop clears the mark";
    EXPECT_FALSE(row->entryTarget());
}

TEST(NativeOrderRowTest, RefusesCopyOnlyAndForeignDrags) {
    Dropped dropped;
    auto row = makeRow(dropped);
    const auto project = carrying(projectPasteboardType);
    const auto collection = carrying(collectionPasteboardType);
    // The project has a type the row takes but offers only a copy, whereas reordering is a move.
    // The collection offers a move, but the accept callback does not know its type.
    const struct {
        const QMimeData *mime;
        Qt::DropActions actions;
    } cases[] = {{project.get(), Qt::CopyAction}, {collection.get(), Qt::MoveAction}};
    for (const auto &c : cases) {
        QDragEnterEvent enter(QPoint(10, 20), c.actions, c.mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(row.get(), &enter);
        EXPECT_FALSE(enter.isAccepted());
        EXPECT_FALSE(row->dropAfter().has_value());
        // The drop is sent by hand even though the enter was refused, so the row has to check the
        // drop itself and cannot rely on the earlier answer.
        QDropEvent drop(QPointF(10, 20), c.actions, c.mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(row.get(), &drop);
    }
    EXPECT_EQ(dropped.count, 0);
}

TEST(NativeOrderRowTest, ClicksSelectWithoutDragging) {
    Dropped dropped;
    auto row = makeRow(dropped);
    int selected = 0;
    row->setSelect([&] { ++selected; });
    row->show();
    QTest::mousePress(row.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // From (10, 10) to (12, 12) is about 2.8 pixels, so the press still ends as a click and
    // selects.
    QTest::mouseMove(row.get(), QPoint(12, 12)); // under 4 pixels in a straight line
    QTest::mouseRelease(row.get(), Qt::LeftButton, Qt::NoModifier, QPoint(12, 12));
    EXPECT_EQ(selected, 1);
    QTest::mouseClick(row.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
    EXPECT_EQ(selected, 2) << "Ctrl+click selects";
    // Turning dragging off must leave selection as it was.
    row->setDraggable(false);
    QTest::mouseClick(row.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(selected, 3);
}

} // namespace
