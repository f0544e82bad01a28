// The usage charts with nothing to chart: a period without days, days without tokens, a count of
// completed tasks whose days are missing. Each shows without the charts refusing a range, which they
// report only as a warning on standard error.
#include "../releases/release_fixture.h"
#include "screen_settled.h"

#include "dashboards/usage_dashboard_view.h"
#include "test_support.h"

#include <QChartView>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace kelm {
namespace {

using namespace test;

// The warnings Qt Charts gives while a test runs, and everything else passed on as before.
class ChartWarnings {
public:
    // Qt takes a plain function as its message handler, so the state lives in statics shared by
    // every instance. Only one instance may exist at a time: a second would clear the first one's
    // list and save handle itself as the previous handler, which would then call itself without
    // end.
    ChartWarnings() {
        std::lock_guard lock(mutex());
        caught().clear();
        previous() = qInstallMessageHandler(&ChartWarnings::handle);
    }
    // Runs on a failed ASSERT too, so a test that stops early still gives the old handler back.
    ~ChartWarnings() { qInstallMessageHandler(previous()); }
    ChartWarnings(const ChartWarnings &) = delete;
    ChartWarnings &operator=(const ChartWarnings &) = delete;

    // Returns a copy made under the lock, because handle may append from whichever thread logs.
    QStringList taken() const {
        std::lock_guard lock(mutex());
        return caught();
    }

private:
    // Sorts messages by their text alone. A match is recorded and goes no further; the lock is
    // held only for the append, and the forwarding below runs without it.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (message.contains(QLatin1String("invalid range")) || message.contains(QLatin1String("NaN"))) {
            std::lock_guard lock(mutex());
            caught().append(message);
            return;
        }
        if (previous())
            previous()(type, context, message);
    }
    static std::mutex &mutex() {
        static std::mutex m;
        return m;
    }
    static QStringList &caught() {
        static QStringList list;
        return list;
    }
    static QtMessageHandler &previous() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
};

// The total is derived from the other two, so tokens(3, 10, 5) reports 15.
QJsonObject tokens(qint64 observations, qint64 input, qint64 output) {
    return {{"observations", observations},  {"inputTokens", input},   {"outputTokens", output},
            {"totalTokens", input + output}, {"cachedInputTokens", 0}, {"reasoningOutputTokens", 0}};
}

// The period stays at 7 days whatever daily holds, which is what lets a case claim a week and list
// no days.
QByteArray reply(const QJsonObject &summary, const QJsonArray &daily) {
    return bytes({{"days", 7},
                  {"timezone", "UTC"},
                  {"since", "2025-06-01"},
                  {"until", "2025-06-07T10:00:00Z"},
                  {"coverage", "Cover."},
                  {"completionBasis", "Basis."},
                  {"undatedCompletions", 0},
                  {"summary", summary},
                  {"daily", daily},
                  {"projects", QJsonArray{}}});
}

// Each day has one observation and no tokens, so the days are present but every bar is zero. The
// day number is padded to two digits: i = 0 gives "2025-06-01".
QJsonArray quietDays(qint64 count) {
    QJsonArray daily;
    for (qint64 i = 0; i < count; ++i)
        daily.append(QJsonObject{{"date", QStringLiteral("2025-06-%1").arg(i + 1, 2, 10, QLatin1Char('0'))},
                                 {"root", tokens(1, 0, 0)},
                                 {"child", tokens(0, 0, 0)},
                                 {"completed", 0}});
    return daily;
}

TEST(UsageCharts, NothingToChartGivesEveryAxisAValidRange) {
    struct Case {
        const char *shape;
        QByteArray bytes;
    };
    const QJsonObject observedNothing{
        {"root", tokens(3, 0, 0)}, {"child", tokens(0, 0, 0)}, {"completed", 0}};
    // The third case has 15 tokens and 2 completions in its summary but no day to plot them on.
    const Case cases[] = {
        {"no usage at all",
         reply({{"root", tokens(0, 0, 0)}, {"child", tokens(0, 0, 0)}, {"completed", 0}}, QJsonArray{})},
        {"observations without tokens on any day", reply(observedNothing, quietDays(7))},
        {"observations and completions but no days",
         reply({{"root", tokens(3, 10, 5)}, {"child", tokens(0, 0, 0)}, {"completed", 2}}, QJsonArray{})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shape);
        // Created before the view and destroyed after it, so warnings from building, painting and
        // closing the charts are all caught.
        ChartWarnings warnings;
        ReverseCore core;
        core.holdCalls = false;
        const QByteArray bytes = c.bytes;
        core.answer = [bytes](const QString &, const QJsonObject &) { return bytes; };
        {
            // The inner scope destroys the view before the warnings are read below.
            UsageDashboardView view(core);
            view.resize(900, 1400);
            view.show();
            // Waiting for the dashboard as well as the end of loading makes a failed load stop
            // here instead of passing with no charts.
            ASSERT_TRUE(spinUntil([&] { return !view.loading() && view.dashboard(); }));
            ASSERT_TRUE(settleLayout(view)) << "the charts' layout kept changing";
            // Rendering into a pixmap makes the charts paint, and whatever they warn of while
            // painting is recorded.
            view.grab();
            for (const QChartView *chart : view.findChildren<QChartView *>()) {
                for (const QAbstractAxis *shown : chart->chart()->axes(Qt::Vertical)) {
                    const auto *axis = qobject_cast<const QValueAxis *>(shown);
                    ASSERT_TRUE(axis);
                    // The finite checks refuse NaN and infinity; the comparison refuses an axis
                    // with no extent, such as 0 to 0.
                    EXPECT_TRUE(std::isfinite(axis->min()) && std::isfinite(axis->max()) &&
                                axis->max() > axis->min())
                        << chart->objectName().toStdString() << "'s counts run from " << axis->min() << " to "
                        << axis->max();
                }
            }
        }
        EXPECT_TRUE(warnings.taken().isEmpty()) << "Usage & delivery, " << c.shape << ", warned:\n"
                                                << warnings.taken().join('\n').toStdString();
    }
}

} // namespace
} // namespace kelm
