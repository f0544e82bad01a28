#include "core/padded_bytes.h"

namespace kelm {

PaddedBytes::PaddedBytes()
    : PaddedBytes(copy({})) {}

PaddedBytes::PaddedBytes(QByteArray bytes) {
    if (hasRoom(bytes))
        m_bytes = std::move(bytes);
    else
        *this = copy(bytes);
}

PaddedBytes PaddedBytes::copy(QByteArrayView bytes) {
    QByteArray storage;
    storage.reserve(bytes.size() + padding);
    storage.append(bytes);
    // Written as zeros, so that no parser reads bytes that were never written; shortening an array
    // that is not shared keeps its allocation.
    storage.append(padding, '\0');
    storage.truncate(bytes.size());
    Q_ASSERT(hasRoom(storage));
    return PaddedBytes(std::move(storage), Adopt{});
}

} // namespace kelm
