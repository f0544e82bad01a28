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

} // namespace kelm
