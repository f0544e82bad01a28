// Build records as the core sends them, and a core whose held replies can be let go newest first.
#pragma once

#include "core/core_calling.h"
#include "core/core_error.h"
#include "model/release_build.h"
#include "platform/awaitable_event.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace kelm::test {

// The defaults describe a task that is included and changed, so a test spells out just the part it
// varies, such as "planned" for the inclusion.
inline QJsonObject linkJson(const QString &entryId, const QString &title, const QString &collection,
                            const QString &summary = QStringLiteral("What changed"),
                            const QString &inclusion = QStringLiteral("included"),
                            const QString &changeType = QStringLiteral("changed")) {
    return QJsonObject{{"entryId", entryId}, {"title", title},         {"collectionName", collection},
                       {"summary", summary}, {"inclusion", inclusion}, {"changeType", changeType}};
}

// Leaves out pullRequestUrls and baselineBuildId, so a build decoded from this has neither until a
// test adds them through `with`. The title comes from the id: "A" gives "Build A".
inline QJsonObject buildJson(const QString &id, const QString &version, const QJsonArray &tasks = {},
                             qint64 revision = 1) {
    return QJsonObject{{"id", id},
                       {"projectId", "P"},
                       {"version", version},
                       {"buildNumber", "112"},
                       {"title", "Build " + id},
                       {"channel", "testing"},
                       {"status", "available"},
                       {"date", "2025-03-14"},
                       {"sourceRevision", "abc123"},
                       {"artifactUrl", "https://example.com/a.zip"},
                       {"publicNotesUrl", ""},
                       {"internalNotes", ""},
                       {"revision", revision},
                       {"tasks", tasks}};
}

// The object is taken by value, so the caller's own stays as it was and calls can be nested to
// change several keys. A key that is already there is replaced.
inline QJsonObject with(QJsonObject object, const QString &key, const QJsonValue &value) {
    object.insert(key, value);
    return object;
}

// Makes a key absent, which the decoder tells apart from a key set to null through `with`.
inline QJsonObject without(QJsonObject object, const QString &key) {
    object.remove(key);
    return object;
}

inline QByteArray bytes(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

inline QByteArray listReply(const QJsonArray &builds) {
    return bytes(QJsonObject{{"builds", builds}});
}

// Goes through bytes and the real decoder, so a test's build meets the same strict rules as a
// reply. JSON that breaks them throws DecodeError.
inline ReleaseBuild decodeBuild(const QJsonObject &object) {
    return decodeRecord<ReleaseBuild>(bytes(object));
}

// Every call waits until the test lets it go; `releaseNewest` answers the latest waiting call first, so a
// test can make an older request's reply arrive after a newer one's.
class ReverseCore : public CoreCalling {
public:
    // Shared by the list of calls and the coroutine that serves the call: the test sets
    // `released`, the coroutine sets `ended`. Between the two, the reply is still on its way.
    struct Call {
        QString method;
        QJsonObject params;
        std::optional<QByteArray> reply;
        std::optional<QString> error;
        bool released = false;
        bool ended = false; // answered or failed, its caller resumed
    };
    using Answer = std::function<QByteArray(const QString &method, const QJsonObject &params)>;

    Answer answer = [](const QString &, const QJsonObject &) { return QByteArray("{}"); };
    // Per call: an error instead of the answer.
    std::function<std::optional<QString>(const QString &method, const QJsonObject &params)> refuse =
        [](const QString &, const QJsonObject &) { return std::nullopt; };
    // Read once as a call starts: turning it off lets later calls through at once, but those
    // already waiting still need a release.
    bool holdCalls = true;

    // Records the call, waits until it is let go or the core closes, then fails or answers. The
    // answer is worked out after the wait, so its side effects happen in the order of release and
    // not in the order of calling.
    QCoro::Task<QByteArray> call(QString method, QJsonObject params) override {
        // The frame keeps the shared state: a reply let go after the core went away still finds it.
        const std::shared_ptr<State> state = m_state;
        // These copies are taken before the first suspension, because after it `this` may be gone.
        // They also mean that a test which swaps `answer` or `refuse` later does not change calls
        // already waiting.
        const Answer answerCall = answer;
        const auto refuseCall = refuse;
        const bool hold = holdCalls;
        auto entry = std::make_shared<Call>(Call{method, params, {}, {}, false});
        state->calls.append(entry);
        // A guard covers both throws below as well as the normal return, so a failed call counts
        // as ended too.
        const auto ended = qScopeGuard([entry] { entry->ended = true; });
        // One event serves all the calls, so a wake may be meant for another one. Each call checks
        // its own flag again and goes back to waiting if it was not let go.
        while (hold && !entry->released && !state->closed) {
            const bool notified = co_await state->released.wait();
            Q_UNUSED(notified);
        }
        // A call let go before the close still gets its answer; one that was not let go fails,
        // even if it was made with `holdCalls` off.
        if (!entry->released && state->closed)
            throw CoreError(
                QStringLiteral("The local core is unavailable. Quit and reopen Kelm to reconnect."));
        // Asked after the wait, so a refusal can arrive out of order just as an answer can, and it
        // takes the place of the answer.
        if (const std::optional<QString> error = refuseCall(method, params))
            throw CoreError(*error);
        co_return answerCall(method, params);
    }

    // Counts calls since the core was made, whether or not they have been answered.
    int count(const QString &method) const {
        int n = 0;
        for (const auto &call : m_state->calls)
            n += call->method == method ? 1 : 0;
        return n;
    }
    QList<QJsonObject> paramsOf(const QString &method) const {
        QList<QJsonObject> result;
        for (const auto &call : m_state->calls) {
            if (call->method == method)
                result.append(call->params);
        }
        return result;
    }
    // Whether every call let go has ended: the replies a test released have reached their callers.
    bool releasedEnded() const {
        // Also true when nothing has been let go yet, so a test should release first and then wait
        // on this.
        return std::all_of(m_state->calls.cbegin(), m_state->calls.cend(),
                           [](const auto &call) { return !call->released || call->ended; });
    }
    int waiting() const {
        int n = 0;
        for (const auto &call : m_state->calls)
            n += call->released ? 0 : 1;
        return n;
    }
    // With calls 1, 2 and 3 waiting, the first use lets 3 go and the next lets 2 go. Returns false
    // when none is left to release. The flag is set before the notify, so the woken call finds it.
    bool releaseNewest() {
        for (qsizetype i = m_state->calls.size() - 1; i >= 0; --i) {
            if (!m_state->calls[i]->released) {
                m_state->calls[i]->released = true;
                m_state->released.notify();
                return true;
            }
        }
        return false;
    }
    // Returns straight after the notify and does not touch the list again, since a resumed caller
    // may make a new call and so append to it.
    bool releaseOldest() {
        for (const auto &call : m_state->calls) {
            if (!call->released) {
                call->released = true;
                m_state->released.notify();
                return true;
            }
        }
        return false;
    }
    // Fails what still waits, as the client does when it goes away.
    void close() {
        m_state->closed = true;
        m_state->released.notify();
    }
    // Calls still suspended fail instead of waiting for a release that can no longer come; their
    // frames keep the shared state alive.
    ~ReverseCore() override { close(); }

private:
    struct State {
        QList<std::shared_ptr<Call>> calls;
        AwaitableEvent released;
        bool closed = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace kelm::test
