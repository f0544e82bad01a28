// Decoding a core reply into a record off the main thread.
#pragma once

#include "core/core_calling.h"
#include "model/json_decoder.h"
#include "platform/background_pool.h"
#include "platform/freed_memory.h"
#include "platform/later_turn.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace kelm {

namespace detail {
template <class T> struct Decoded {
    std::optional<T> value;
    std::exception_ptr error;
};

// Takes the array as it is: wrapping it in padded storage, a copy when it has no room, is the worker's
// job too.
template <class T> Decoded<T> decodeOffThread(const QByteArray &bytes) {
    Decoded<T> result;
    try {
        result.value.emplace(decodeRecord<T>(bytes));
    } catch (...) {
        result.error = std::current_exception();
    }
    return result;
}
} // namespace detail

// A reply this large leaves tens of megabytes of parse behind on its worker: the memory returned after it
// must wait for it, or the parse stays resident (a closed conversation's reload, say).
inline constexpr qsizetype heldDecodeBytes = qsizetype(1) << 20;

// Decodes the JSON bytes of a reply's result as T on a worker thread and gives the record to the caller;
// throws the decoder's error (a DecodeError, which is a CoreError) on the caller's thread.
template <class T> QCoro::Task<T> decodeCoreResponse(QByteArray bytes) {
    // The future is made in a statement of its own: GCC 12 destroys temporaries of a co_await
    // expression twice when they own resources.
    std::optional<FreedMemoryHold> hold;
    if (bytes.size() >= heldDecodeBytes)
        hold.emplace();
    QFuture<detail::Decoded<T>> future =
        QtConcurrent::run(&backgroundPool(), [bytes = std::move(bytes), hold = std::move(hold)] {
            return detail::decodeOffThread<T>(bytes);
        });
    QCoro::Task<detail::Decoded<T>> decoding = inALaterTurn(std::move(future));
    detail::Decoded<T> decoded = co_await std::move(decoding);
    if (decoded.error)
        std::rethrow_exception(decoded.error);
    co_return std::move(*decoded.value);
}

// Calls a core method and decodes its result as T off the main thread; throws what either step throws.
// The caller keeps `client` alive until the task ends.
template <class T>
QCoro::Task<T> callAndDecode(CoreCalling &client, const char *method, QJsonObject params = {}) {
    QCoro::Task<QByteArray> call = client.call(QString::fromUtf8(method), std::move(params));
    const QByteArray bytes = co_await std::move(call);
    QCoro::Task<T> decoding = decodeCoreResponse<T>(bytes);
    T record = co_await std::move(decoding);
    co_return record;
}

} // namespace kelm
