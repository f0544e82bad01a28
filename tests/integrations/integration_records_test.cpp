/*
 * Checks how the core's list reply becomes connection records and JSON again, and which rules the
 * in-memory token store enforces. Decoding is all or nothing: one bad record rejects the reply
 * with the path of the bad value, while the caller chooses whether an absent list means no
 * connections or an error. The store tests cover refused references, duplicate saves, repeated
 * removals and injected failures. Failures of both kinds arrive as CoreError messages, which the
 * tests compare as text.
 */
#include "core/core_error.h"
#include "core/memory_token_store.h"
#include "model/integration_connection.h"

#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// Sets every optional key of a connection, so tests can remove or spoil one at a time. Its member
// has no project id, which covers an absent optional field inside a member.
QJsonObject fullConnection() {
    return QJsonObject{
        {"id", "c1"},
        {"name", "Access"},
        {"provider", "corvanta"},
        {"endpoint", "http://127.0.0.1:37373/mcp"},
        {"credentialRef", "0f0e6a3c-1b2d-4e5f-8a9b-0c1d2e3f4a5b"},
        {"revision", 3},
        {"allowInsecure", false},
        {"members", QJsonArray{QJsonObject{{"id", "m1"}, {"name", "Ada"}, {"projectName", "Kelm"}}}},
        {"transport", "stdio"},
        {"appPath", "/opt/access"},
        {"profileId", "p1"},
        {"maxArgumentBytes", 131072}};
}

QByteArray listOf(const QJsonArray &connections) {
    return QJsonDocument(QJsonObject{{"connections", connections}}).toJson(QJsonDocument::Compact);
}

// An empty result means that `work` threw nothing; exceptions other than CoreError are not caught.
QString errorOf(const std::function<void()> &work) {
    try {
        work();
    } catch (const CoreError &error) {
        return error.message();
    }
    return {};
}

TEST(IntegrationConnectionRecord, DecodesAndEncodesTheSameKeys) {
    const QList<IntegrationConnection> list =
        decodeIntegrationList(listOf({fullConnection()}), MissingConnections::Refuse);
    ASSERT_EQ(list.size(), 1);
    const IntegrationConnection &connection = list[0];
    EXPECT_TRUE(connection.isStdio());
    EXPECT_TRUE(connection.hasMember("m1"));
    // An absent project id decodes to an empty optional, not to an empty string.
    EXPECT_FALSE(connection.members[0].projectId);
    EXPECT_EQ(connection.maxArgumentBytes, 131072);
    // The comparison ignores key order but not extra keys, so writing the missing project id as
    // null would fail it.
    EXPECT_EQ(connection.toJson(), fullConnection()) << "optional fields out only when present";

    QJsonObject bare = fullConnection();
    for (const char *key : {"transport", "appPath", "profileId", "maxArgumentBytes"})
        bare.remove(key);
    const IntegrationConnection plain = decodeIntegrationList(listOf({bare}), MissingConnections::Refuse)[0];
    EXPECT_FALSE(plain.isStdio()) << "no transport is not stdio";
    // Decoding must not fill in defaults that encoding then writes out: the four removed keys have
    // to stay absent.
    EXPECT_EQ(plain.toJson(), bare);
}

// Any required key missing or mistyped rejects the whole array, naming the bad value.
TEST(IntegrationConnectionRecord, ABadRecordRejectsTheWholeList) {
    // The bad record follows a good one, so the expected paths carry index 1. A revision of 1.5 is
    // a number but not a whole one, and the last case checks that the path reaches into a nested
    // member.
    const struct {
        const char *key;
        QJsonValue value; // undefined: removed
        const char *path;
    } cases[] = {
        {"members", QJsonValue::Undefined, "connections[1].members"},
        {"credentialRef", 7, "connections[1].credentialRef"},
        {"revision", 1.5, "connections[1].revision"},
        {"allowInsecure", "no", "connections[1].allowInsecure"},
        {"provider", QJsonValue::Null, "connections[1].provider"},
        {"maxArgumentBytes", "big", "connections[1].maxArgumentBytes"},
        {"members", QJsonArray{QJsonObject{{"id", "m1"}, {"name", "Ada"}}},
         "connections[1].members[0].projectName"},
    };
    for (const auto &c : cases) {
        QJsonObject bad = fullConnection();
        if (c.value.isUndefined())
            bad.remove(c.key);
        else
            bad.insert(c.key, c.value);
        const QString message = errorOf([&] {
            // `Empty` excuses only an absent list; a malformed record is refused all the same.
            decodeIntegrationList(listOf({fullConnection(), bad}), MissingConnections::Empty);
        });
        // The colon marks the end of the path. Without it, an error at
        // "connections[1].members[0].projectName" would also satisfy the case that expects
        // "connections[1].members".
        EXPECT_TRUE(message.contains(QString::fromLatin1(c.path) + ":"))
            << c.path << ": " << message.toStdString();
    }
}

