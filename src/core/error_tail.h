#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kelm {

// The last bytes the core wrote to its standard error, kept for the message
// shown when it stops.
class ErrorTail {
public:
    static constexpr qsizetype limit = 16384;

    void append(QByteArrayView bytes);
    QByteArrayView bytes() const { return m_bytes; }

    // The tail read as UTF-8, or empty when it is not valid UTF-8. When the
    // cut at the front fell inside a character, that character's remaining
    // bytes are dropped rather than losing the whole tail.
    QString text() const;

private:
    QByteArray m_bytes;
    bool m_cut = false;
};

// What the owner reads when the core ended by itself: the cause in plain words and what to do, never a
// status or signal number. `signalled` is an end by a signal (a kill, a crash); 126 and 127 are a runtime
// that could not run the core; otherwise the core's own last words on standard error say why.
QString coreExitMessage(int status, bool signalled, const QString &errorText);

} // namespace kelm
