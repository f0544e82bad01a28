#include "ui/lists/steady_scroll_bar.h"

#include "paint_counter.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <functional>

#include <gtest/gtest.h>

namespace kelm::test::steady_scroll_bar {

namespace {

// What the window shows (the backing store), against what the bar draws now.
QImage shown(QWidget &bar) {
    return bar.screen()->grabWindow(bar.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage drawnNow(QWidget &bar) {
    return bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// A range or value change repaints the bar only when the drawn bar changes, and what the window shows
// always matches a fresh drawing of the bar.
TEST(SteadyScrollBar, RepaintsOnlyWhatShows) {
    SteadyScrollBar bar(Qt::Vertical);
    bar.resize(16, 700);
    bar.setRange(0, 20000);
    bar.setPageStep(36);
    bar.show();
    QCoreApplication::processEvents();
    bar.repaint();
    PaintCounter counter;
    bar.installEventFilter(&counter);

    enum class Repaint { no, yes, either };
    struct Case {
        const char *change;
        std::function<void()> apply;
        Repaint repaint;
    };
    const Case cases[] = {
        {"a row more, at the top", [&] { bar.setRange(0, 20001); }, Repaint::no},
        {"the same page step again", [&] { bar.setPageStep(36); }, Repaint::no},
        {"a row fewer, at the top", [&] { bar.setRange(0, 20000); }, Repaint::no},
        {"off the top", [&] { bar.setValue(1); }, Repaint::yes}, // the line up control becomes usable
        {"a value within the same pixel", [&] { bar.setValue(2); }, Repaint::no},
        {"far down", [&] { bar.setValue(15000); }, Repaint::yes},
        {"a row more, far down", [&] { bar.setRange(0, 20001); }, Repaint::either},
        {"a much shorter range", [&] { bar.setRange(0, 40); }, Repaint::yes}, // the value clamps to the end
        {"a longer page", [&] { bar.setPageStep(72); }, Repaint::yes},        // the handle grows
        {"a row more past the end", [&] { bar.setRange(0, 41); }, Repaint::yes}, // no longer at the end
        {"back to the top", [&] { bar.setValue(0); }, Repaint::yes},
    };
    for (const Case &step : cases) {
        SCOPED_TRACE(step.change);
        counter.paints = 0;
        step.apply();
        QCoreApplication::processEvents();
        if (step.repaint != Repaint::either) {
            EXPECT_EQ(counter.paints > 0, step.repaint == Repaint::yes);
        }
        EXPECT_EQ(shown(bar), drawnNow(bar));
    }
}

} // namespace kelm::test::steady_scroll_bar
