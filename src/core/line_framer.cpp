#include "core/line_framer.h"

#include <algorithm>

namespace kelm {

char *LineFramer::reserve(qsizetype size) {
    const qsizetype needed = m_size + size + padding;
    if (needed > m_capacity) {
        // Doubling keeps a long line's many chunks at amortised one copy each.
        const qsizetype capacity = std::max<qsizetype>({needed, m_capacity * 2, 4096});
        auto data = std::make_unique_for_overwrite<char[]>(size_t(capacity));
        if (m_size > 0)
            std::memcpy(data.get(), m_data.get(), size_t(m_size));
        m_data = std::move(data);
        m_capacity = capacity;
    }
    return m_data.get() + m_size;
}

void LineFramer::dropFront(qsizetype count) {
    if (count > 0) {
        m_size -= count;
        if (m_size > 0)
            std::memmove(m_data.get(), m_data.get() + count, size_t(m_size));
        std::memset(m_data.get() + m_size, 0, padding);
    }
    m_scanned = m_size;
}

} // namespace kelm
