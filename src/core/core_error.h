#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace kelm {

// A failure meant for the owner: its message is shown as it stands.
class CoreError : public std::exception {
public:
    explicit CoreError(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8()) {}

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The core answered the request with an error: it did not apply it. Any other failure of a call (no answer
// in time, the core gone) leaves open whether the core applied it.
class CoreRefusal : public CoreError {
public:
    using CoreError::CoreError;
};

} // namespace kelm
