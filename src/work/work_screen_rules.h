// The Work screen's texts that follow its state: the empty state, the status menu's label and the title.
#pragma once

#include <QString>

namespace kelm {

struct WorkEmptyStateContent {
    QString symbol;
    QString title;
    QString message;
    QString action; // "Clear filters" or "Agent connections…"

    bool operator==(const WorkEmptyStateContent &) const = default;
};

// A search is given when the text as typed is not empty: spaces count.
WorkEmptyStateContent workEmptyState(const QString &search, bool needsAttention, bool showCompleted,
                                     bool showCancelled);

// "All work", "Open + completed", "Open + cancelled" or "Open work".
QString workStatusLabel(bool showCompleted, bool showCancelled);

} // namespace kelm
