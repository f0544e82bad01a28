// A filter of ours on the application object stays under the leak checker while a key from the display is
// delivered, the window in which the checker passes over what the toolkit's accessibility bridge keeps.
#include "platform/application_filters.h"
#include "platform/sanitizers.h"
#include "platform/sees_every_object.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QTest>
#include <QWidget>

#include <cstdint>

#if KELM_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>

namespace {

// Kept only as a scrambled number, so the checker finds nothing that points at the block.
std::uintptr_t hiddenBlock = 0;
constexpr std::uintptr_t scramble = 0x5a5a5a5a5a5a5a5aULL;

class LeakOnKey : public QObject {
public:
    using QObject::QObject;

    KELM_SEES_EVERY_OBJECT bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::KeyPress && event->spontaneous() && !hiddenBlock)
            hiddenBlock = reinterpret_cast<std::uintptr_t>(new char[96]) ^ scramble;
        return false;
    }
};

TEST(ApplicationFilters, WhatAFilterOfOursLeaksWhileADisplayKeyIsDeliveredIsFoundByTheLeakChecker) {
    auto *filter = new LeakOnKey;
    kelm::addApplicationFilter(filter);
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(&window, Qt::Key_A);
    ASSERT_NE(hiddenBlock, 0u) << "the filter never saw the key";
    const int found = __lsan_do_recoverable_leak_check();
    delete[] reinterpret_cast<char *>(hiddenBlock ^ scramble);
    hiddenBlock = 0;
    delete filter;
    EXPECT_EQ(found, 1)
        << "the leak checker passed over a block a filter of ours leaked during a display key's "
           "delivery: application filters must run checked";
}

} // namespace
#endif
