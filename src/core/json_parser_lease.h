#pragma once

#include "core/padded_bytes.h"

#include <simdjson.h>

#include <memory>
#include <optional>

namespace kelm {

// A DOM parser borrowed for one parse, on any thread. One spare is kept between leases: a fresh parser
// costs more in first-touch page faults than the parse itself. A lease may leave its parse with the
// spare (the reader does, for a large result it has just validated), and the next lease that asks for
// those very bytes finds them parsed: a large reply is parsed once, although it is validated on the
// client's thread and decoded later on a worker.
class JsonParserLease {
public:
    JsonParserLease();
    ~JsonParserLease();
    JsonParserLease(const JsonParserLease &) = delete;
    JsonParserLease &operator=(const JsonParserLease &) = delete;

    // For a parse of its own: whatever the document held is forgotten.
    simdjson::dom::parser &parser() {
        m_parse.reset();
        m_keep = false;
        return *m_parser;
    }
    // The same, for a parse of `length` bytes: a large one gets its room before the parse, in huge pages.
    simdjson::dom::parser &parser(size_t length);

    // The root of the parser's document when it is the parse of exactly `bytes` (the same storage, not
    // equal bytes elsewhere).
    std::optional<simdjson::dom::element> parsed(const PaddedBytes &bytes) const;
    // Leaves `root`, just parsed from `bytes` by this lease's parser, for parsed() of the next lease.
    // Until then the spare holds the bytes, which keeps them alive and, being shared, unchanged.
    void keep(const PaddedBytes &bytes, simdjson::dom::element root);

private:
    struct Parse {
        PaddedBytes source;
        simdjson::dom::element root;
    };

    std::unique_ptr<simdjson::dom::parser> m_parser;
    std::optional<Parse> m_parse; // what the parser's document holds, when known
    bool m_keep = false;
};

} // namespace kelm
