// The application's link to a conversation, "kelm://team/<member>/<conversation>", built from ids.
#pragma once

#include <QString>

#include <optional>

namespace kelm {

// The link as text, the form every opener takes; nothing when an id would change the link's shape (a
// slash, a space) or leave it empty.
std::optional<QString> conversationLink(const QString &memberID, const QString &conversationID);

} // namespace kelm
