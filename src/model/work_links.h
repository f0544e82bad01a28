// Which texts the application opens as links.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace kelm {

// A web address (http or https, any letter case) with a non-empty host and no user name or password;
// with `session`, "codex" and "kelm" addresses as well. The text is parsed strictly and as it stands
// (white space around it makes it no link); the parsed address is returned unchanged.
std::optional<QUrl> outputURL(const QString &text, bool session);

} // namespace kelm
