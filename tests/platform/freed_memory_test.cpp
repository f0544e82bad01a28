// Giving freed memory back locks each heap in turn and hands back pages the next frames fault in again:
// a return waits until a person's input pauses, so it never lands between two keys.
#include "platform/freed_memory.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace kelm;
using namespace kelm::test;

namespace {

// Longer than a return's delay and the pause it waits for together, so an ungated return would fall inside.
constexpr int inputs = (returnDelayMilliseconds + returnAfterInputMilliseconds) / 100 + 10;

struct InputCase {
    const char *name;
    std::function<void(QWidget &, int)> give;
};

TEST(FreedMemory, AReturnWaitsUntilInputPauses) {
    const InputCase cases[] = {
        {"keys", [](QWidget &field, int) { QTest::keyClick(&field, Qt::Key_A); }},
        {"pointer moves",
         [](QWidget &field, int n) {
             const QPointF at(5 + n % 20, 5);
             QMouseEvent move(QEvent::MouseMove, at, field.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                              Qt::NoModifier);
             QCoreApplication::sendEvent(&field, &move);
         }},
    };
    QLineEdit field;
    field.resize(200, 30);
    field.show();
    for (const InputCase &input : cases) {
        SCOPED_TRACE(input.name);
        ASSERT_TRUE(spinUntil([] { return !freedMemoryReturnPending(); })) << "an earlier return never ended";
        const quint64 before = freedMemoryReturns();
        returnFreedMemorySoon();
        int given = 0;
        QTimer person;
        person.setInterval(100);
        QObject::connect(&person, &QTimer::timeout, [&] { input.give(field, given++); });
        person.start();
        ASSERT_TRUE(spinUntil([&] { return given >= inputs || freedMemoryReturns() > before; },
                              std::chrono::seconds(30)))
            << "the input was never all given";
        EXPECT_EQ(freedMemoryReturns(), before) << "memory was given back while input kept arriving";
        person.stop();
        EXPECT_TRUE(spinUntil([&] { return freedMemoryReturns() > before; }))
            << "the memory was not given back once the input paused";
    }
}

} // namespace
