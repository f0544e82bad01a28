/*
 * Turns the raw JSON reply into a page of messages and an optional cursor. The parsed tree lives
 * in the leased parser, so the lease must outlast each read from it, decoding included. A missing
 * message list leaves the page empty, while one of another type throws.
 */
#include "model/team_unread_page.h"

#include "core/core_error.h"
#include "model/json_decoder.h"

#include <cmath>

namespace kelm {

TeamUnreadPage TeamUnreadPage::parse(const QByteArray &reply) {
    // Parsed once: the messages decode from the parsed reply itself.
    JsonParserLease lease;
    const simdjson::dom::element root = parseJson(lease.parser(), reply);
    TeamUnreadPage page;
    if (root.is_array())
        return page;
    simdjson::dom::object object;
    if (root.get_object().get(object))
        JsonValue(root, nullptr).failType("an object");
    simdjson::dom::element messages;
    if (!object["messages"].get(messages)) {
        if (!messages.is_array())
            throw CoreError(QStringLiteral("messages: expected a list of messages"));
        page.messages = decodeRecord<QList<TeamMessage>>(messages);
    }
    // A whole number, however written; anything else leaves no cursor.
    simdjson::dom::element next;
    if (!object["nextAfter"].get(next)) {
        if (next.is_int64()) {
            page.nextAfter = next.get_int64().value_unsafe();
        } else if (next.is_double()) {
            // The magnitude is tested before the cast because 2^63 and beyond do not fit qint64:
            // 3.0 gives cursor 3, 3.5 gives none.
            const double value = next.get_double().value_unsafe();
            if (std::trunc(value) == value && std::abs(value) < 0x1p63)
                page.nextAfter = static_cast<qint64>(value);
        }
    }
    return page;
}

} // namespace kelm
