#pragma once

#include <QString>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace kelm::test {

// Runs the event loop until the task finishes and returns its value.
template <typename T> T await(QCoro::Task<T> &&task) {
    return QCoro::waitFor(std::move(task));
}
inline void await(QCoro::Task<void> &&task) {
    QCoro::waitFor(std::move(task));
}

// Spins the event loop until `done` holds or the time runs out; returns `done()`.
bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Spins the event loop for the given time.
void spinFor(std::chrono::milliseconds duration);

QString sourcePath(const QString &relative);    // path inside the repository
QString localCorePath(const QString &relative); // path inside localcore/

} // namespace kelm::test

namespace kelm::test {
// The bundle that `npm test` lays out from this build folder.
QString testBundlePath();
} // namespace kelm::test
