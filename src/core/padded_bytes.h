#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <simdjson.h>

#include <string_view>

namespace kelm {

// Bytes followed by at least `padding` readable bytes of their own allocation, so that simdjson, which
// reads a little past the end, parses them where they lie. The room is Qt's own count of the free space
// after the data: QByteArray::capacity() also counts free space left at the front by a removal there.
// Read-only: the storage may be shared with QByteArrays handed out by bytes(), none of which can write
// to it without detaching first.
class PaddedBytes {
public:
    static constexpr qsizetype padding = qsizetype(simdjson::SIMDJSON_PADDING);

    PaddedBytes(); // empty, and padded all the same
    // Keeps `bytes` when their allocation has the room after them, else copies them once into storage
    // that has it.
    PaddedBytes(QByteArray bytes); // NOLINT(google-explicit-constructor): any array will do
    static PaddedBytes copy(QByteArrayView bytes);

    const char *data() const { return m_bytes.constData(); }
    qsizetype size() const { return m_bytes.size(); }
    bool isEmpty() const { return m_bytes.isEmpty(); }
    QByteArrayView view() const { return m_bytes; }
    std::string_view text() const { return {m_bytes.constData(), size_t(m_bytes.size())}; }
    // The same bytes as an array that shares this storage: no copy.
    const QByteArray &bytes() const { return m_bytes; }

    // Whether the same storage holds these bytes (not merely equal ones).
    bool isSameAs(const PaddedBytes &other) const { return data() == other.data() && size() == other.size(); }
    // Whether `bytes` are followed by `padding` bytes of their own allocation. (Qt 6.4 has no const
    // data_ptr(); reading it neither detaches nor writes.)
    static bool hasRoom(const QByteArray &bytes) {
        return const_cast<QByteArray &>(bytes).data_ptr().freeSpaceAtEnd() >= padding;
    }

    friend bool operator==(const PaddedBytes &a, const PaddedBytes &b) { return a.m_bytes == b.m_bytes; }

private:
    struct Adopt {};
    PaddedBytes(QByteArray storage, Adopt)
        : m_bytes(std::move(storage)) {}

    QByteArray m_bytes;
};

} // namespace kelm
