#include "state/record_equality.h"

#include <cstring>
#include <tuple>

namespace kelm {

namespace {

// Text compared in place: a refresh compares tens of thousands of entries, almost all equal.
bool same(const QString &a, const QString &b) {
    const qsizetype size = a.size();
    if (size != b.size())
        return false;
    if (size == 0)
        return true;
    const QChar *left = a.constData();
    const QChar *right = b.constData();
    return left == right || std::memcmp(left, right, size_t(size) * sizeof(QChar)) == 0;
}

bool same(const std::optional<QString> &a, const std::optional<QString> &b) {
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

} // namespace

bool sameEntry(const Entry &a, const Entry &b) {
    if (&a == &b)
        return true;
    // Numbers first: they differ most often when anything does.
    return a.revision == b.revision && a.position == b.position && a.isTask == b.isTask &&
           a.milestone == b.milestone && same(a.id, b.id) && same(a.parentId, b.parentId) &&
           same(a.title, b.title) && same(a.placement, b.placement) && same(a.deletedAt, b.deletedAt) &&
           same(a.updatedAt, b.updatedAt) && same(a.notes, b.notes) && same(a.suggestion, b.suggestion) &&
           same(a.collectionId, b.collectionId) && same(a.targetDate, b.targetDate) &&
           same(a.origin, b.origin) && same(a.creatorId, b.creatorId) && same(a.createdAt, b.createdAt) &&
           same(a.trashBatch, b.trashBatch) && same(a.externalRef, b.externalRef);
}

namespace {

auto fields(const Collection &c) {
    return std::tie(c.id, c.projectId, c.name, c.position, c.dailyLimit, c.noDailyLimit, c.roadmapMode,
                    c.revision, c.deletedAt, c.trashBatch);
}

auto fields(const Project &p) {
    return std::tie(p.trackReleases, p.groupId, p.id, p.name, p.timezone, p.createdAt, p.revision);
}

auto fields(const ProjectGroup &g) {
    return std::tie(g.id, g.name, g.position, g.revision);
}

} // namespace

bool sameCollection(const Collection &a, const Collection &b) {
    return fields(a) == fields(b);
}

bool sameProject(const Project &a, const Project &b) {
    return fields(a) == fields(b);
}

bool sameProjectGroup(const ProjectGroup &a, const ProjectGroup &b) {
    return fields(a) == fields(b);
}

} // namespace kelm
