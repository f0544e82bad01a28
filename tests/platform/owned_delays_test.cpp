// Delays that end with their owner, so a frame never stays suspended on a timer that cannot fire.
#include "platform/detached_task.h"
#include "platform/owned_delays.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <QObject>

#include <memory>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

class Owner : public QObject {
public:
    OwnedDelays delays{this};
};

QCoro::Task<void> waitNoting(Owner &owner, std::chrono::milliseconds delay, QStringList &heard) {
    const bool elapsed = co_await owner.delays.wait(delay);
    heard.append(elapsed ? QStringLiteral("elapsed") : QStringLiteral("owner gone"));
}

TEST(OwnedDelaysTest, AWaitEndsWhenItsDelayRunsOutOrAtOnceWhenItsOwnerGoes) {
    QStringList heard;
    auto owner = std::make_unique<Owner>();
    detach(waitNoting(*owner, 10ms, heard), "a short wait");
    detach(waitNoting(*owner, 1h, heard), "a wait its owner does not see end");
    EXPECT_TRUE(heard.isEmpty()) << "a wait ended before its delay";
    ASSERT_TRUE(spinUntil([&] { return !heard.isEmpty(); }));
    EXPECT_EQ(heard, QStringList{"elapsed"});

    owner.reset();
    // Resumed while the owner goes, without the event loop: the frame ends and nothing of it is left.
    EXPECT_EQ(heard, (QStringList{"elapsed", "owner gone"}));
    ASSERT_TRUE(spinPastPosted()) << "what the owner's end handed on never ran";
    EXPECT_EQ(heard.size(), 2) << "a cancelled wait's timer still fired";
}

} // namespace
