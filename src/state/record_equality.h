// Field-by-field equality of the records whose changes the narrow change signals report. The records
// have no equality of their own; a field added to one of them must be added here too, or changes to it go
// unannounced.
#pragma once

#include "model/project.h"

#include <QList>

namespace kelm {

bool sameEntry(const Entry &a, const Entry &b);
bool sameCollection(const Collection &a, const Collection &b);
bool sameProject(const Project &a, const Project &b);
bool sameProjectGroup(const ProjectGroup &a, const ProjectGroup &b);

// Equal lengths and equal records in the same order.
template <class T, class Same> bool sameList(const QList<T> &a, const QList<T> &b, Same same) {
    if (a.isSharedWith(b))
        return true;
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!same(a.at(i), b.at(i)))
            return false;
    }
    return true;
}

} // namespace kelm
