// A conversation's working folder as the workspace sheets address and inspect it, and the state of a
// member's folder as Git set-up sees it.
#pragma once

#include "model/json_decoder.h"

#include <QList>
#include <QString>

#include <optional>

namespace kelm {

struct TeamWorkspaceTarget {
    QString memberID;
    QString conversationID;

    QString id() const { return memberID + QLatin1Char(':') + conversationID; }
};

// The reply of "team.workspace.inspect".
struct TeamWorkspaceDetails {
    QString path;
    QString sourcePath;
    std::optional<QString> branch;
    bool removed = false;
    bool sizeComplete = false;
    bool removable = false;
    std::optional<qint64> estimatedBytes;
    std::optional<bool> canMarkRemoved;
    qint64 tracked = 0;
    qint64 untracked = 0;
    qint64 ignored = 0;
    QList<QString> blockers;
};

// The reply of "team.worktrees.inspect" and "team.worktrees.initialize".
struct GitSetupState {
    QString status; // "missing" (no repository yet), "ready", or another word the detail explains
    QString path;
    QString detail;
};

void decode(const JsonValue &value, TeamWorkspaceDetails &out);
void decode(const JsonValue &value, GitSetupState &out);

} // namespace kelm
