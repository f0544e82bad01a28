#include "model/team_conversation_target.h"

namespace kelm {

namespace {
// The core's ids are UUIDs; anything that could change the link's shape is refused rather than escaped.
bool linkSafe(const QString &id) {
    if (id.isEmpty())
        return false;
    for (const QChar c : id) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('_') &&
            c != QLatin1Char('.'))
            return false;
    }
    return true;
}
} // namespace

std::optional<QUrl> TeamConversationTarget::url() const {
    if (!linkSafe(key.memberID) || !linkSafe(key.conversationID))
        return std::nullopt;
    const QUrl link(QStringLiteral("kelm://team/") + key.memberID + QLatin1Char('/') + key.conversationID,
                    QUrl::StrictMode);
    if (!link.isValid())
        return std::nullopt;
    return link;
}

} // namespace kelm
