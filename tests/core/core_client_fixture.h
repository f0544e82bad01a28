#pragma once

#include "core/core_client.h"
#include "core/core_error.h"
#include "core/integration_token_store.h"

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <unistd.h>

namespace kelm::test {

// How a call ended: the result bytes, or the message of its CoreError.
struct CallOutcome {
    std::optional<QByteArray> result;
    QString error;
    bool finished = false;
};

inline QCoro::Task<> captureOutcome(QCoro::Task<QByteArray> task, std::shared_ptr<CallOutcome> outcome) {
    try {
        outcome->result = co_await std::move(task);
    } catch (const CoreError &error) {
        outcome->error = error.message();
    }
    outcome->finished = true;
}

// Starts the call at once; the outcome fills in when it ends.
inline std::shared_ptr<CallOutcome> start(QCoro::Task<QByteArray> &&task) {
    auto outcome = std::make_shared<CallOutcome>();
    captureOutcome(std::move(task), outcome);
    return outcome;
}

inline CallOutcome finish(const std::shared_ptr<CallOutcome> &outcome,
                          std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    EXPECT_TRUE(spinUntil([&] { return outcome->finished; }, limit)) << "the call never ended";
    return *outcome;
}

inline CallOutcome finish(QCoro::Task<QByteArray> &&task,
                          std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return finish(start(std::move(task)), limit);
}

inline QJsonValue parseJson(const QByteArray &bytes) {
    QJsonParseError error{};
    // Wrapped so that scalars parse too.
    const QJsonDocument document = QJsonDocument::fromJson("[" + bytes + "]", &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << bytes.toStdString();
    return document.array().first();
}

// Params that make the fake core run `actions` in order.
inline QJsonObject actions(std::initializer_list<QJsonObject> steps) {
    QJsonArray list;
    for (const QJsonObject &step : steps)
        list.append(step);
    return {{QStringLiteral("actions"), list}};
}

inline QString nodePath() {
    const QString found = QStandardPaths::findExecutable(QStringLiteral("node"));
    EXPECT_FALSE(found.isEmpty()) << "node is not on PATH";
    return found;
}

inline QString fakeCorePath() {
    return sourcePath(QStringLiteral("tests/core/fixtures/fake_core.cjs"));
}

// How many children of this process run the fake core now. A child the client started exists once the call
// that started it has ended, while the line its start writes to launches.log may still be to come.
inline int fakeCoreChildren() {
    const QByteArray script = fakeCorePath().toUtf8();
    const QByteArray parent = QByteArray::number(qint64(::getpid()));
    int children = 0;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!pid.front().isDigit() || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2 || fields.at(1) != parent)
            continue;
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (command.open(QIODevice::ReadOnly) && command.readAll().split('\0').contains(script))
            ++children;
    }
    return children;
}

// A token store whose answers the test sets.
class FakeTokenStore final : public IntegrationTokenStore {
public:
    std::optional<QString> load(const QString &reference) override {
        QMutexLocker lock(&m_mutex);
        m_loads.append(reference);
        validateReference(reference);
        if (m_failing)
            throw CoreError(QStringLiteral("Could not read the Corvanta token from Keychain (7)."));
        const auto found = m_tokens.constFind(reference);
        return found == m_tokens.constEnd() ? std::nullopt : std::optional<QString>(*found);
    }

    void put(const QString &reference, const QString &token) {
        QMutexLocker lock(&m_mutex);
        m_tokens.insert(reference, token);
    }
    void setFailing(bool failing) {
        QMutexLocker lock(&m_mutex);
        m_failing = failing;
    }
    QStringList loads() {
        QMutexLocker lock(&m_mutex);
        return m_loads;
    }

private:
    QMutex m_mutex;
    QHash<QString, QString> m_tokens;
    QStringList m_loads;
    bool m_failing = false;
};

// A client over the fake core, with a data directory of its own.
class FakeCoreTest : public ::testing::Test {
protected:
    std::unique_ptr<CoreClient> makeClient(CoreTimeouts timeouts = {}) {
        CoreClientOptions options;
        options.timeouts = timeouts;
        options.tokenStore = tokens;
        options.environment = Environment{{QStringLiteral("HOME"), QDir::homePath()}};
        return std::make_unique<CoreClient>(nodePath(), fakeCorePath(), dataDir.path(), options);
    }

    int launches() const {
        QFile log(dataDir.filePath(QStringLiteral("launches.log")));
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        return int(log.readAll().count('\n'));
    }

    QTemporaryDir dataDir;
    std::shared_ptr<FakeTokenStore> tokens = std::make_shared<FakeTokenStore>();
};

} // namespace kelm::test
