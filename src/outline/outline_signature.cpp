#include "outline/outline_signature.h"

#include <QHashFunctions>

#include <array>
#include <cstring>

namespace kelm {

namespace {

// The fields laid end to end in one buffer, each text after its length so the boundaries between fields
// count, then hashed twice with independent seeds. Sizing the buffer first and copying each field once
// costs far less than a hash or an append per field.
class Digest {
public:
    void count(QStringView text) { m_size += sizeof(qint64) + text.size() * sizeof(char16_t); }
    void count(const std::optional<QString> &text) {
        m_size += sizeof(qint64) + (text ? text->size() * sizeof(char16_t) : 0);
    }
    void count(qint64) { m_size += sizeof(qint64); }
    void count(double) { m_size += sizeof(double); }

    void start() {
        m_bytes = QByteArray(qsizetype(m_size), Qt::Uninitialized);
        m_cursor = m_bytes.data();
    }
    void add(QStringView text) {
        add(qint64(text.size()));
        copy(text.data(), text.size() * sizeof(char16_t));
    }
    void add(const std::optional<QString> &text) {
        if (!text) {
            add(qint64(-1));
            return;
        }
        add(QStringView(*text));
    }
    void add(qint64 number) { copy(&number, sizeof number); }
    void add(double number) {
        if (number == 0)
            number = 0; // -0 and 0 place an entry alike
        copy(&number, sizeof number);
    }

    QByteArray bytes() const {
        const std::array<size_t, 2> states{
            qHashBits(m_bytes.constData(), size_t(m_bytes.size()), 0x9e3779b9u),
            qHashBits(m_bytes.constData(), size_t(m_bytes.size()), 0x85ebca6bu)};
        return QByteArray(reinterpret_cast<const char *>(states.data()), qsizetype(sizeof states));
    }

private:
    void copy(const void *data, size_t size) {
        if (size == 0)
            return; // an empty text may have no data at all
        std::memcpy(m_cursor, data, size);
        m_cursor += size;
    }

    size_t m_size = 0;
    QByteArray m_bytes;
    char *m_cursor = nullptr;
};

// Feeds every field to `digest`; run once to size the buffer and once to fill it.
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
                [&](const auto &field) { digest.count(field); });
    digest.start();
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
