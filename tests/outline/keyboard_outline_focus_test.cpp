#include "outline/views/keyboard_outline.h"

#include "paint_counter.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace kelm::test::keyboard_outline_focus {

namespace {

// An outline of many rows beside a field, in one window, so the focus can move between them.
struct FocusFixture {
    QWidget window;
    QLineEdit *field = new QLineEdit(&window);
    KeyboardOutline *outline = new KeyboardOutline(&window);
    QStandardItemModel model;
    PaintCounter bar, rows;

    FocusFixture() {
        for (int row = 0; row < 500; ++row) {
            auto *item = new QStandardItem(QStringLiteral("Entry %1").arg(row));
            item->setEditable(row != 1);
            model.appendRow(item);
        }
        outline->setModel(&model);
        outline->setFrameShape(QFrame::NoFrame);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(outline);
        window.resize(400, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        field->setFocus();
        QCoreApplication::processEvents();
        outline->verticalScrollBar()->installEventFilter(&bar);
        outline->viewport()->installEventFilter(&rows);
    }

    void focus(QWidget *widget, Qt::FocusReason reason = Qt::OtherFocusReason) {
        bar.paints = rows.paints = 0;
        widget->setFocus(reason);
        QCoreApplication::processEvents();
    }
};

} // namespace

// With a current row, moving the focus in and out repaints the rows, which show it, and not the scroll bar.
TEST(KeyboardOutlineFocus, RepaintsRowsOnlyWhenFocusMoves) {
    FocusFixture fixture;
    ASSERT_TRUE(fixture.outline->verticalScrollBar()->isVisible());
    fixture.outline->setCurrentIndex(fixture.model.index(1, 0));

    fixture.focus(fixture.outline);
    ASSERT_TRUE(fixture.outline->hasFocus());
    EXPECT_GT(fixture.rows.paints, 0);
    EXPECT_EQ(fixture.bar.paints, 0);
    EXPECT_FALSE(fixture.outline->testAttribute(Qt::WA_InputMethodEnabled)); // row 1 is not editable

    fixture.focus(fixture.field);
    EXPECT_GT(fixture.rows.paints, 0);
    EXPECT_EQ(fixture.bar.paints, 0);

    fixture.outline->setCurrentIndex(fixture.model.index(2, 0));
    fixture.focus(fixture.outline);
    EXPECT_TRUE(fixture.outline->testAttribute(Qt::WA_InputMethodEnabled));
}

// Without a current row the item view's own handling still runs: focus from the keyboard makes the first
// row current.
TEST(KeyboardOutlineFocus, KeyboardFocusWithoutCurrentRowPicksTheFirst) {
    FocusFixture fixture;
    ASSERT_FALSE(fixture.outline->currentIndex().isValid());
    fixture.focus(fixture.outline, Qt::TabFocusReason);
    EXPECT_EQ(fixture.outline->currentIndex(), fixture.model.index(0, 0));
}

} // namespace kelm::test::keyboard_outline_focus
