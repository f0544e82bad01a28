#pragma once

#include "core/core_message.h"
#include "core/line_framer.h"

#include <QByteArrayView>

namespace kelm {

// The reader of the core's standard output: lines in, routed messages out.
// Every complete line of a chunk is handled at once; only the unfinished
// tail is kept.
class CoreReader {
public:
    // Calls `onMessage(CoreMessage &&)` for every line the chunk completes.
    template <typename OnMessage> void consume(QByteArrayView chunk, OnMessage &&onMessage) {
        m_framer.push(chunk, [&](LineFramer::Line &line) { onMessage(m_decoder.decode(line)); });
    }

    // Reading straight from a device into the line buffer.
    char *reserve(qsizetype size) { return m_framer.reserve(size); }
    template <typename OnMessage> void commit(qsizetype size, OnMessage &&onMessage) {
        m_framer.commit(size, [&](LineFramer::Line &line) { onMessage(m_decoder.decode(line)); });
    }

private:
    LineFramer m_framer;
    CoreMessageDecoder m_decoder;
};

} // namespace kelm
