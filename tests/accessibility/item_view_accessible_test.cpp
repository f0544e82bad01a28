// The rules every widget of a kind gets: a list's current row is focused only while the list has the
// keyboard (not while another control or another window has it), a focus event from a list without the
// keyboard is a stray one, an unnamed list takes its label's name, the control shown in a row is the
// row's child, splitter handles have a role and a plain window reads as a window.
#include "test_support.h"
#include "ui/accessibility/item_view_accessible.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QStringListModel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kelm {
namespace {

using namespace test;
using namespace std::chrono_literals;

// A window with a field, a labelled list of two rows whose first is current, and a button in the
// second row. The test program puts the application's rules in before its first test, as the application
// does before its first window.
struct ListWindow {
    QWidget window;
    QLineEdit *field = new QLineEdit(&window);
    QLabel *label = new QLabel(QStringLiteral("&Builds:"), &window);
    QListView *list = new QListView(&window);
    QStringListModel model{{QStringLiteral("One"), QStringLiteral("Two")}};
    QPushButton *rowButton = nullptr;

    ListWindow() {
        field->setAccessibleName(QStringLiteral("Search"));
        label->setBuddy(list);
        list->setModel(&model);
        rowButton = new QPushButton(QStringLiteral("Assign"));
        list->setIndexWidget(model.index(1), rowButton);
        auto *layout = new QHBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(label);
        layout->addWidget(list);
        list->setCurrentIndex(model.index(0));
        window.resize(400, 200);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QAccessibleInterface *view() const { return QAccessible::queryAccessibleInterface(list); }
    QAccessibleInterface *row(int index) const { return view()->tableInterface()->cellAt(index, 0); }
};

TEST(ItemViewAccessibleTest, TheCurrentRowIsFocusedOnlyWhileTheListHasTheKeyboard) {
    ListWindow shown;
    ASSERT_TRUE(shown.row(0));
    shown.field->setFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown.row(0)->state().focused) << "the current row of a list the keyboard is not in";
    EXPECT_EQ(shown.view()->focusChild(), nullptr);

    shown.list->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.row(0)->state().focused);
    EXPECT_EQ(shown.view()->focusChild(), shown.row(0));
    EXPECT_EQ(shown.view()->indexOfChild(shown.row(0)), shown.view()->indexOfChild(shown.view()->child(0)));

    // Another window takes the keyboard: nothing of this one is focused.
    QDialog sheet(&shown.window);
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &sheet; }, 5s));
    EXPECT_FALSE(shown.row(0)->state().focused) << "the list's row while a sheet has the keyboard";
}

TEST(ItemViewAccessibleTest, AFocusEventOfAListWithoutTheKeyboardIsStray) {
    ListWindow shown;
    shown.field->setFocus();
    QCoreApplication::processEvents();
    // What the toolkit sends when the current row changes, whether or not the list has the keyboard.
    QAccessibleEvent moved(shown.list, QAccessible::Focus);
    moved.setChild(1);
    EXPECT_TRUE(ui::isStrayFocusEvent(&moved));
    QAccessibleEvent field(shown.field, QAccessible::Focus);
    EXPECT_FALSE(ui::isStrayFocusEvent(&field)) << "only item views' events are held back";

    shown.list->setFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ui::isStrayFocusEvent(&moved)) << "the list has the keyboard: its row's focus goes out";
    QAccessibleEvent changed(shown.list, QAccessible::NameChanged);
    shown.field->setFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ui::isStrayFocusEvent(&changed));
}

TEST(ItemViewAccessibleTest, AListIsNamedByItsLabelAndHoldsTheControlsOfItsRows) {
    ListWindow shown;
    EXPECT_EQ(shown.view()->text(QAccessible::Name), "Builds");
    shown.list->setAccessibleName(QStringLiteral("Recent builds"));
    EXPECT_EQ(shown.view()->text(QAccessible::Name), "Recent builds") << "a name of its own comes first";

    QAccessibleInterface *row = shown.row(1);
    ASSERT_TRUE(row);
    ASSERT_EQ(row->childCount(), 1) << "the button shown in the row is in the tree";
    EXPECT_EQ(row->child(0)->object(), shown.rowButton);
    EXPECT_EQ(row->indexOfChild(row->child(0)), 0);
    EXPECT_EQ(shown.row(0)->childCount(), 0);
}

TEST(ItemViewAccessibleTest, SplitterHandlesAndPlainWindowsHaveRoles) {
    QWidget window;
    window.setWindowTitle(QStringLiteral("Open Source Licenses"));
    auto *split = new QSplitter(&window);
    split->addWidget(new QLabel(QStringLiteral("Left")));
    split->addWidget(new QLabel(QStringLiteral("Right")));
    auto *layout = new QHBoxLayout(&window);
    layout->addWidget(split);
    window.show();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&window)->role(), QAccessible::Window);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&window)->text(QAccessible::Name),
              "Open Source Licenses");
    ASSERT_TRUE(split->handle(1));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(split->handle(1))->role(), QAccessible::Separator);
    // A widget inside a window is no window.
    EXPECT_NE(QAccessible::queryAccessibleInterface(split->widget(0))->role(), QAccessible::Window);
}

} // namespace
} // namespace kelm
