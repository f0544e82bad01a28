/*
 * Compares records by content. Entries go through a hand-ordered chain that stops at the first
 * difference, while the other records are tied into tuples and compared with the tuple's operator.
 * The tying functions are overloads of one name, so each public comparison gets the right one from
 * its record type.
 */
#include "state/record_equality.h"

#include "model/same_text.h"

#include <tuple>

namespace kelm {

bool sameEntry(const Entry &a, const Entry &b) {
    if (&a == &b)
        return true;
    // Numbers first: they differ most often when anything does.
    return a.revision == b.revision && a.position == b.position && a.isTask == b.isTask &&
           a.milestone == b.milestone && sameText(a.id, b.id) && sameText(a.parentId, b.parentId) &&
           sameText(a.title, b.title) && sameText(a.placement, b.placement) &&
           sameText(a.deletedAt, b.deletedAt) && sameText(a.updatedAt, b.updatedAt) &&
           sameText(a.notes, b.notes) && sameText(a.suggestion, b.suggestion) &&
           sameText(a.collectionId, b.collectionId) && sameText(a.targetDate, b.targetDate) &&
           sameText(a.origin, b.origin) && sameText(a.creatorId, b.creatorId) &&
           sameText(a.createdAt, b.createdAt) && sameText(a.trashBatch, b.trashBatch) &&
           sameText(a.externalRef, b.externalRef);
}

namespace {

// std::tie holds references and copies no field, so the tuple must not outlive its record; the
// comparisons below use it within one expression. A field left out here does not affect equality.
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
