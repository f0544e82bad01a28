/*
 * Words the state of a queued session, matches the session against a search and decodes it from
 * JSON. The text overload of matches() builds a WorkSearch and hands it on; a caller testing many
 * items can build one search and reuse it.
 */
#include "model/queued_work_item.h"

#include "model/work_search.h"

namespace kelm {

QString QueuedWorkItem::statusText() const {
    if (state == QLatin1String("attention"))
        return QStringLiteral("Review session");
    if (state == QLatin1String("stopped"))
        return QStringLiteral("Stopped \u00b7 ready to resume");
    // Unknown and empty states end up here too. This text is also searched, so rewording it
    // changes which queries find an item.
    return QStringLiteral("Queued");
}

bool QueuedWorkItem::matches(const QString &query) const {
    return matches(WorkSearch(query));
}

bool QueuedWorkItem::matches(const WorkSearch &search) const {
    if (search.isEmpty())
        return true;
    // The array keeps the folded strings alive until the call below returns.
    const QString folded[] = {foldForSearch(title), foldForSearch(collectionName), foldForSearch(actorName),
                              foldForSearch(statusText()), foldForSearch(detail)};
    return search.matchesFolded({folded[0], folded[1], folded[2], folded[3], folded[4]});
}

void decode(const JsonValue &value, QueuedWorkItem &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("title", out.title);
    object.read("collectionId", out.collectionId);
    object.read("collectionName", out.collectionName);
    object.read("projectId", out.projectId);
    object.read("actorName", out.actorName);
    object.read("memberId", out.memberId);
    object.read("conversationId", out.conversationId);
    object.read("state", out.state);
    object.read("detail", out.detail);
    object.read("createdAt", out.createdAt);
}

} // namespace kelm
