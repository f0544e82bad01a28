#pragma once

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace kelm::test {

// Runs the event loop until the task finishes and returns its value, or throws
// what it threw. QCoro::waitFor alone never returns when the task throws.
template <typename T> T await(QCoro::Task<T> &&task) {
    std::optional<T> value;
    std::exception_ptr error;
    QCoro::waitFor(
        [](QCoro::Task<T> inner, std::optional<T> &value, std::exception_ptr &error) -> QCoro::Task<> {
            try {
                value.emplace(co_await std::move(inner));
            } catch (...) {
                error = std::current_exception();
            }
        }(std::move(task), value, error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}
inline void await(QCoro::Task<void> &&task) {
    std::exception_ptr error;
    QCoro::waitFor([](QCoro::Task<void> inner, std::exception_ptr &error) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
            error = std::current_exception();
        }
    }(std::move(task), error));
    if (error)
        std::rethrow_exception(error);
}

// Spins the event loop until `done` holds or the time runs out; returns `done()`.
[[nodiscard]] bool spinUntil(const std::function<bool()> &done,
                             std::chrono::milliseconds limit = std::chrono::seconds(10));

// Spins the event loop until `done` holds or the time runs out, and says nothing of which came first: for a
// wait that only lets events run before a check that does not rest on it (a sweep that reports what never
// settled, an output read for what it holds so far). A wait whose end a test relies on is spinUntil's.
void spinUntilOrTimeout(const std::function<bool()> &done,
                        std::chrono::milliseconds limit = std::chrono::seconds(10));

// Spins the event loop for the given time.
void spinFor(std::chrono::milliseconds duration);

// Spins the event loop until what was posted to it before the call has been delivered; false when that
// takes longer than `limit`. For a check that a step did not do something: a step that hands work to the
// event loop (a queued call, a zero timer) has done it by then.
[[nodiscard]] bool spinPastPosted(std::chrono::milliseconds limit = std::chrono::seconds(10));

// Spins the event loop until `idle` holds, and still holds once what was posted meanwhile has run: work
// that was asked for and has not yet started is done too. False when that takes longer than `limit`.
[[nodiscard]] bool spinUntilQuiet(const std::function<bool()> &idle,
                                  std::chrono::milliseconds limit = std::chrono::seconds(10));

QString sourcePath(const QString &relative);    // path inside the repository
QString localCorePath(const QString &relative); // path inside localcore/

// A file of the application's sources: its path inside the repository ("src/ui/x.cpp") and its text.
struct SourceText {
    QString path;
    QString text;
};
// The .cpp files of src/ (and the .h files when `headers`), for the checks that hold the sources against a
// table of running widgets. Rules that read the sources alone are the source lint's (scripts/lint/).
QList<SourceText> applicationSources(bool headers = false);

} // namespace kelm::test

namespace kelm::test {
// The bundle that `npm test` lays out from this build folder.
QString testBundlePath();
} // namespace kelm::test
