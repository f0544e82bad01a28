/*
 * Prepares a loaded list of builds for repeated filtering and grouping. The constructor does the
 * costly text folding once and fills two lists that run parallel to the builds. visible() tests
 * those lists and returns positions, which grouped() then sorts under their versions. Positions
 * are valid only for the catalog that produced them.
 */
#include "model/release_catalog.h"

#include "model/text_parts.h"
#include "model/work_search.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace kelm {

ReleaseCatalog::ReleaseCatalog(QList<ReleaseBuild> builds)
    : m_builds(std::move(builds)) {
    m_folded.reserve(m_builds.size());
    m_taskCollections.reserve(m_builds.size());
    QSet<QString> names;
    // Each pass appends exactly one entry to m_folded and one to m_taskCollections. visible()
    // reads all three lists with the same index, so no build may be skipped here.
    for (const ReleaseBuild &build : std::as_const(m_builds)) {
        m_folded.append(foldedText(build));
        QStringList collections;
        collections.reserve(build.tasks.size());
        for (const ReleaseTaskLink &task : build.tasks) {
            collections.append(task.collectionName);
            names.insert(task.collectionName);
        }
        m_taskCollections.append(std::move(collections));
    }
    m_collections = QStringList(names.begin(), names.end());
    // The set removes duplicates but has no dependable order, so the choices are sorted
    // afterwards.
    std::sort(m_collections.begin(), m_collections.end());
}

// The searchable text folded piece by piece: most pieces are plain ASCII, whose folding is a quick
// lower-casing, and only the others pay for decomposition. The same as folding the whole text, since
// folding works character by character and the joining spaces fold to themselves.
QString ReleaseCatalog::foldedText(const ReleaseBuild &build) {
    QString text;
    const QChar space(QLatin1Char(' '));
    // The pieces, their order and the spaces between them must mirror searchableText(), or the two
    // would no longer describe the same text.
    text += withNote(foldForSearch(build.version), foldForSearch(build.buildNumber));
    text += space + foldForSearch(build.title) + space + foldForSearch(build.internalNotes) + space +
            foldForSearch(build.sourceRevision);
    for (const ReleaseTaskLink &task : build.tasks)
        text += space + foldForSearch(task.title) + space + foldForSearch(task.summary);
    return text;
}

QString ReleaseCatalog::searchableText(const ReleaseBuild &build) {
    QString text;
    // Only an estimate to save reallocations: 64 characters are allowed per task, so three tasks
    // add 192. Longer text still fits, as the string grows.
    text.reserve(build.version.size() + build.buildNumber.size() + build.title.size() +
                 build.internalNotes.size() + build.sourceRevision.size() + 16 + build.tasks.size() * 64);
    const QChar space(QLatin1Char(' '));
    text += withNote(build.version, build.buildNumber);
    text += space + build.title + space + build.internalNotes + space + build.sourceRevision;
    for (const ReleaseTaskLink &task : build.tasks)
        text += space + task.title + space + task.summary;
    return text;
}

QList<qsizetype> ReleaseCatalog::visible(const QString &search, const QString &collection) const {
    const WorkSearch words(search);
    QList<qsizetype> result;
    result.reserve(m_builds.size());
    for (qsizetype i = 0; i < m_builds.size(); ++i) {
        // The collection name must match exactly, case included, unlike the search words. An empty
        // name turns this filter off.
        if (!collection.isEmpty() && !m_taskCollections.at(i).contains(collection))
            continue;
        // A search without words keeps every build that passed the collection filter.
        if (!words.isEmpty() && !words.matchesFolded({m_folded.at(i)}))
            continue;
        result.append(i);
    }
    return result;
}

QList<ReleaseVersionGroup> ReleaseCatalog::grouped(const QList<qsizetype> &visible) const {
    QList<ReleaseVersionGroup> groups;
    // Maps a version to its index in groups. An index stays right when appending moves the groups
    // in memory, where a pointer would not.
    QHash<QString, qsizetype> places;
    for (const qsizetype index : visible) {
        const QString &version = m_builds.at(index).version;
        auto found = places.constFind(version);
        if (found == places.constEnd()) {
            // The size before the append is the index the new group is about to take, so these two
            // statements must keep their order.
            found = places.insert(version, groups.size());
            groups.append(ReleaseVersionGroup{version, {}});
        }
        groups[*found].builds.append(index);
    }
    return groups;
}

} // namespace kelm
