// The entry a dictated note is for.
#pragma once

#include <QString>

namespace kelm {

struct TeamNoteTarget {
    QString entryID;
    QString projectID;
    QString collectionID;
    QString title;
    QString notes;
    qint64 revision = 0;

    bool operator==(const TeamNoteTarget &) const = default;
};

} // namespace kelm
