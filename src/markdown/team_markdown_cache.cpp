/*
 * Keeps entries in a list ordered by use and a hash from source text to list position, both
 * guarded by one mutex along with the running cost. A lookup moves its entry to the front, an
 * insertion adds there, and eviction takes from the back. Adding or removing an entry must update
 * list, hash and total together, or the hash would hold dead iterators and the limits would drift.
 */
#include "markdown/team_markdown_cache.h"

#include <QMutexLocker>

namespace kelm {

TeamMarkdownCache::TeamMarkdownCache(qsizetype countLimit, qint64 costLimit, qint64 entryCostLimit)
    : m_countLimit(qMax<qsizetype>(countLimit, 0))
    , m_costLimit(qMax<qint64>(costLimit, 0))
    , m_entryCostLimit(qMax<qint64>(entryCostLimit, 0)) {}

std::optional<QList<TeamMarkdownBlock>> TeamMarkdownCache::find(const QString &source) {
    const QMutexLocker lock(&m_mutex);
    const auto found = m_index.constFind(source);
    if (found == m_index.constEnd())
        return std::nullopt;
    // Splicing relinks the node without moving it, so the iterator in m_index stays valid.
    m_order.splice(m_order.begin(), m_order, found.value());
    return found.value()->blocks;
}

void TeamMarkdownCache::insert(const QString &source, QList<TeamMarkdownBlock> blocks, qint64 cost) {
    cost = qMax<qint64>(cost, 0);
    const QMutexLocker lock(&m_mutex);
    if (const auto found = m_index.constFind(source); found != m_index.constEnd()) {
        m_totalCost -= found.value()->cost;
        m_order.erase(found.value());
        m_index.erase(found);
    }
    // Checked after the old entry is gone, so a refused text leaves nothing behind.
    if (cost > m_costLimit || cost > m_entryCostLimit || m_countLimit == 0)
        return;
    m_order.push_front(Entry{source, std::move(blocks), cost});
    m_index.insert(source, m_order.begin());
    m_totalCost += cost;
    evictLocked();
}

// The caller must already hold m_mutex, which is not recursive.
void TeamMarkdownCache::evictLocked() {
    while (!m_order.empty() && (qsizetype(m_order.size()) > m_countLimit || m_totalCost > m_costLimit)) {
        const Entry &last = m_order.back();
        m_totalCost -= last.cost;
        // `last` refers into the list, so its source is used before pop_back destroys it.
        m_index.remove(last.source);
        m_order.pop_back();
    }
}

void TeamMarkdownCache::clear() {
    const QMutexLocker lock(&m_mutex);
    m_index.clear();
    m_order.clear();
    m_totalCost = 0;
}

qsizetype TeamMarkdownCache::count() const {
    const QMutexLocker lock(&m_mutex);
    return qsizetype(m_order.size());
}

qint64 TeamMarkdownCache::totalCost() const {
    const QMutexLocker lock(&m_mutex);
    return m_totalCost;
}

} // namespace kelm
