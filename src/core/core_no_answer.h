#pragma once

#include "core/core_error.h"
#include "platform/later_turn.h"

#include <QByteArray>
#include <QFuture>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <memory>

namespace kelm {

// The core gave no answer in time. It may still do what was asked and answer later: the same call made
// again is sent as a repeat of this one, which the core answers with what it did rather than doing it twice.
class CoreNoAnswer : public CoreError {
public:
    // Shared with the client, which settles `answer` when the core's reply comes after all.
    struct Late {
        std::atomic<bool> awaited{false};
        QFuture<QByteArray> answer;
    };

    CoreNoAnswer(QString message, std::shared_ptr<Late> late)
        : CoreError(std::move(message))
        , m_late(std::move(late)) {}

    // The reply the core gives after all, taken in a later turn of the caller's thread. Fails when none
    // comes: the core refused the request or ended, or the same call was made again (its own reply tells).
    // Whoever waits for it takes that reply as the request's end, so the same call made after it is new.
    QCoro::Task<QByteArray> lateAnswer() const {
        m_late->awaited = true;
        return inALaterTurn(m_late->answer);
    }

private:
    std::shared_ptr<Late> m_late;
};

} // namespace kelm
