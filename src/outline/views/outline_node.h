// One row of a native outline: the entry as last built into the tree, and where the row stands.
#pragma once

#include "model/project.h"

#include <QList>

namespace kelm {

struct OutlineNode {
    Entry entry;
    bool context = false;          // placed in the other pane: shown read-only for orientation
    OutlineNode *parent = nullptr; // none at the top level
    QList<OutlineNode *> children; // in display order
    int row = 0;                   // index among the parent's children (or the top-level rows)

    // Bookkeeping of the tree update, which marks what it has seen instead of looking ids up again.
    quint64 seen = 0;   // the update that last found the node's entry in the tree
    quint64 placed = 0; // the sibling pass that last gave it `slot`
    qsizetype slot = 0; // its place among the wanted children of that pass
};

} // namespace kelm
