#pragma once

#include "core/padded_bytes.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstring>
#include <string_view>
#include <type_traits>

namespace kelm {

// Splits a byte stream into newline-ended lines. Bytes are copied once into one growing buffer; every
// line is handed out as a view into it, so a multi-megabyte line costs one copy and one scan, and a
// part of it that is kept (a reply's result) can take the buffer along instead of being copied again.
// Bytes after the last newline wait for the next chunk.
class LineFramer {
public:
    // Readable bytes that follow every line handed out (simdjson reads ahead).
    static constexpr qsizetype padding = 64;
    // A part of a line this long takes the buffer along rather than be copied, when it fills at least
    // half of the buffer: the buffer is not kept alive for a small part of it.
    static constexpr qsizetype takeAt = 64 * 1024;

    // A complete line, without its newline, valid during its call.
    class Line {
    public:
        std::string_view text() const {
            return {m_framer.m_buffer.constData() + m_start, size_t(m_end - m_start)};
        }
        // `part` of text() as bytes of their own, with simdjson's padding. After this the line's text
        // is not to be read again: the framer may have handed its buffer over.
        PaddedBytes take(std::string_view part);

    private:
        friend class LineFramer;
        Line(LineFramer &framer, qsizetype start, qsizetype end)
            : m_framer(framer)
            , m_start(start)
            , m_end(end) {}

        LineFramer &m_framer;
        qsizetype m_start;
        qsizetype m_end;
        bool m_tookBuffer = false;
    };

    // Appends `chunk` and calls `onLine` for every line it completes, in order, with a Line& or, for
    // callers that only read, the line's std::string_view.
    template <typename OnLine> void push(QByteArrayView chunk, OnLine &&onLine) {
        if (chunk.isEmpty())
            return;
        std::memcpy(reserve(chunk.size()), chunk.data(), size_t(chunk.size()));
        commit(chunk.size(), onLine);
    }

    // For reading straight from a device: room for `size` more bytes, then `commit` the number of bytes
    // actually written there.
    char *reserve(qsizetype size);
    template <typename OnLine> void commit(qsizetype size, OnLine &&onLine);

    // Bytes still waiting for their newline.
    QByteArrayView pending() const { return QByteArrayView(m_buffer.constData(), m_size); }

private:
    PaddedBytes takeBuffer(qsizetype from, qsizetype to, qsizetype restFrom);
    void dropFront(qsizetype count);

    // The whole allocation is the array's size: m_size bytes of data, then at least `padding` more.
    QByteArray m_buffer;
    qsizetype m_size = 0;
    qsizetype m_scanned = 0; // bytes before this hold no newline
};

template <typename OnLine> void LineFramer::commit(qsizetype size, OnLine &&onLine) {
    m_size += size;
    std::memset(m_buffer.data() + m_size, 0, padding);
    qsizetype start = 0;
    qsizetype from = m_scanned;
    while (from < m_size) {
        const char *data = m_buffer.constData();
        const void *found = std::memchr(data + from, '\n', size_t(m_size - from));
        if (!found)
            break;
        Line line(*this, start, static_cast<const char *>(found) - data);
        if constexpr (std::is_invocable_v<OnLine &, Line &>)
            onLine(line);
        else
            onLine(line.text());
        // A line that took the buffer along left the bytes after it at the front of a new one.
        start = from = line.m_tookBuffer ? 0 : line.m_end + 1;
    }
    dropFront(start);
}

} // namespace kelm
