#include "outline/outline_signature.h"

#include <QHashFunctions>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace kelm {

namespace {

// The fields laid end to end, each text after its length so the boundaries between fields count, and
// hashed with two independent seeds a block at a time. A block stays in the cache where a buffer of all
// 20,000 entries' fields (megabytes) would be written and read back from memory twice; a copy into it
// costs far less than a hash per field.
class Digest {
public:
    Digest()
        : m_block(new char[blockSize]) {}

    [[gnu::always_inline]] void add(QStringView text) {
        add(qint64(text.size()));
        copy(text.data(), size_t(text.size()) * sizeof(char16_t));
    }
    void add(const std::optional<QString> &text) {
        if (!text) {
            add(qint64(-1));
            return;
        }
        add(QStringView(*text));
    }
    [[gnu::always_inline]] void add(qint64 number) { copy(&number, sizeof number); }
    void add(double number) {
        if (number == 0)
            number = 0; // -0 and 0 place an entry alike
        copy(&number, sizeof number);
    }

    QByteArray bytes() {
        flush();
        return QByteArray(reinterpret_cast<const char *>(m_states.data()), qsizetype(sizeof m_states));
    }

private:
    static constexpr size_t blockSize = 32 * 1024;

    // Inlined: it runs for every field of every entry, and nearly every field fits the block.
    [[gnu::always_inline]] void copy(const void *data, size_t size) {
        if (size <= blockSize - m_used) {
            if (size > 0) // an empty text may have no data at all
                std::memcpy(m_block.get() + m_used, data, size);
            m_used += size;
            return;
        }
        copyAcross(static_cast<const char *>(data), size);
    }
    [[gnu::noinline]] void copyAcross(const char *from, size_t size) {
        while (size > 0) {
            if (m_used == blockSize)
                flush();
            const size_t part = std::min(size, blockSize - m_used);
            std::memcpy(m_block.get() + m_used, from, part);
            m_used += part;
            from += part;
            size -= part;
        }
    }
    void flush() {
        if (m_used == 0)
            return;
        for (size_t &state : m_states)
            state = qHashBits(m_block.get(), m_used, state);
        m_used = 0;
    }

    std::unique_ptr<char[]> m_block;
    size_t m_used = 0;
    std::array<size_t, 2> m_states{0x9e3779b9u, 0x85ebca6bu};
};

// Feeds every field to `visit`.
template <class Visit>
void visitFields(const QList<const Entry *> &paneEntries, const QString &expansionKey,
                 const QList<TaskRun> &runs, bool showScheduled, Visit &&visit) {
    visit(qint64(paneEntries.size()));
    for (const Entry *entry : paneEntries) {
        visit(QStringView(entry->id));
        visit(entry->revision);
        visit(entry->parentId);
        visit(entry->position);
        visit(QStringView(entry->placement));
        visit(QStringView(entry->title));
    }
    visit(QStringView(expansionKey));
    visit(qint64(runs.size()));
    for (const TaskRun &run : runs) {
        visit(QStringView(run.entryId));
        visit(run.revision);
        visit(QStringView(run.status));
    }
    visit(qint64(showScheduled ? 1 : 0));
}

} // namespace

QByteArray outlineSignature(const QList<const Entry *> &paneEntries, const QString &expansionKey,
                            const QList<TaskRun> &runs, bool showScheduled) {
    Digest digest;
    visitFields(paneEntries, expansionKey, runs, showScheduled,
                [&](const auto &field) { digest.add(field); });
    return digest.bytes();
}

QByteArray outlineSignature(const QList<Entry> &paneEntries, const QString &expansionKey,
                            const QList<TaskRun> &runs, bool showScheduled) {
    QList<const Entry *> pointers;
    pointers.reserve(paneEntries.size());
    for (const Entry &entry : paneEntries)
        pointers.append(&entry);
    return outlineSignature(pointers, expansionKey, runs, showScheduled);
}

} // namespace kelm
