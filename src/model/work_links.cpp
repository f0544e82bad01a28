/*
 * Turns a text into a link by one strict parse followed by a chain of checks, where the first that
 * fails answers with no link.
 */
#include "model/work_links.h"

namespace kelm {

std::optional<QUrl> outputURL(const QString &text, bool session) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    const bool application = scheme == QLatin1String("codex") || scheme == QLatin1String("kelm");
    if (!web && !(session && application))
        return std::nullopt;
    if (url.host().isEmpty())
        return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace kelm
