#include "core/json_parser_lease.h"

#include "core/huge_pages.h"
#include "platform/freed_memory.h"

#include <QMutex>

namespace kelm {

namespace {

QMutex spareMutex;
std::unique_ptr<simdjson::dom::parser> spareParser;
std::optional<PaddedBytes> spareSource;
simdjson::dom::element spareRoot;
// Replies larger than this leave their parser to be freed rather than kept.
constexpr size_t maxSpareCapacity = 32u << 20;

// The spare, with any parse left on it, is let go when memory is given back: its room for a reply of a few
// megabytes is tens of megabytes, wanted while such replies keep coming, and held otherwise long after
// (a long reply's conversation closed). A parse left for a decoder that has yet to come is made again.
void dropSpare() {
    const QMutexLocker locker(&spareMutex);
    spareParser.reset();
    spareSource.reset();
    spareRoot = {};
}

} // namespace

JsonParserLease::JsonParserLease() {
    static const bool released = [] {
        releaseOnEachReturn(&dropSpare);
        return true;
    }();
    Q_UNUSED(released);
    {
        const QMutexLocker locker(&spareMutex);
        m_parser = std::move(spareParser);
        if (m_parser && spareSource)
            m_parse = Parse{*std::move(spareSource), spareRoot};
        spareSource.reset();
    }
    if (!m_parser)
        m_parser = std::make_unique<simdjson::dom::parser>();
}

JsonParserLease::~JsonParserLease() {
    const bool keeping = m_keep && m_parse;
    // A kept parse is wanted soon, whatever its size; its decoder's lease lets the parser go.
    if (m_parser->capacity() > maxSpareCapacity && !keeping)
        return;
    const QMutexLocker locker(&spareMutex);
    if (spareParser)
        return;
    spareParser = std::move(m_parser);
    if (keeping) {
        spareSource = std::move(m_parse->source);
        spareRoot = m_parse->root;
    }
}

simdjson::dom::parser &JsonParserLease::parser(size_t length) {
    simdjson::dom::parser &parser = this->parser();
    if (qsizetype(length) < hugePageWorthy)
        return parser;
    // Allocated here, as the parse would (same sizes), so that the buffers are advised before their
    // first touch. A failure is left for the parse to meet and report.
    const auto roundUp = [](size_t size) { return qsizetype((size + 63) & ~size_t(63)); };
    if (parser.capacity() < length && parser.allocate(length) == simdjson::SUCCESS)
        adviseHugePages(parser.implementation->structural_indexes.get(),
                        (roundUp(length) + 9) * qsizetype(sizeof(uint32_t)));
    if (parser.doc.capacity() < length && parser.doc.allocate(length) == simdjson::SUCCESS) {
        adviseHugePages(parser.doc.tape.get(), roundUp(length + 3) * qsizetype(sizeof(uint64_t)));
        adviseHugePages(parser.doc.string_buf.get(), roundUp(5 * length / 3 + simdjson::SIMDJSON_PADDING));
    }
    return parser;
}

std::optional<simdjson::dom::element> JsonParserLease::parsed(const PaddedBytes &bytes) const {
    if (m_parse && m_parse->source.isSameAs(bytes))
        return m_parse->root;
    return std::nullopt;
}

void JsonParserLease::keep(const PaddedBytes &bytes, simdjson::dom::element root) {
    m_parse = Parse{bytes, root};
    m_keep = true;
}

} // namespace kelm
