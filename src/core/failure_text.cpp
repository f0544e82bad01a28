/*
 * Lets a caller await a task and receive its failure as a value, not an exception.
 */
#include "core/failure_text.h"

namespace kelm {

QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        co_return failureText(error);
    }
    co_return std::nullopt;
}

} // namespace kelm
