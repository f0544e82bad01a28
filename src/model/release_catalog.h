// The loaded builds of the releases screen with what filtering them needs, worked out once per load:
// each build's searchable text already folded and its tasks' collection names.
#pragma once

#include "model/release_build.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kelm {

// One version heading and the builds under it, as places in the catalog's builds.
struct ReleaseVersionGroup {
    QString version;
    QList<qsizetype> builds;
};

class ReleaseCatalog {
public:
    ReleaseCatalog() = default;
    explicit ReleaseCatalog(QList<ReleaseBuild> builds);

    const QList<ReleaseBuild> &builds() const { return m_builds; }
    bool isEmpty() const { return m_builds.isEmpty(); }
    // Distinct collection names of every task of every build, by plain string order.
    const QStringList &collectionChoices() const { return m_collections; }

    // The places of the builds that have a task of `collection` (when not empty) and whose searchable
    // text holds every word of `search`, letter case and accents aside; in load order.
    QList<qsizetype> visible(const QString &search, const QString &collection) const;
    // `visible` grouped by version, groups in the order their first build comes.
    QList<ReleaseVersionGroup> grouped(const QList<qsizetype> &visible) const;

    // Version and build number, title, internal notes, source revision, then each task's title and
    // summary, joined with spaces. Links, channel, status, date and collections are not searched.
    static QString searchableText(const ReleaseBuild &build);
    // searchableText() in the search's folded form.
    static QString foldedText(const ReleaseBuild &build);

private:
    QList<ReleaseBuild> m_builds;
    QStringList m_folded;
    QList<QStringList> m_taskCollections;
    QStringList m_collections;
};

} // namespace kelm
