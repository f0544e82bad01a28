#pragma once

#include "core/line_framer.h"
#include "core/padded_bytes.h"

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
    std::optional<PaddedBytes> result;
    QString errorMessage;
    bool operator==(const CoreReply &) const = default;
};
// A line that is not JSON, not an object, or carries nothing the client reads.
using CoreMessage =
    std::variant<std::monostate, CoreChangeEvent, CoreTeamChangeEvent, CoreCredentialRequest, CoreReply>;

// Reads the members of a line the client routes by. The result is handed on
// as the exact bytes it had on the line, taking the line's buffer along when
// it is large, and only once it is known to be JSON. A large line is parsed
// whole, and that parse is left for the decoder of its result
// (JsonParserLease), so a reply of several megabytes is neither copied again
// nor parsed twice. Other lines, and large ones that do not parse, have their
// envelope read without a document, and an object or array result checked.
class CoreMessageDecoder {
public:
    CoreMessage decode(LineFramer::Line &line);

private:
    std::optional<CoreMessage> decodeWhole(LineFramer::Line &line);
    CoreMessage decodeEnvelope(LineFramer::Line &line);
    bool isJson(const PaddedBytes &result);

    simdjson::ondemand::parser m_envelopeParser;
    simdjson::dom::parser m_resultParser; // for results too small to leave their parse behind
};

} // namespace kelm
