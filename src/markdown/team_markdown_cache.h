// Parsed Markdown kept by source text, bounded both by the number of entries and by their total cost
// (the sources' UTF-8 length), so that one very long text weighs as much as many short ones. The least
// recently used entries go first. A long text is not kept at all: it is parsed off the main thread, where a
// miss costs no frame, and its parse weighs many times its source (a reply of a megabyte, streamed in, would
// otherwise leave the parses of its last few deltas, tens of megabytes each, behind long after it closed).
// Safe to use from any thread.
#pragma once

#include "markdown/team_markdown_block.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <list>
#include <optional>

namespace kelm {

class TeamMarkdownCache {
public:
    static constexpr qsizetype DefaultCountLimit = 200;
    static constexpr qint64 DefaultCostLimit = 4'000'000;
    static constexpr qint64 DefaultEntryCostLimit = 256 * 1024;

    explicit TeamMarkdownCache(qsizetype countLimit = DefaultCountLimit, qint64 costLimit = DefaultCostLimit,
                               qint64 entryCostLimit = DefaultEntryCostLimit);

    std::optional<QList<TeamMarkdownBlock>> find(const QString &source);
    // An entry dearer than the entry cost limit (or the whole cost limit) is not kept at all.
    void insert(const QString &source, QList<TeamMarkdownBlock> blocks, qint64 cost);
    void clear();

    qsizetype count() const;
    qint64 totalCost() const;
    qsizetype countLimit() const { return m_countLimit; }
    qint64 costLimit() const { return m_costLimit; }
    qint64 entryCostLimit() const { return m_entryCostLimit; }

private:
    struct Entry {
        QString source;
        QList<TeamMarkdownBlock> blocks;
        qint64 cost = 0;
    };
    using Order = std::list<Entry>; // most recently used first

    void evictLocked();

    const qsizetype m_countLimit;
    const qint64 m_costLimit;
    const qint64 m_entryCostLimit;
    mutable QMutex m_mutex;
    Order m_order;
    QHash<QString, Order::iterator> m_index;
    qint64 m_totalCost = 0;
};

} // namespace kelm
