/*
 * Checks that tokens can be read, saved and removed in the desktop keyring under a UUID reference,
 * and how failures are reported. Reads are coroutines: startRead launches one, its result lands in
 * a shared LoadOutcome, and finishRead spins the event loop until that is marked finished. Items
 * for the read tests are written by storeItem straight through the keychain library, so reading is
 * checked without relying on the store's own save. Tests that need the keyring skip themselves
 * when no Secret Service is registered.
 */
#include "core/core_error.h"
#include "core/keychain_token_store.h"

#include "core_client_fixture.h"
#include "test_support.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QThread>
#include <QUuid>

#include <qt6keychain/keychain.h>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// The order of the conditions matters: the interface pointer is tested before it is used to ask
// for the name. The name counts only while a running service owns it.
bool secretServiceAvailable() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and let the test run on.
#define REQUIRE_SECRET_SERVICE()                                                                             \
    if (!secretServiceAvailable())                                                                           \
    GTEST_SKIP() << "No Secret Service on the session bus; run under dbus-run-session with an unlocked "     \
                    "gnome-keyring (npm test does)"

QString newReference() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Writes an item the way the keychain library stores it, on this (the main) thread.
void storeItem(const QString &account, const QByteArray &data, bool asText) {
    // Keychain jobs delete themselves once finished, so nothing here deletes the job, and it must
    // not be touched after its signal has been handled.
    auto *job = new QKeychain::WritePasswordJob(KeychainTokenStore::service());
    job->setKey(account);
    if (asText)
        job->setTextData(QString::fromUtf8(data));
    else
        job->setBinaryData(data);
    bool done = false;
    // Starts as a failure, so that success has to come from the job itself.
    QKeychain::Error error = QKeychain::OtherError;
    QString message;
    QObject::connect(job, &QKeychain::Job::finished, [&](QKeychain::Job *finished) {
        error = finished->error();
        message = finished->errorString();
        done = true;
    });
    job->start();
    // ASSERT macros return without a value, which is why this helper is void. A failure here ends
    // the helper, not the test that called it.
    ASSERT_TRUE(spinUntil([&] { return done; }));
    ASSERT_EQ(error, QKeychain::NoError) << message.toStdString();
}

// How a read ended.
struct LoadOutcome {
    // Empty both before the read ends and when no token was found, so it means something only
    // together with `finished` and an empty `error`.
    std::optional<QString> token;
    QString error;
    bool finished = false;
};

// Both parameters are taken by value, so they live in the coroutine's frame. References would
// dangle as soon as startRead returned while the read was still waiting. Holding the outcome by
// shared pointer also lets the coroutine write to it whatever the caller has dropped.
QCoro::Task<> captureRead(QCoro::Task<std::optional<QString>> reading, std::shared_ptr<LoadOutcome> outcome) {
    try {
        outcome->token = co_await std::move(reading);
    } catch (const CoreError &error) {
        outcome->error = error.message();
    }
    // Set last and on both paths, so whoever sees it true finds the token or the error already
    // filled in.
    outcome->finished = true;
}

// Starts a read as the core connection does, on the main thread; the outcome fills in when it ends.
std::shared_ptr<LoadOutcome> startRead(IntegrationTokenStore &store, const QString &reference) {
    auto outcome = std::make_shared<LoadOutcome>();
    // The returned task is dropped on purpose: the coroutine starts at the call and carries on
    // without it.
    captureRead(store.read(reference), outcome);
    return outcome;
}

LoadOutcome finishRead(const std::shared_ptr<LoadOutcome> &outcome) {
    // EXPECT rather than ASSERT, because this function returns a value. After a timeout the caller
    // gets the outcome as it stands, with `finished` still false.
    EXPECT_TRUE(spinUntil([&] { return outcome->finished; }, std::chrono::seconds(20)))
        << "the read never ended";
    return *outcome;
}

LoadOutcome load(IntegrationTokenStore &store, const QString &reference) {
    return finishRead(startRead(store, reference));
}

TEST(KeychainTokenStore, InvalidReferencesAreRefusedBeforeAnyLookup) {
    KeychainTokenStore store;
    const QString reference = newReference();
    // Near misses of the one accepted form, hyphenated and without braces. The one ending in "g"
    // still has 36 characters, so a check of the length alone would let it through.
    const QString invalid[] = {
        "",
        "{" + reference + "}",
        QString(reference).remove('-'),
        reference + " ",
        reference.left(35) + "g",
        "urn:uuid:" + reference,
    };
    for (const QString &candidate : invalid) {
        const LoadOutcome outcome = load(store, candidate);
        EXPECT_EQ(outcome.error, QStringLiteral("Invalid credential reference.")) << candidate.toStdString();
        EXPECT_FALSE(outcome.token);
    }
}

