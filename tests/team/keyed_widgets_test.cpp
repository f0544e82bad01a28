// The row widgets kept by id: new lists make widgets only for new ids, keep the others alive and in the
// new order, and delete only the rows that left.
#include "test_support.h"

#include "ui/lists/keyed_widgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QVBoxLayout>

using namespace kelm;
using namespace kelm::test;

namespace {

// One change from `before` to `after`, both applied to the same KeyedWidgets, so the second list
// meets the rows the first one made.
struct KeyedWidgetsCase {
    const char *name;
    QStringList before;
    QStringList after;
    QStringList made; // ids built by the second list
    // What the second setIds() must return: true when rows come, go or change places, so OneLeft
    // expects true although it builds nothing. Unchanged is the case that expects false.
    bool moved;
};

class KeyedWidgetsTest : public ::testing::TestWithParam<KeyedWidgetsCase> {};

TEST_P(KeyedWidgetsTest, KeepsRowsByIdInTheNewOrder) {
    const KeyedWidgetsCase &c = GetParam();
    // Declared before `rows`, so the box and its layout are destroyed after it.
    QWidget box;
    auto *layout = new QVBoxLayout(&box);
    auto *header = new QLabel(QStringLiteral("header"), &box);
    layout->addWidget(header);
    layout->addStretch(1);
    // The header holds index 0 of the layout, so the rows start at 1 and must stay ahead of the
    // stretch.
    KeyedWidgets rows(*layout, 1);
    QStringList made;
    QStringList updated;
    // Both callbacks get an index into the list being set, not into the layout. The object name
    // given to a new row is how the later checks recognise it.
    const auto set = [&](const QStringList &ids) {
        return rows.setIds(
            ids,
            [&](qsizetype i) {
                made.append(ids.at(i));
                auto *field = new QLineEdit(ids.at(i), &box);
                field->setObjectName(ids.at(i));
                return field;
            },
            [&](QWidget *widget, qsizetype i) {
                // A kept row must come back with its own id's index: in Reversed, "a" is updated
                // with index 2, not 0.
                EXPECT_EQ(widget->objectName(), ids.at(i));
                updated.append(ids.at(i));
            });
    };
    set(c.before);
    // A QPointer turns null when its widget is deleted, so the end of the test can ask about
    // removed rows without touching freed memory.
    QMap<QString, QPointer<QWidget>> first;
    for (const QString &id : c.before)
        first.insert(id, rows.widget(id));
    // From here both records describe the second list alone.
    made.clear();
    updated.clear();

    EXPECT_EQ(set(c.after), c.moved);
    // No event loop runs in this test, so rows released with deleteLater() would still be alive at
    // the checks below unless their deletion is delivered here.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(made, c.made);
    QStringList order;
    for (int i = 0; i < layout->count(); ++i) {
        if (QWidget *widget = layout->itemAt(i)->widget())
            order.append(widget->objectName());
    }
    // The leading entry stands for the header, which was given no object name. Repeats keep their
    // first place, so {"a", "b", "a"} expects the header, "a", "b".
    QStringList expected{QString()};
    for (const QString &id : c.after)
        if (!expected.contains(id))
            expected.append(id);
    EXPECT_EQ(order, expected) << "the header first, then the rows once each, in the new order";
    EXPECT_EQ(layout->itemAt(layout->count() - 1)->spacerItem() != nullptr, true) << "the stretch stays last";
    EXPECT_EQ(rows.ids(), expected.mid(1));
    for (auto it = first.cbegin(); it != first.cend(); ++it) {
        if (c.after.contains(it.key())) {
            EXPECT_EQ(it.value().data(), rows.widget(it.key())) << it.key().toStdString() << " was replaced";
            EXPECT_TRUE(updated.contains(it.key())) << it.key().toStdString() << " was not updated";
        } else {
            EXPECT_TRUE(it.value().isNull()) << it.key().toStdString() << " left but is still alive";
        }
    }
}

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Lists, KeyedWidgetsTest,
    ::testing::Values(KeyedWidgetsCase{"Unchanged", {"a", "b", "c"}, {"a", "b", "c"}, {}, false},
                      KeyedWidgetsCase{"Reversed", {"a", "b", "c"}, {"c", "b", "a"}, {}, true},
                      KeyedWidgetsCase{"OneLeft", {"a", "b", "c"}, {"a", "c"}, {}, true},
                      KeyedWidgetsCase{"OneCameBetween", {"a", "c"}, {"a", "b", "c"}, {"b"}, true},
                      KeyedWidgetsCase{"AllReplaced", {"a", "b"}, {"x", "y"}, {"x", "y"}, true},
                      KeyedWidgetsCase{"RepeatedIdShownOnce", {"a"}, {"a", "b", "a"}, {"b"}, true},
                      KeyedWidgetsCase{"FromNothing", {}, {"a"}, {"a"}, true}),
    [](const ::testing::TestParamInfo<KeyedWidgetsCase> &info) { return std::string(info.param.name); });

TEST(KeyedWidgetsFocus, AKeptRowKeepsTheFocusThroughAMove) {
    QWidget box;
    auto *layout = new QVBoxLayout(&box);
    KeyedWidgets rows(*layout);
    const auto make = [&](const QStringList &ids) {
        // `ids` is copied because the returned callback outlives this call's parameter.
        return [&box, ids](qsizetype i) -> QWidget * { return new QLineEdit(ids.at(i), &box); };
    };
    const QStringList before{"a", "b"};
    rows.setIds(before, make(before), [](QWidget *, qsizetype) {});
    box.show();
    QWidget *typed = rows.widget(QStringLiteral("b"));
    typed->setFocus();
    // hasFocus() is true only in the active window, so the test activates the box and waits before
    // it changes the list.
    QApplication::setActiveWindow(&box);
    ASSERT_TRUE(spinUntil([&] { return typed->hasFocus(); }));
    // "a" leaves and the new "c" goes in ahead of "b", so the layout changes around the focused
    // row.
    const QStringList after{"c", "b"};
    rows.setIds(after, make(after), [](QWidget *, qsizetype) {});
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(rows.widget(QStringLiteral("b")), typed);
    EXPECT_TRUE(typed->hasFocus());
    EXPECT_TRUE(typed->isVisible());
}

} // namespace
