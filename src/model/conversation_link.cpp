/*
 * Builds a conversation link from two ids, then parses it back to prove that both survive
 * unchanged.
 */
#include "model/conversation_link.h"

#include <QStringList>
#include <QUrl>

namespace kelm {

std::optional<QString> conversationLink(const QString &memberID, const QString &conversationID) {
    if (memberID.isEmpty() || conversationID.isEmpty())
        return std::nullopt;
    const QString link = QStringLiteral("kelm://team/") + memberID + QLatin1Char('/') + conversationID;
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.host() != QLatin1String("team"))
        return std::nullopt;
    // Member "a/b" would give three parts; an id "a%20b" decodes to "a b" and fails the
    // comparison.
    const QStringList path = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (path.size() != 2 || path.at(0) != memberID || path.at(1) != conversationID)
        return std::nullopt;
    return link;
}

} // namespace kelm