// Valid JSON without a "connections" list, even a bare array, gives no connections under `Empty`
// and an error under `Refuse`. A list that is present but empty is accepted under `Refuse`,
// because the core did answer.
TEST(IntegrationConnectionRecord, ListReplyShapes) {
    const struct {
        QByteArray reply;
        MissingConnections missing;
        qsizetype count;
        const char *error;
    } cases[] = {
        {"{}", MissingConnections::Empty, 0, ""},
        {"[1,2]", MissingConnections::Empty, 0, ""},
        {"{}", MissingConnections::Refuse, 0, "Could not read saved connections."},
        {"\"text\"", MissingConnections::Refuse, 0, "Could not read saved connections."},
        {"{\"connections\":[]}", MissingConnections::Refuse, 0, ""},
    };
    for (const auto &c : cases) {
        QList<IntegrationConnection> list;
        // When decoding throws, the assignment never happens and `list` stays empty, hence a count
        // of 0 in the error cases.
        const QString message = errorOf([&] { list = decodeIntegrationList(c.reply, c.missing); });
        EXPECT_EQ(message, QString::fromLatin1(c.error)) << c.reply.constData();
        EXPECT_EQ(list.size(), c.count);
    }
    // Text that is not JSON fails even under `Empty`, so a garbled reply is not mistaken for
    // having no connections.
    EXPECT_FALSE(errorOf([] { decodeIntegrationList("not json", MissingConnections::Empty); }).isEmpty());
    // Two values in a row are not JSON, though each would read inside an array.
    for (const QByteArray &reply : {QByteArray("1, 2"), QByteArray("\"a\", {}"), QByteArray("")}) {
        const QString failure = errorOf([&] { decodeIntegrationList(reply, MissingConnections::Empty); });
        EXPECT_TRUE(failure.startsWith("The core's reply could not be read: ")) << reply.constData();
    }
}

QString newReference() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

// The in-memory store keeps the keyring's rules, so tests of its callers meet the same refusals.
TEST(MemoryTokenStore, RefusesWhatTheKeyringRefuses) {
    MemoryTokenStore store;
    // An empty reference, a malformed one and a UUID in braces: all three operations refuse each
    // of them.
    for (const QString &bad : {QString(), QStringLiteral("not-a-uuid"), "{" + newReference() + "}"}) {
        EXPECT_EQ(errorOf([&] { await(store.save("t", bad)); }), "Invalid credential reference.");
        EXPECT_EQ(errorOf([&] { await(store.remove(bad)); }), "Invalid credential reference.");
        EXPECT_EQ(errorOf([&] { await(store.read(bad)); }), "Invalid credential reference.");
    }
    EXPECT_EQ(store.calls, 0) << "a refused reference never reaches the keyring";

    const QString reference = newReference();
    await(store.save("first", reference));
    // Saving under a reference already in use is an error, not an update, so a new token needs a
    // new reference.
    EXPECT_EQ(errorOf([&] { await(store.save("second", reference)); }),
              "Could not save the token in keyring (7).");
    EXPECT_EQ(await(store.read(reference)), QStringLiteral("first")) << "never replaced";
    // The second removal finds nothing and still succeeds. The journal relies on this when an item
    // is gone before its entry is settled.
    await(store.remove(reference));
    await(store.remove(reference)); // none there is success
    EXPECT_EQ(await(store.read(reference)), std::nullopt);

    // The injected failure applies to all three operations, also for valid references, and each
    // one words its own message around the code.
    store.failure = 4; // access denied: a locked keyring
    EXPECT_EQ(errorOf([&] { await(store.save("t", newReference())); }),
              "Could not save the token in keyring (4).");
    EXPECT_EQ(errorOf([&] { await(store.remove(reference)); }),
              "The connection was removed, but its token could not be deleted from keyring (4).");
    EXPECT_EQ(errorOf([&] { await(store.read(reference)); }),
              "Could not read the Corvanta token from keyring (4).");
}

} // namespace
