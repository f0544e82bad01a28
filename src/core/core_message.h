#pragma once

#include <QByteArray>
#include <QString>

#include <simdjson.h>

#include <optional>
#include <string_view>
#include <variant>

namespace kelm {

// One line from the core, as the client routes it.
struct CoreChangeEvent {
    bool operator==(const CoreChangeEvent &) const = default;
};
struct CoreTeamChangeEvent {
    bool operator==(const CoreTeamChangeEvent &) const = default;
};
// The core asks for the token stored under `reference`.
struct CoreCredentialRequest {
    QString requestId;
    QString reference;
    bool operator==(const CoreCredentialRequest &) const = default;
};
// The answer to the request `id`: the JSON text of its result, or the
// message to fail it with.
struct CoreReply {
    QString id;
    std::optional<QByteArray> result;
    QString errorMessage;
    bool operator==(const CoreReply &) const = default;
};
// A line that is not JSON, not an object, or carries nothing the client reads.
using CoreMessage =
    std::variant<std::monostate, CoreChangeEvent, CoreTeamChangeEvent, CoreCredentialRequest, CoreReply>;

// Reads the envelope of a line without building a document of it: the
// result is handed on as the exact bytes it had on the line, so a reply of
// several megabytes is scanned once and copied once.
class CoreMessageDecoder {
public:
    // `line` must be followed by at least SIMDJSON_PADDING readable bytes.
    CoreMessage decode(std::string_view line);

private:
    simdjson::ondemand::parser m_parser;
};

} // namespace kelm
