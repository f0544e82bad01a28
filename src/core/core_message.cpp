#include "core/core_message.h"

#include "core/core_messages.h"
#include "core/uuid_text.h"

namespace kelm {

namespace {

using simdjson::error_code;
using simdjson::SUCCESS;
namespace ondemand = simdjson::ondemand;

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
    bool isString = false;
    std::string_view value; // unescaped; lives as long as the parsed line
};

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
// make sure they are well formed; containers are skipped over by structure.
error_code readRaw(ondemand::value &value, std::string_view &raw) {
    ondemand::json_type type;
    if (error_code error = value.type().get(type))
        return error;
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
        if (!isNull)
            return simdjson::N_ATOM_ERROR;
        break;
    }
    }
    raw = trimTrailingSpace(raw);
    return SUCCESS;
}

// "error": usable only as an object of strings that holds "message".
struct ErrorMember {
    bool usable = false;
    std::string_view message;
};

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

} // namespace

CoreMessage CoreMessageDecoder::decode(std::string_view line) {
    ondemand::document document;
    const simdjson::padded_string_view input(line.data(), line.size(),
                                             line.size() + simdjson::SIMDJSON_PADDING);
    if (m_parser.iterate(input).get(document))
        return {};
    ondemand::object object;
    if (document.get_object().get(object))
        return {};

    TextMember event, requestId, reference, id;
    bool ok = false;
    std::optional<std::string_view> result;
    ErrorMember error;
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
            failure = readText(value, event);
        } else if (key == "requestId") {
            failure = readText(value, requestId);
        } else if (key == "reference") {
            failure = readText(value, reference);
        } else if (key == "id") {
            failure = readText(value, id);
        } else if (key == "ok") {
            ok = false;
            ondemand::json_type type;
            failure = value.type().get(type);
            if (!failure && type == ondemand::json_type::boolean)
                failure = value.get_bool().get(ok);
        } else if (key == "result") {
            std::string_view raw;
            failure = readRaw(value, raw);
            result = raw;
        } else if (key == "error") {
            failure = readError(value, error);
        }
        if (failure)
            return {};
    }
    // Anything after the object makes the line something other than one object.
    if (document.current_location().error() != simdjson::OUT_OF_BOUNDS)
        return {};

    if (event.isString && event.value == "integration.credential" && requestId.isString &&
        reference.isString) {
        CoreCredentialRequest request{fromUtf8(requestId.value), fromUtf8(reference.value)};
        if (isUuidText(request.requestId) && isUuidText(request.reference))
            return request;
    }
    if (event.isString && event.value == "changed")
        return CoreChangeEvent{};
    if (event.isString && event.value == "team.changed")
        return CoreTeamChangeEvent{};
    if (!id.isString)
        return {};

    CoreReply reply;
    reply.id = fromUtf8(id.value);
    if (ok && result)
        reply.result = QByteArray(result->data(), qsizetype(result->size()));
    else
        reply.errorMessage = error.usable ? fromUtf8(error.message) : core_messages::invalidResponse();
    return reply;
}

} // namespace kelm
