#include "core/line_framer.h"

#include "core/huge_pages.h"

#include <algorithm>

namespace kelm {

namespace {

QByteArray allocate(qsizetype size) {
    QByteArray buffer;
    buffer.reserve(size); // exactly this much; resize() alone would add room for growth
    buffer.resize(size);
    return buffer;
}

} // namespace

char *LineFramer::reserve(qsizetype size) {
    const qsizetype needed = m_size + size + padding;
    if (needed > m_buffer.size()) {
        // Doubling keeps a long line's many chunks at amortised one copy each.
        const qsizetype capacity = std::max<qsizetype>({needed, m_buffer.size() * 2, 4096});
        if (m_buffer.isNull()) {
            m_buffer = allocate(capacity);
        } else if (capacity < hugePageWorthy) {
            m_buffer.reserve(capacity);
            m_buffer.resize(capacity);
        } else {
            // A large buffer moves to memory advised before anything touches it: realloc copies a
            // buffer that is not a mapping of its own, faulting in the copy's pages one by one.
            QByteArray grown = allocate(capacity);
            adviseHugePages(grown.constData(), grown.size());
            std::memcpy(grown.data(), m_buffer.constData(), size_t(m_size));
            m_buffer = std::move(grown);
        }
    }
    return m_buffer.data() + m_size;
}

PaddedBytes LineFramer::Line::take(std::string_view part) {
    const qsizetype size = qsizetype(part.size());
    if (m_tookBuffer || size < takeAt || size * 2 < m_framer.m_buffer.size())
        return PaddedBytes::copy(QByteArrayView(part.data(), size));
    const qsizetype from = part.data() - m_framer.m_buffer.constData();
    Q_ASSERT(from >= m_start && from + size <= m_end);
    m_tookBuffer = true;
    return m_framer.takeBuffer(from, from + size, m_end + 1);
}

PaddedBytes LineFramer::takeBuffer(qsizetype from, qsizetype to, qsizetype restFrom) {
    QByteArray taken = std::exchange(m_buffer, {});
    const qsizetype rest = m_size - restFrom;
    m_buffer = allocate(std::max<qsizetype>(rest + padding, 4096));
    if (rest > 0)
        std::memcpy(m_buffer.data(), taken.constData() + restFrom, size_t(rest));
    m_size = rest;
    m_scanned = 0;
    // Cut to the part: shortening keeps the allocation, and removing from the front of an array that
    // is not shared moves where it starts rather than its bytes. The room after the part remains.
    taken.truncate(to);
    taken.remove(0, from);
    return PaddedBytes(std::move(taken));
}

void LineFramer::dropFront(qsizetype count) {
    if (count > 0) {
        m_size -= count;
        if (m_size > 0)
            std::memmove(m_buffer.data(), m_buffer.constData() + count, size_t(m_size));
        std::memset(m_buffer.data() + m_size, 0, padding);
    }
    m_scanned = m_size;
}

} // namespace kelm
