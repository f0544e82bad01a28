/*
 * Turns one framed line from the core into the message the client routes: a change event, a
 * credential request, a reply, or nothing. Both ways of reading, a whole dom parse for long lines
 * and an on-demand pass for the rest, fill the same Envelope, and classify alone decides what that
 * envelope means. A whole parse that cannot settle the line gives nullopt and leaves the line
 * untouched, so the on-demand pass can start over on the same text. The envelope holds views into
 * the line or the parser, so classify copies its texts into QStrings before the result is taken
 * from the line. Taking the result comes last in both ways.
 */
#include "core/core_message.h"

#include "core/core_messages.h"
#include "core/json_parser_lease.h"
#include "core/uuid_text.h"

namespace kelm {

namespace {

using simdjson::error_code;
using simdjson::SUCCESS;
namespace ondemand = simdjson::ondemand;

// Copies the text, so the QString outlives the line and the parser. The size is passed on because
// a string_view need not end in a zero byte.
QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string_view trimTrailingSpace(std::string_view text) {
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// A member the client reads only when it is a string.
struct TextMember {
    // Tells an empty string from a member that is absent or of another type: `value` is empty in
    // all three cases, but this is true only for the first.
    bool isString = false;
    std::string_view value; // unescaped; lives as long as the parsed line
};

// A member of another type is no error: it counts as not given and the rest of the line is still
// read. An error code is returned only when the JSON itself cannot be read. Clearing `out` first
// means that, of a member named twice, the last one counts even when it is not a string.
error_code readText(ondemand::value &value, TextMember &out) {
    out = {};
    ondemand::json_type type;
    if (error_code error = value.type().get(type))
        return error;
    if (type != ondemand::json_type::string)
        return SUCCESS;
    if (error_code error = value.get_string().get(out.value))
        return error;
    out.isString = true;
    return SUCCESS;
}

// The exact text of a value as it stands on the line. Scalars are read to
// make sure they are well formed; containers are skipped over by structure
// and checked by the caller.
error_code readRaw(ondemand::value &value, std::string_view &raw, bool &isContainer) {
    ondemand::json_type type;
    if (error_code error = value.type().get(type))
        return error;
    isContainer = type == ondemand::json_type::object || type == ondemand::json_type::array;
    switch (type) {
    case ondemand::json_type::object: {
        ondemand::object object;
        if (error_code error = value.get_object().get(object))
            return error;
        if (error_code error = object.raw_json().get(raw))
            return error;
        break;
    }
    case ondemand::json_type::array: {
        ondemand::array array;
        if (error_code error = value.get_array().get(array))
            return error;
        if (error_code error = array.raw_json().get(raw))
            return error;
        break;
    }
    case ondemand::json_type::string: {
        // The token is fetched before the value is read, since reading moves the on-demand
        // iterator past it. It keeps its quotes and escapes, so what is handed on is still JSON
        // text; the unescaped copy serves only to check it.
        raw = value.raw_json_token();
        std::string_view unused;
        if (error_code error = value.get_string().get(unused))
            return error;
        break;
    }
    case ondemand::json_type::number: {
        raw = value.raw_json_token();
        double unused;
        if (error_code error = value.get_double().get(unused))
            return error;
        break;
    }
    case ondemand::json_type::boolean: {
        raw = value.raw_json_token();
        bool unused;
        if (error_code error = value.get_bool().get(unused))
            return error;
        break;
    }
    case ondemand::json_type::null: {
        raw = value.raw_json_token();
        bool isNull = false;
        if (error_code error = value.is_null().get(isNull))
            return error;
        // The type is told from the first character alone, so a malformed word beginning with n
        // can arrive in this case and has to be turned away here.
        if (!isNull)
            return simdjson::N_ATOM_ERROR;
        break;
    }
    }
    // A raw token may run on through the white space up to the next token: for `"result": 12 }` it
    // can be `12` with a blank after it, which is cut to `12`.
    raw = trimTrailingSpace(raw);
    return SUCCESS;
}

// "error": usable only as an object of strings that holds "message".
struct ErrorMember {
    // False for an absent member as well, so classify then falls back to the invalid-response
    // text.
    bool usable = false;
    std::string_view message;
};

// A single member that is not a string spoils the whole object: `{"message":"No","code":5}` leaves
// `usable` false although the message was found. An empty object is unusable too, for want of a
// message.
error_code readError(ondemand::value &value, ErrorMember &out) {
    out = {};
    ondemand::json_type type;
    if (error_code error = value.type().get(type))
        return error;
    if (type != ondemand::json_type::object)
        return SUCCESS;
    ondemand::object object;
    if (error_code error = value.get_object().get(object))
        return error;
    bool allStrings = true;
    bool hasMessage = false;
    for (auto member : object) {
        ondemand::field field;
        if (error_code error = std::move(member).get(field))
            return error;
        std::string_view key;
        if (error_code error = field.unescaped_key().get(key))
            return error;
        TextMember text;
        if (error_code error = readText(field.value(), text))
            return error;
        if (!text.isString) {
            allStrings = false;
        } else if (key == "message") {
            out.message = text.value;
            hasMessage = true;
        }
    }
    out.usable = allStrings && hasMessage;
    return SUCCESS;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The members of a line the client reads. Others are ignored.
struct Envelope {
    TextMember event;
    TextMember requestId;
    TextMember reference;
    TextMember id;
    bool ok = false;
    bool hasResult = false;
    ErrorMember error;
};

// The message an envelope makes; for a successful reply, `wantsResult` is set and the caller adds the
// result.
CoreMessage classify(const Envelope &envelope, bool &wantsResult) {
    // Order matters here. A credential event whose two ids are not both UUID texts is not dropped
    // at once but falls through, and still becomes a reply if the line has a string `id`. Events
    // are tested before `id`, so a line with both a known event and an id is the event.
    wantsResult = false;
    if (envelope.event.isString && envelope.event.value == "integration.credential" &&
        envelope.requestId.isString && envelope.reference.isString) {
        CoreCredentialRequest request{fromUtf8(envelope.requestId.value), fromUtf8(envelope.reference.value)};
        if (isUuidText(request.requestId) && isUuidText(request.reference))
            return request;
    }
    if (envelope.event.isString && envelope.event.value == "changed")
        return CoreChangeEvent{};
    if (envelope.event.isString && envelope.event.value == "team.changed")
        return CoreTeamChangeEvent{};
    if (!envelope.id.isString)
        return {};
    CoreReply reply;
    reply.id = fromUtf8(envelope.id.value);
    // Success needs both `ok` and a result. With `ok` true and no result the reply fails, with the
    // core's own message if there is a usable one; with both present, an `error` member is
    // ignored.
    if (envelope.ok && envelope.hasResult)
        wantsResult = true;
    else
        reply.errorMessage =
            envelope.error.usable ? fromUtf8(envelope.error.message) : core_messages::invalidResponse();
    return reply;
}

// The same members read from a parsed document, where everything is known to be well formed.
void readText(simdjson::dom::element value, TextMember &out) {
    out = {};
    out.isString = value.get_string().get(out.value) == SUCCESS;
}

void readError(simdjson::dom::element value, ErrorMember &out) {
    out = {};
    simdjson::dom::object object;
    if (value.get_object().get(object) != SUCCESS)
        return;
    bool allStrings = true;
    bool hasMessage = false;
    for (const auto [key, member] : object) {
        std::string_view text;
        if (member.get_string().get(text) != SUCCESS) {
            allStrings = false;
        } else if (key == "message") {
            out.message = text;
            hasMessage = true;
        }
    }
    out.usable = allStrings && hasMessage;
}

// The text of the value of the `index`-th member of the object on `line`, that member being the last:
// the members before it are stepped over, and the value ends where the object does. `line` is known
// to be one valid JSON object, so stepping needs to tell only strings and brackets apart.
std::optional<std::string_view> lastMemberValue(std::string_view line, size_t index) {
    // Example: for `{"id":"a","result":[1] }` and index 1, the loop steps over `"id":"a"` and the
    // comma, stops at `[`, and the end is then found from the back: the closing brace and the
    // blank before it are dropped, leaving `[1]`.
    size_t at = 0;
    const auto peek = [&] { return at < line.size() ? line[at] : '\0'; };
    const auto skipSpace = [&] {
        while (at < line.size() && isSpace(line[at]))
            ++at;
    };
    // Starts on the opening quote and stops just after the closing one. A backslash takes the next
    // character with it, so an escaped quote does not end the string.
    const auto skipString = [&] {
        for (++at; at < line.size(); ++at) {
            if (line[at] == '\\') {
                ++at;
            } else if (line[at] == '"') {
                ++at;
                return true;
            }
        }
        return false;
    };
    const auto skipValue = [&] {
        if (peek() == '"')
            return skipString();
        // A number, true, false or null has no closing mark, so it ends at white space, a comma or
        // the brace of the outer object.
        if (peek() != '{' && peek() != '[') {
            while (at < line.size() && !isSpace(line[at]) && line[at] != ',' && line[at] != '}')
                ++at;
            return true;
        }
        int depth = 0;
        while (at < line.size()) {
            const char c = line[at];
            // Strings inside a container are skipped as a unit, so a bracket within one, as in
            // `["]"]`, does not change the depth.
            if (c == '"') {
                if (!skipString())
                    return false;
                continue;
            }
            ++at;
            if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return true;
            }
        }
        return false;
    };

    skipSpace();
    if (peek() != '{')
        return std::nullopt;
    ++at;
    for (size_t member = 0;; ++member) {
        skipSpace();
        if (peek() != '"' || !skipString())
            return std::nullopt;
        skipSpace();
        if (peek() != ':')
            return std::nullopt;
        ++at;
        skipSpace();
        if (member == index)
            break;
        if (!skipValue())
            return std::nullopt;
        skipSpace();
        if (peek() != ',')
            return std::nullopt;
        ++at;
    }
    // Searching from the back spares a walk through a result that may be megabytes long. It is
    // right only because the caller has checked that the member is the last one.
    size_t end = line.size();
    while (end > at && isSpace(line[end - 1]))
        --end;
    if (end == at || line[end - 1] != '}')
        return std::nullopt;
    --end;
    while (end > at && isSpace(line[end - 1]))
        --end;
    return line.substr(at, end - at);
}

} // namespace

CoreMessage CoreMessageDecoder::decode(LineFramer::Line &line) {
    // Both ways give the line's meaning; nullopt from the whole parse means undecided, while an
    // empty message is a decision and is returned as it is.
    if (line.text().size() >= size_t(LineFramer::takeAt)) {
        if (std::optional<CoreMessage> message = decodeWhole(line))
            return *std::move(message);
    }
    return decodeEnvelope(line);
}

std::optional<CoreMessage> CoreMessageDecoder::decodeWhole(LineFramer::Line &line) {
    const std::string_view text = line.text();
    JsonParserLease lease;
    simdjson::dom::element root;
    // The `false` tells simdjson not to copy the input to add padding, so the bytes after the text
    // must be readable. The framer's padding provides them, as the assertion in decodeEnvelope
    // demands.
    if (lease.parser(text.size()).parse(text.data(), text.size(), false).get(root) != SUCCESS)
        return std::nullopt; // the envelope may still name the call that failed
    simdjson::dom::object object;
    if (root.get_object().get(object) != SUCCESS)
        return CoreMessage{};

    Envelope envelope;
    simdjson::dom::element result;
    size_t resultIndex = 0;
    size_t count = 0;
    // Of a member named twice the envelope reading takes the last: such lines are left to it.
    uint8_t seen = 0;
    // True the first time a bit is seen: with `seen` at 0, bit 8 gives true and leaves 8; a second
    // bit 8 finds it set and gives false. Each member needs a bit of its own.
    const auto first = [&seen](uint8_t bit) { return !(std::exchange(seen, uint8_t(seen | bit)) & bit); };
    for (const auto [key, value] : object) {
        bool once = true;
        if (key == "event") {
            once = first(1);
            readText(value, envelope.event);
        } else if (key == "requestId") {
            once = first(2);
            readText(value, envelope.requestId);
        } else if (key == "reference") {
            once = first(4);
            readText(value, envelope.reference);
        } else if (key == "id") {
            once = first(8);
            readText(value, envelope.id);
        } else if (key == "ok") {
            once = first(16);
            envelope.ok = value.get_bool().get(envelope.ok) == SUCCESS && envelope.ok;
        } else if (key == "result") {
            once = first(32);
            envelope.hasResult = true;
            result = value;
            resultIndex = count;
        } else if (key == "error") {
            once = first(64);
            readError(value, envelope.error);
        }
        if (!once)
            return std::nullopt;
        // Members the client does not read count too, because lastMemberValue steps over members
        // by their position on the line.
        ++count;
    }

    bool wantsResult = false;
    CoreMessage message = classify(envelope, wantsResult);
    if (!wantsResult)
        return message;
    // The result's text ends where the object does only when it is the last member, as the core writes it.
    if (resultIndex + 1 != count)
        return std::nullopt;
    const std::optional<std::string_view> raw = lastMemberValue(text, resultIndex);
    if (!raw)
        return std::nullopt;
    // Taken last: the line's text may go with it. The parse stays behind for the result's decoder.
    PaddedBytes bytes = line.take(*raw);
    // A long line can owe its length to other members, so the size of the result itself is tested
    // before its parse is kept.
    if (bytes.size() >= LineFramer::takeAt)
        lease.keep(bytes, result);
    std::get<CoreReply>(message).result = std::move(bytes);
    return message;
}

CoreMessage CoreMessageDecoder::decodeEnvelope(LineFramer::Line &line) {
    // simdjson reads in blocks and may touch bytes past the end of the text. The view below
    // promises that many readable bytes, and this holds the framer to it at compile time.
    static_assert(LineFramer::padding >= qsizetype(simdjson::SIMDJSON_PADDING));
    const std::string_view text = line.text();
    ondemand::document document;
    const simdjson::padded_string_view input(text.data(), text.size(),
                                             text.size() + simdjson::SIMDJSON_PADDING);
    if (m_envelopeParser.iterate(input).get(document))
        return {};
    ondemand::object object;
    if (document.get_object().get(object))
        return {};

    Envelope envelope;
    std::string_view result;
    bool resultIsContainer = false;
    for (auto member : object) {
        ondemand::field field;
        if (std::move(member).get(field))
            return {};
        std::string_view key;
        if (field.unescaped_key().get(key))
            return {};
        ondemand::value &value = field.value();
        error_code failure = SUCCESS;
        if (key == "event") {
            failure = readText(value, envelope.event);
        } else if (key == "requestId") {
            failure = readText(value, envelope.requestId);
        } else if (key == "reference") {
            failure = readText(value, envelope.reference);
        } else if (key == "id") {
            failure = readText(value, envelope.id);
        } else if (key == "ok") {
            // Reset first so that a later `ok` that is not a boolean overrides an earlier true, as
            // with the other repeated members.
            envelope.ok = false;
            ondemand::json_type type;
            failure = value.type().get(type);
            if (!failure && type == ondemand::json_type::boolean)
                failure = value.get_bool().get(envelope.ok);
        } else if (key == "result") {
            // A null result still counts as a result: `"result":null` hands on the text `null`.
            failure = readRaw(value, result, resultIsContainer);
            envelope.hasResult = true;
        } else if (key == "error") {
            failure = readError(value, envelope.error);
        }
        if (failure)
            return {};
    }
    // Anything after the object makes the line something other than one object.
    if (document.current_location().error() != simdjson::OUT_OF_BOUNDS)
        return {};

    bool wantsResult = false;
    CoreMessage message = classify(envelope, wantsResult);
    if (!wantsResult)
        return message;
    auto &reply = std::get<CoreReply>(message);
    // Taken last: the line's text may go with it.
    PaddedBytes bytes = line.take(result);
    // Scalars were already read in full by readRaw, so only containers need the check. One such as
    // `[1 2]` has matching brackets but fails it; the reply then keeps its id and carries the
    // invalid-response text, so the failure can still be matched to its call.
    if (!resultIsContainer || isJson(bytes))
        reply.result = std::move(bytes);
    else
        reply.errorMessage = core_messages::invalidResponse();
    return message;
}

bool CoreMessageDecoder::isJson(const PaddedBytes &result) {
    // Skipping a container checks its brackets, not what lies between them.
    simdjson::dom::element root;
    // Needs padding after the result's bytes, as the parse does not copy them. A large result is
    // parsed with a leased parser, and the parse is kept only once it has succeeded.
    if (result.size() < LineFramer::takeAt)
        return m_resultParser.parse(result.data(), size_t(result.size()), false).get(root) == SUCCESS;
    JsonParserLease lease;
    if (lease.parser(size_t(result.size())).parse(result.data(), size_t(result.size()), false).get(root) !=
        SUCCESS)
        return false;
    lease.keep(result, root);
    return true;
}

} // namespace kelm