// An empty input gives an empty string that is present, while malformed input gives no value at
// all. The last case is the three-byte euro sign from above, cut after two bytes.
TEST(KeychainTokenStore, DecodesOnlyUtf8) {
    EXPECT_EQ(KeychainTokenStore::decodeToken("abc"), QStringLiteral("abc"));
    EXPECT_EQ(KeychainTokenStore::decodeToken(""), QString());
    EXPECT_EQ(KeychainTokenStore::decodeToken("\xE2\x82\xAC"), QStringLiteral("\u20AC"));
    EXPECT_EQ(KeychainTokenStore::decodeToken("\xEF\xBB\xBFx"), QStringLiteral("\uFEFFx"))
        << "kept as stored";
    EXPECT_EQ(KeychainTokenStore::decodeToken("\xFF"), std::nullopt);
    EXPECT_EQ(KeychainTokenStore::decodeToken("\xE2\x82"), std::nullopt);
}

TEST(KeychainTokenStore, ReadsStoredTokens) {
    REQUIRE_SECRET_SERVICE();
    KeychainTokenStore store;
    // NonAscii holds UTF-8 sequences of two, three and four bytes. StoredAsBytes shows that an
    // item written as binary data reads the same as one written as text.
    const struct {
        const char *name;
        QByteArray token;
        bool asText;
    } cases[] = {
        {"Ascii", "ghp_abc123", true},
        {"NonAscii", "t\xC3\xB6ken \xE2\x80\x99 \xF0\x9F\x94\x91", true},
        {"Long", QByteArray(20000, 'k'), true},
        {"StoredAsBytes", "bytes-token", false},
    };
    for (const auto &c : cases) {
        const QString reference = newReference();
        storeItem(reference, c.token, c.asText);
        const LoadOutcome outcome = load(store, reference);
        EXPECT_EQ(outcome.error, QString()) << c.name;
        EXPECT_EQ(outcome.token, QString::fromUtf8(c.token)) << c.name;
    }
}

TEST(KeychainTokenStore, MissingItemIsNoTokenNotAnError) {
    REQUIRE_SECRET_SERVICE();
    KeychainTokenStore store;
    const LoadOutcome outcome = load(store, newReference());
    EXPECT_EQ(outcome.error, QString());
    EXPECT_EQ(outcome.token, std::nullopt);
}

TEST(KeychainTokenStore, ReferenceIsTheAccountByteForByte) {
    REQUIRE_SECRET_SERVICE();
    KeychainTokenStore store;
    // Still a valid reference, but in other case than newReference gives. Finding nothing under
    // the lower-case form shows that the store does not normalize the account before looking it
    // up.
    const QString upper = newReference().toUpper();
    storeItem(upper, "upper-token", true);
    EXPECT_EQ(load(store, upper).token, QStringLiteral("upper-token"));
    EXPECT_EQ(load(store, upper.toLower()).token, std::nullopt);
}

TEST(KeychainTokenStore, BytesThatAreNotUtf8ReadAsNoToken) {
    REQUIRE_SECRET_SERVICE();
    KeychainTokenStore store;
    const QString reference = newReference();
    // Must be stored as binary: the text path goes through QString::fromUtf8, which would replace
    // the bad bytes and leave valid UTF-8 in the keyring.
    storeItem(reference, "\xFF\xFE not text", false);
    const LoadOutcome outcome = load(store, reference);
    EXPECT_EQ(outcome.error, QString());
    EXPECT_EQ(outcome.token, std::nullopt);
}

TEST(KeychainTokenStore, ManyReadsAtOnce) {
    REQUIRE_SECRET_SERVICE();
    KeychainTokenStore store;
    QStringList references;
    for (int i = 0; i < 6; ++i) {
        references.append(newReference());
        storeItem(references.last(), "token-" + QByteArray::number(i), true);
    }
    // All reads are started before any is waited for, so they overlap. Comparing by index
    // afterwards would expose an answer delivered to the wrong read.
    QList<std::shared_ptr<LoadOutcome>> reads;
    for (const QString &reference : references)
        reads.append(startRead(store, reference));
    ASSERT_TRUE(spinUntil([&] {
        return std::all_of(reads.begin(), reads.end(), [](const auto &read) { return read->finished; });
    }));
    for (int i = 0; i < reads.size(); ++i)
        EXPECT_EQ(reads[i]->token, QStringLiteral("token-%1").arg(i));
}

