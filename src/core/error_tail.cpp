/*
 * Keeps the end of a byte stream within a fixed limit, and words the message for a core that
 * ended. Once the front has been cut, m_cut stays set, which is what lets text() trim a broken
 * first character.
 */
#include "core/error_tail.h"

#include "core/core_messages.h"
#include "core/plain_failure.h"
#include "core/utf8_text.h"

namespace kelm {

void ErrorTail::append(QByteArrayView bytes) {
    if (bytes.size() >= limit) {
        m_bytes = bytes.last(limit).toByteArray();
        m_cut = true;
        return;
    }
    m_bytes.append(bytes);
    if (m_bytes.size() > limit) {
        // With 16000 bytes held and 1000 arriving, the oldest 616 go.
        m_bytes.remove(0, m_bytes.size() - limit);
        m_cut = true;
    }
}

QString ErrorTail::text() const {
    QByteArrayView bytes = m_bytes;
    if (m_cut) {
        // A UTF-8 character is at most four bytes: at most three of its
        // continuation bytes (10xxxxxx) can be left at the front.
        qsizetype skip = 0;
        while (skip < 3 && skip < bytes.size() && (uchar(bytes[skip]) & 0xC0) == 0x80)
            ++skip;
        bytes = bytes.sliced(skip);
    }
    return strictUtf8(bytes).value_or(QString());
}

QString coreExitMessage(int status, bool signalled, const QString &errorText) {
    if (signalled)
        return core_messages::stoppedUnexpectedly();
    if (status == 126 || status == 127)
        return core_messages::runtimeFailed();
    const QString cause = coreStopCause(errorText);
    // Without a known cause the general message stands in.
    if (cause.isEmpty())
        return core_messages::stoppedUnexpectedly();
    return QStringLiteral("The local core stopped. ") + cause;
}

} // namespace kelm
