#include "shell/quit_clock.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

using namespace std::chrono_literals;

TEST(QuitClock, NamesEveryPhaseOfASlowQuitAndNothingOfAFastOneOrNone) {
    QuitClock clock;
    EXPECT_EQ(clock.report(0ms), QString()) << "no quit was approved";
    clock.start();
    clock.mark("closing the windows");
    clock.start(); // a second approval keeps the first time
    clock.mark("detached work");
    const QString slow = clock.report(0ms);
    EXPECT_TRUE(slow.startsWith(QStringLiteral("quitting took "))) << slow.toStdString();
    EXPECT_TRUE(slow.contains(QStringLiteral(" s closing the windows"))) << slow.toStdString();
    EXPECT_TRUE(slow.contains(QStringLiteral(" s detached work"))) << slow.toStdString();
    EXPECT_EQ(clock.report(1h), QString()) << "a quit quicker than the bound is not told";
}

} // namespace
} // namespace kelm
