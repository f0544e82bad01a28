#pragma once

#include <QByteArrayView>

#include <cstring>
#include <memory>
#include <string_view>

namespace kelm {

// Splits a byte stream into newline-ended lines. Bytes are copied once into
// one growing buffer; every line is handed out as a view into it, so a
// multi-megabyte line costs one copy and one scan. Bytes after the last
// newline wait for the next chunk.
class LineFramer {
public:
    // Readable bytes that follow every line handed out (simdjson reads ahead).
    static constexpr qsizetype padding = 64;

    // Appends `chunk` and calls `onLine(std::string_view)` for every line it
    // completes, in order, without the newline. A view is valid only during
    // its call.
    template <typename OnLine> void push(QByteArrayView chunk, OnLine &&onLine) {
        if (chunk.isEmpty())
            return;
        std::memcpy(reserve(chunk.size()), chunk.data(), size_t(chunk.size()));
        commit(chunk.size(), onLine);
    }

    // For reading straight from a device: room for `size` more bytes, then
    // `commit` the number of bytes actually written there.
    char *reserve(qsizetype size);
    template <typename OnLine> void commit(qsizetype size, OnLine &&onLine);

    // Bytes still waiting for their newline.
    QByteArrayView pending() const { return QByteArrayView(m_data.get(), m_size); }

private:
    void dropFront(qsizetype count);

    std::unique_ptr<char[]> m_data;
    qsizetype m_capacity = 0;
    qsizetype m_size = 0;
    qsizetype m_scanned = 0; // bytes before this hold no newline
};

template <typename OnLine> void LineFramer::commit(qsizetype size, OnLine &&onLine) {
    m_size += size;
    std::memset(m_data.get() + m_size, 0, padding);
    const char *data = m_data.get();
    qsizetype start = 0;
    qsizetype from = m_scanned;
    while (from < m_size) {
        const void *found = std::memchr(data + from, '\n', size_t(m_size - from));
        if (!found)
            break;
        const qsizetype end = static_cast<const char *>(found) - data;
        onLine(std::string_view(data + start, size_t(end - start)));
        start = from = end + 1;
    }
    dropFront(start);
}

} // namespace kelm
