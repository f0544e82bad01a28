#include "platform/detached_task.h"

#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <exception>

namespace kelm {

namespace {

void reportAndStop(const char *what, const char *failure) {
#ifdef NDEBUG
    reportDetachFailure(what, failure);
#else
    qFatal("kelm: %s stopped by an exception: %s", what, failure);
#endif
}

std::atomic<DetachFailureHandler> failureHandler{&reportAndStop};

QCoro::Task<void> runDetached(QCoro::Task<void> task, const char *what) {
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        failureHandler.load()(what, error.what());
    } catch (...) {
        failureHandler.load()(what, "an exception of unknown type");
    }
}

} // namespace

void reportDetachFailure(const char *what, const char *failure) {
    std::fprintf(stderr, "kelm: %s stopped by an exception: %s\n", what, failure);
    std::fflush(stderr);
}

DetachFailureHandler setDetachFailureHandler(DetachFailureHandler handler) {
    return failureHandler.exchange(handler ? handler : &reportAndStop);
}

void detach(QCoro::Task<void> task, const char *what) {
    runDetached(std::move(task), what); // its frame goes when the work ends
}

} // namespace kelm
