// Small Team replies read by hand: the workspace check, and replies whose content is not used but which
// must still be JSON.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace kelm {

struct WorkspaceDisplay {
    std::optional<QString> workspaceBlocker;
    std::optional<QString> workspaceBranch;
};

// Throws CoreError with the parser's message unless the reply's top level is an object or an array.
QJsonObject requireJsonObject(const QByteArray &reply);
// Throws as above, and when a present field is not a string.
WorkspaceDisplay parseWorkspaceDisplay(const QByteArray &reply);

} // namespace kelm
