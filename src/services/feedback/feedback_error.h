// The ways a feedback submission can fail, each with the text the form shows.
#pragma once

#include <QString>

#include <exception>
#include <string>

namespace kelm {

class FeedbackError : public std::exception {
public:
    enum class Kind { RateLimited, Unavailable, InvalidResponse, InvalidInput };

    static FeedbackError rateLimited(qint64 seconds) { return FeedbackError(Kind::RateLimited, seconds); }
    static FeedbackError unavailable() { return FeedbackError(Kind::Unavailable); }
    static FeedbackError invalidResponse() { return FeedbackError(Kind::InvalidResponse); }
    static FeedbackError invalidInput() { return FeedbackError(Kind::InvalidInput); }

    Kind kind() const { return m_kind; }
    // The wait the service asked for, exactly as received (rate limits only).
    qint64 seconds() const { return m_seconds; }
    // Never mentions the number of seconds.
    QString description() const { return descriptionOf(m_kind); }
    static QString descriptionOf(Kind kind);
    const char *what() const noexcept override { return m_what.c_str(); }

    bool operator==(const FeedbackError &other) const {
        return m_kind == other.m_kind && m_seconds == other.m_seconds;
    }

private:
    explicit FeedbackError(Kind kind, qint64 seconds = 0)
        : m_kind(kind)
        , m_seconds(seconds)
        , m_what(descriptionOf(kind).toStdString()) {}

    Kind m_kind;
    qint64 m_seconds;
    std::string m_what;
};

} // namespace kelm
