#include "platform/detached_task.h"

#include <QtGlobal>

#include <cstdio>
#include <exception>

namespace kelm {

namespace {

void report(const char *what, const char *failure) {
#ifdef NDEBUG
    std::fprintf(stderr, "kelm: %s stopped by an exception: %s\n", what, failure);
    std::fflush(stderr);
#else
    qFatal("kelm: %s stopped by an exception: %s", what, failure);
#endif
}

QCoro::Task<void> runDetached(QCoro::Task<void> task, const char *what) {
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        report(what, error.what());
    } catch (...) {
        report(what, "an exception of unknown type");
    }
}

} // namespace

void detach(QCoro::Task<void> task, const char *what) {
    runDetached(std::move(task), what); // its frame goes when the work ends
}

} // namespace kelm