// A read needs nothing of its store once started: one still waiting when the store goes away ends
// with the token all the same.
TEST(KeychainTokenStore, ReadOutlivesItsStore) {
    REQUIRE_SECRET_SERVICE();
    const QString reference = newReference();
    storeItem(reference, "still-read", true);
    auto store = std::make_unique<KeychainTokenStore>();
    const std::shared_ptr<LoadOutcome> reading = startRead(*store, reference);
    // Without this the test would prove nothing: a read already finished here would not have
    // outlived the store.
    EXPECT_FALSE(reading->finished) << "the read is asynchronous";
    store.reset();
    const LoadOutcome outcome = finishRead(reading);
    EXPECT_EQ(outcome.error, QString());
    EXPECT_EQ(outcome.token, QStringLiteral("still-read"));
}

// Off the main thread no keychain job can start, and the read says so instead of waiting forever.
TEST(KeychainTokenStore, ReadOffTheMainThreadFailsAtOnce) {
    KeychainTokenStore store;
    const QString reference = newReference();
    auto outcome = std::make_shared<LoadOutcome>();
    // A thread of its own: a pool's task may be run by the thread that waits for it.
    const std::unique_ptr<QThread> thread(
        QThread::create([&store, reference, outcome] { captureRead(store.read(reference), outcome); }));
    thread->start();
    // Waiting blocks the main thread without running its event loop, so the read has to fail by
    // itself on the other thread. Once the wait succeeds, the outcome can be read here without a
    // lock.
    ASSERT_TRUE(thread->wait(QDeadlineTimer(std::chrono::seconds(10))));
    EXPECT_TRUE(outcome->finished);
    EXPECT_EQ(outcome->error, QStringLiteral("Could not read the Corvanta token from keyring (%1).")
                                  .arg(int(QKeychain::OtherError)));
}

// The whole way: the core asks, the client reads the Secret Service and answers.
TEST(KeychainTokenStore, AnswersTheCoresCredentialRequest) {
    REQUIRE_SECRET_SERVICE();
    const QString reference = newReference();
    storeItem(reference, "from-the-keyring", true);
    QTemporaryDir dataDir;
    CoreClientOptions options;
    options.environment = Environment{};
    options.developmentContext = DevelopmentContext{};
    CoreClient client(nodePath(), fakeCorePath(), dataDir.path(), options); // default token store
    // A second fresh id, different from the reference, so a reply that echoed the wrong one of the
    // two would be noticed.
    const QString requestId = newReference();
    const CallOutcome done = finish(client.call(
        "test.credential",
        actions({QJsonObject{{"credential", QJsonObject{{"requestId", requestId}, {"reference", reference}}},
                             {"waitMs", 10000}}})));
    ASSERT_TRUE(done.result) << done.error.toStdString();
    const QJsonObject reply = parseJson(*done.result).toObject().value("reply").toObject();
    EXPECT_EQ(reply.value("requestId").toString(), requestId);
    EXPECT_EQ(reply.value("token").toString(), QStringLiteral("from-the-keyring"));
}

} // namespace

namespace {

// Gives the message of a CoreError, or an empty string when the work succeeds. Other exceptions
// pass through and fail the test.
QString operationError(const std::function<void()> &work) {
    try {
        work();
    } catch (const CoreError &error) {
        return error.message();
    }
    return {};
}

} // namespace

TEST(KeychainTokenStore, SavesOnceNeverOverAnItemAndRemoves) {
    REQUIRE_SECRET_SERVICE();
    KeychainTokenStore store;
    const QString reference = newReference().toUpper(); // the account is taken as given
    const QString token = QStringLiteral("t\u00F6ken \u2019 \U0001F511");
    EXPECT_EQ(operationError([&] { await(store.save(token, reference)); }), QString());
    EXPECT_EQ(load(store, reference).token, token);
    EXPECT_EQ(load(store, reference.toLower()).token, std::nullopt);

    const QString duplicate = operationError([&] { await(store.save(QStringLiteral("other"), reference)); });
    EXPECT_TRUE(duplicate.startsWith(QStringLiteral("Could not save the token in keyring (")))
        << duplicate.toStdString();
    // Reading the item back shows that the refused save left the first token in place, not merely
    // that an error was raised.
    EXPECT_EQ(load(store, reference).token, token);

    EXPECT_EQ(operationError([&] { await(store.remove(reference)); }), QString());
    EXPECT_EQ(load(store, reference).token, std::nullopt);
    EXPECT_EQ(operationError([&] { await(store.remove(reference)); }), QString()); // none there: success
    // Saving and removing refuse a malformed reference with the same message as reading does.
    for (const QString &bad :
         {QString(), QStringLiteral("{") + newReference() + u'}', newReference().remove(u'-')}) {
        EXPECT_EQ(operationError([&] { await(store.save(token, bad)); }),
                  QStringLiteral("Invalid credential reference."));
        EXPECT_EQ(operationError([&] { await(store.remove(bad)); }),
                  QStringLiteral("Invalid credential reference."));
    }
}
