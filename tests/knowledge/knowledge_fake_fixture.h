// A scripted transport for the knowledge model: each request waits until the test answers it, in any
// order, or is answered at once by a rule.
#pragma once

#include "knowledge/knowledge_model.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kelm::test {

class KnowledgePendingCall : public QObject {
    Q_OBJECT
public:
    QString method;
    QJsonObject params;
    std::optional<QByteArray> reply;
    std::optional<QString> error;
    bool answered = false;
    bool taken = false; // the caller has its answer, or waits no more

    void answer(const QByteArray &bytes);
    void fail(const QString &message);

signals:
    void done();
};

class KnowledgeFakeTransport {
public:
    // Answers matching requests at once; return none to leave one waiting.
    std::function<std::optional<QByteArray>(const QString &method, const QJsonObject &params)> rule;

    KnowledgeModel::Request request();
    // Requests still waiting, oldest first.
    QList<std::shared_ptr<KnowledgePendingCall>> pending() const;
    // The oldest waiting request of `method`, or null.
    std::shared_ptr<KnowledgePendingCall> next(const QString &method) const;
    QList<QJsonObject> sent(const QString &method) const;
    // Spins the loop until each answered request's caller has its answer and what that handed on has run;
    // false when that takes longer than `limit`.
    [[nodiscard]] bool settle(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Fails whatever still waits, so no coroutine outlives the test.
    void failAll();
    ~KnowledgeFakeTransport();

private:
    std::shared_ptr<QList<std::shared_ptr<KnowledgePendingCall>>> m_calls =
        std::make_shared<QList<std::shared_ptr<KnowledgePendingCall>>>();
};

// JSON of one document as the core sends it.
QJsonObject knowledgeDocumentJson(const QString &id, const QString &spaceId,
                                  const QString &folder = QString(), bool trashed = false,
                                  qint64 revision = 1);
QByteArray knowledgePageJson(const QList<QJsonObject> &documents,
                             std::optional<qint64> nextOffset = std::nullopt);
QByteArray knowledgeJson(const QJsonObject &object);

} // namespace kelm::test
