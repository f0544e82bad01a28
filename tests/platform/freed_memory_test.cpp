// Giving freed memory back locks each heap in turn and hands back pages the next frames fault in again:
// a return waits until a person's input pauses, so it never lands between two keys.
#include "platform/freed_memory.h"

#include "platform/background_pool.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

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

// Rows a closed conversation let go of are freed on a worker, which may end after the return asked at the
// close has run: what it frees then would stay resident. The return waits for every hold and follows the
// last one.
TEST(FreedMemory, AReturnWaitsForTheLastHoldAndFollowsIt) {
    ASSERT_TRUE(spinUntil([] { return !freedMemoryReturnPending(); })) << "an earlier return never ended";
    const quint64 before = freedMemoryReturns();
    std::optional<FreedMemoryHold> first(std::in_place);
    std::optional<FreedMemoryHold> copy(*first);
    returnFreedMemorySoon();
    ASSERT_TRUE(spinUntil([] { return !freedMemoryReturnAsked(); }, std::chrono::seconds(30)))
        << "the return asked for neither ran nor stood down";
    EXPECT_EQ(freedMemoryReturns(), before) << "memory was given back while work that frees it was held";
    first.reset();
    EXPECT_FALSE(freedMemoryReturnAsked()) << "a return was asked for while a copy still held";
    copy.reset();
    EXPECT_TRUE(spinUntil([&] { return freedMemoryReturns() > before; }))
        << "no return followed the last hold";

    // Let go of on a worker: the return follows the freeing, wherever the hold goes.
    const quint64 afterHolds = freedMemoryReturns();
    QSemaphore started;
    QSemaphore go;
    // Freeing it takes until the test says so.
    std::shared_ptr<int> slowToFree(new int(0), [&](int *freed) {
        started.release();
        go.acquire();
        delete freed;
    });
    const auto finish = qScopeGuard([&] {
        go.release();
        workPool(WorkPool::TextLayout).waitForDone();
    });
    letGoOn(WorkPool::TextLayout, std::move(slowToFree));
    ASSERT_TRUE(started.tryAcquire(1, 10'000)) << "the worker never began to free it";
    returnFreedMemorySoon();
    ASSERT_TRUE(spinUntil([] { return !freedMemoryReturnAsked(); }, std::chrono::seconds(30)))
        << "the return asked for neither ran nor stood down";
    EXPECT_EQ(freedMemoryReturns(), afterHolds) << "memory was given back before the worker freed it";
    go.release();
    EXPECT_TRUE(spinUntil([&] { return freedMemoryReturns() > afterHolds; }))
        << "no return followed the worker's freeing";
}

bool poolsIdle() {
    return std::all_of(std::begin(allWorkPools), std::end(allWorkPools),
                       [](WorkPool which) { return workPool(which).activeThreadCount() == 0; });
}

// A pool thread keeps what it freed at the top of its own heap, which malloc_trim never reaches (a long
// reply's layouts left tens of megabytes on each after its conversation closed): a return has the
// returning thread and every idle thread of the pools give their own back. A busy thread is left to a
// later return rather than waited for.
TEST(FreedMemory, AReturnReachesEveryIdlePoolThreadsHeap) {
    int poolThreads = 0;
    for (WorkPool which : allWorkPools)
        poolThreads += workPool(which).maxThreadCount();
    struct Case {
        const char *name;
        bool oneBusy;
    };
    for (const Case &each : {Case{"all idle", false}, Case{"one text layout thread busy", true}}) {
        SCOPED_TRACE(each.name);
        ASSERT_TRUE(spinUntil([] { return !freedMemoryReturnPending() && poolsIdle(); }))
            << "the pools never went idle";
        QSemaphore busy;
        QSemaphore release;
        if (each.oneBusy) {
            workPool(WorkPool::TextLayout).start([&] {
                busy.release();
                release.acquire();
            });
            ASSERT_TRUE(busy.tryAcquire(1, 10'000)) << "the busy job never started";
        }
        const int before = threadHeapTopsReturned();
        returnFreedMemory();
        const int reached = threadHeapTopsReturned() - before;
        release.release();
        EXPECT_EQ(reached, 1 + poolThreads - (each.oneBusy ? 1 : 0))
            << "not every idle pool thread gave its heap's top back";
    }
    EXPECT_TRUE(spinUntil(poolsIdle)) << "a job of the return kept a pool thread";
}

} // namespace
