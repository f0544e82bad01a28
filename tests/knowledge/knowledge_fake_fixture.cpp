/*
 * Turns each request of the knowledge model into a pending call that a test can inspect and then
 * answer or fail. The coroutine made by request() adds the call to a shared list, asks the rule
 * for an answer, and otherwise sleeps until the call's done signal. Tests find waiting calls
 * through pending() or next(), and settle() spins the loop until the answered ones have reached
 * their callers. On destruction whatever still waits is failed, so the event loop must still be
 * usable then.
 */
#include "knowledge_fake_fixture.h"

#include "core/core_error.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace kelm::test {

// The first outcome wins: a later answer or failure is ignored. The reply is stored before done is
// emitted because the waiting coroutine reads it on resuming.
void KnowledgePendingCall::answer(const QByteArray &bytes) {
    if (answered)
        return;
    answered = true;
    reply = bytes;
    emit done();
}

void KnowledgePendingCall::fail(const QString &message) {
    if (answered)
        return;
    answered = true;
    error = message;
    emit done();
}

KnowledgeModel::Request KnowledgeFakeTransport::request() {
    auto calls = m_calls;
    // Reads the rule anew for each request, so a test may set it after the model was built. It
    // does so through `this`, so the transport must outlive the sending of requests.
    auto rule = [this](const QString &method, const QJsonObject &params) -> std::optional<QByteArray> {
        return this->rule ? this->rule(method, params) : std::nullopt;
    };
    return [calls, rule](QString method, QJsonObject params) -> QCoro::Task<QByteArray> {
        auto call = std::make_shared<KnowledgePendingCall>();
        call->method = method;
        call->params = params;
        calls->append(call);
        if (std::optional<QByteArray> now = rule(method, params))
            call->answer(*now);
        // Set as the caller resumes, or as its wait is dropped.
        const auto took = qScopeGuard([call] { call->taken = true; });
        // A rule's answer has already emitted done by now, and waiting for it again would never
        // end. After the wait only `call` is used, which lives in the coroutine's own frame.
        if (!call->answered)
            co_await qCoro(call.get(), &KnowledgePendingCall::done);
        if (call->error)
            throw CoreError(*call->error);
        co_return *call->reply;
    };
}

QList<std::shared_ptr<KnowledgePendingCall>> KnowledgeFakeTransport::pending() const {
    QList<std::shared_ptr<KnowledgePendingCall>> out;
    for (const auto &call : *m_calls) {
        if (!call->answered)
            out.append(call);
    }
    return out;
}

std::shared_ptr<KnowledgePendingCall> KnowledgeFakeTransport::next(const QString &method) const {
    for (const auto &call : *m_calls) {
        if (!call->answered && call->method == method)
            return call;
    }
    return nullptr;
}

QList<QJsonObject> KnowledgeFakeTransport::sent(const QString &method) const {
    QList<QJsonObject> out;
    for (const auto &call : *m_calls) {
        if (call->method == method)
            out.append(call->params);
    }
    return out;
}

bool KnowledgeFakeTransport::settle(std::chrono::milliseconds limit) const {
    return spinUntilQuiet(
        [&] {
            // Calls without an answer do not hold this up, so a test can settle while leaving some
            // requests waiting on purpose.
            return std::all_of(m_calls->cbegin(), m_calls->cend(),
                               [](const auto &call) { return !call->answered || call->taken; });
        },
        limit);
}

void KnowledgeFakeTransport::failAll() {
    // pending() returns a separate list, so requests sent by callers that resume during the loop
    // cannot disturb it.
    for (const auto &call : pending())
        call->fail(QStringLiteral("The test ended."));
    EXPECT_TRUE(settle()) << "a failed request never reached its caller";
}

KnowledgeFakeTransport::~KnowledgeFakeTransport() {
    failAll();
}

QJsonObject knowledgeDocumentJson(const QString &id, const QString &spaceId, const QString &folder,
                                  bool trashed, qint64 revision) {
    QJsonObject object{{"id", id},
                       {"spaceId", spaceId},
                       {"title", QStringLiteral("Title ") + id},
                       {"folder", folder},
                       {"sourceUrl", ""},
                       {"createdAt", "2026-01-01T10:00:00Z"},
                       {"updatedAt", "2026-01-02T10:00:00Z"},
                       {"updatedBy", "You"},
                       {"revision", revision},
                       {"body", QStringLiteral("Body of ") + id}};
    if (trashed)
        object.insert("deletedAt", "2026-01-03T10:00:00Z");
    return object;
}

QByteArray knowledgePageJson(const QList<QJsonObject> &documents, std::optional<qint64> nextOffset) {
    QJsonArray list;
    for (const QJsonObject &document : documents)
        list.append(document);
    QJsonObject page{{"documents", list}};
    // The key is left out on the last page, which is how the reader knows there is no more.
    if (nextOffset)
        page.insert("nextOffset", *nextOffset);
    return knowledgeJson(page);
}

QByteArray knowledgeJson(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace kelm::test
