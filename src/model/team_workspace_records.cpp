/*
 * Copies the workspace and Git set-up replies from JSON into plain records, one key at a time, so
 * each key has to match the reply's spelling exactly.
 */
#include "model/team_workspace_records.h"

namespace kelm {

void decode(const JsonValue &value, TeamWorkspaceDetails &out) {
    const JsonObject object(value);
    object.read("path", out.path);
    object.read("sourcePath", out.sourcePath);
    object.read("branch", out.branch);
    object.read("removed", out.removed);
    object.read("sizeComplete", out.sizeComplete);
    object.read("removable", out.removable);
    object.read("estimatedBytes", out.estimatedBytes);
    object.read("canMarkRemoved", out.canMarkRemoved);
    // These three are whole numbers in the record, while blockers is a list of strings.
    object.read("tracked", out.tracked);
    object.read("untracked", out.untracked);
    object.read("ignored", out.ignored);
    object.read("blockers", out.blockers);
}

void decode(const JsonValue &value, GitSetupState &out) {
    const JsonObject object(value);
    object.read("status", out.status);
    object.read("path", out.path);
    object.read("detail", out.detail);
}

} // namespace kelm
