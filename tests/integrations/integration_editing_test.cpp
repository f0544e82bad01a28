/*
 * Follows an edit from the draft through the plan to the finished save. Planning turns the draft
 * and the connection being edited, if there is one, into request parameters, a credential
 * reference and the reference it replaces. Saving runs that plan against the journal, an in-memory
 * token store and a fake core. The fake's list reply echoes the last accepted save, so the
 * reconciliation around a save sees the old or the new reference in use, and that decides which
 * token survives.
 */
#include "core/core_error.h"
#include "core/memory_token_store.h"
#include "integrations/model/integration_credential_journal.h"
#include "integrations/model/integration_editing.h"
#include "platform/defaults.h"

#include "fake_core_fixture.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// Fixed, so that a test can tell the reference a connection already had from one generated by the
// plan.
const QString kOldRef = QStringLiteral("0b8f6a56-1d9c-4a7e-9d51-3c2f0e4a7b10");

// Revision 7 and the profile are set so that the plans can be checked for carrying them over or
// dropping them. The transport is left unset, which the draft must read as HTTP.
IntegrationConnection editedConnection() {
    IntegrationConnection connection;
    connection.id = QStringLiteral("conn-1");
    connection.name = QStringLiteral("Docs");
    connection.endpoint = QStringLiteral("https://tools.example/mcp");
    connection.credentialRef = kOldRef;
    connection.revision = 7;
    connection.profileId = QStringLiteral("profile-1");
    return connection;
}

// Takes raw JSON objects so that the caller can change a single field of a record before it is
// listed.
QByteArray listing(const QList<QJsonObject> &connections) {
    QJsonArray array;
    for (const QJsonObject &connection : connections)
        array.append(connection);
    return QJsonDocument(QJsonObject{{"connections", array}}).toJson(QJsonDocument::Compact);
}

// The length check rules out the braced form, which Qt also parses: 32 digits and 4 hyphens make
// 36 characters, braces make it 38.
bool isLowerUuid(const QString &text) {
    return !QUuid::fromString(text).isNull() && text == text.toLower() && text.size() == 36;
}

// As the journal refers to `defaults` and `tokens`, both are declared before it. `saved` holds the
// parameters of the last accepted save and stays empty until there is one.
class IntegrationSaveTest : public ::testing::Test {
protected:
    IntegrationSaveTest()
        : defaults(folder.filePath("defaults.json"))
        , journal(defaults, "default", [this](QString reference) { return tokens.remove(reference); }) {
        core.reply("team.integrations.validate", FakeReply::ok("{}"));
        // The core lists what it saved last: a save replaces the listed connection.
        core.on("team.integrations.save", [this](const QJsonObject &params) {
            saved = params;
            return FakeReply::ok("{}");
        });
        core.on("team.integrations.list", [this](const QJsonObject &) {
            // Before a save the list names `kOldRef`; afterwards it names whatever reference the
            // save sent, even an empty one.
            QJsonObject record = editedConnection().toJson();
            if (!saved.isEmpty())
                record.insert("credentialRef", saved.value("credentialRef"));
            return FakeReply::ok(listing({record}));
        });
    }

    // Plans and runs one save, returning the error's message or an empty string on success.
    // Without `editing` the plan adds a connection under "new-id".
    QString runSave(const std::optional<IntegrationConnection> &editing, const IntegrationDraft &draft) {
        const IntegrationSavePlan plan = planIntegrationSave(editing, QStringLiteral("new-id"), draft);
        try {
            await(saveIntegration(
                core, journal,
                [this](QString token, QString reference) { return tokens.save(token, reference); }, plan));
        } catch (const CoreError &error) {
            return error.message();
        }
        return {};
    }

    QTemporaryDir folder;
    Defaults defaults;
    MemoryTokenStore tokens;
    IntegrationCredentialJournal journal;
    FakeCore core;
    QJsonObject saved;
};

} // namespace

// Four plans are compared: adding with a token, adding with a blank one, editing without a token
// and editing with a new one. The last two start from the same draft, so their differences come
// from the token alone.
TEST(IntegrationEditing, PlansTheParametersOfEachKindOfSave) {
    IntegrationDraft adding;
    adding.name = QStringLiteral(" Docs ");
    adding.token = QStringLiteral("  tok  ");
    const IntegrationSavePlan added = planIntegrationSave(std::nullopt, QStringLiteral("new-id"), adding);
    // The token is trimmed, while the name goes out with its spaces.
    EXPECT_EQ(added.newToken, QStringLiteral("tok"));
    EXPECT_TRUE(isLowerUuid(added.reference));
    EXPECT_EQ(added.params.value("id").toString(), QStringLiteral("new-id"));
    EXPECT_EQ(added.params.value("name").toString(), QStringLiteral(" Docs "));
    EXPECT_EQ(added.params.value("profileId").toString(), QString());
    EXPECT_EQ(added.params.value("maxArgumentBytes").toInteger(), 65536);
    // A new connection has no revision to compare against, so the key is left out entirely.
    EXPECT_FALSE(added.params.contains("expectedRevision"));
    EXPECT_FALSE(added.replaced);

    IntegrationDraft blank = adding;
    blank.token = QStringLiteral("   ");
    const IntegrationSavePlan spaces = planIntegrationSave(std::nullopt, QStringLiteral("new-id"), blank);
    // Three spaces trim to nothing, so there is no token to store and the reference sent is empty.
    EXPECT_FALSE(spaces.newToken);
    EXPECT_EQ(spaces.params.value("credentialRef").toString(), QString());

    IntegrationDraft keeping;
    keeping.fill(editedConnection());
    EXPECT_EQ(keeping.transport, QStringLiteral("http")); // no transport reads as HTTP
    const IntegrationSavePlan kept =
        planIntegrationSave(editedConnection(), QStringLiteral("new-id"), keeping);
    // Without a new token the connection keeps its reference and profile, and its revision 7 is
    // sent as the one the edit is based on.
    EXPECT_EQ(kept.params.value("credentialRef").toString(), kOldRef);
    EXPECT_EQ(kept.params.value("profileId").toString(), QStringLiteral("profile-1"));
    EXPECT_EQ(kept.params.value("expectedRevision").toInteger(), 7);
    EXPECT_FALSE(kept.replaced);

    keeping.token = QStringLiteral("new");
    const IntegrationSavePlan replacing =
        planIntegrationSave(editedConnection(), QStringLiteral("new-id"), keeping);
    // A new token never reuses the old reference, since the store refuses to overwrite an existing
    // item. The profile is cleared as well, and the old reference is handed on as `replaced`.
    EXPECT_NE(replacing.reference, kOldRef);
    EXPECT_EQ(replacing.params.value("profileId").toString(), QString());
    EXPECT_EQ(replacing.replaced, kOldRef);

    // A current limit of 131072 adds a fifth choice at the end, labelled with its byte count;
    // 65536 adds none.
    EXPECT_EQ(integrationArgumentLimits(131072).size(), 5);
    EXPECT_EQ(integrationArgumentLimits(131072).last().first, QStringLiteral("131072 bytes"));
    EXPECT_EQ(integrationArgumentLimits(65536).size(), 4);
}

// Two tokens exist for a moment, the old and the new. The list after the save names only the new
// reference, so the old item is deleted and both are settled in the journal.
TEST_F(IntegrationSaveTest, ANewTokenReplacesTheOldItemOnceTheCoreHasIt) {
    tokens.tokens.insert(kOldRef, QStringLiteral("old"));
    IntegrationDraft draft;
    draft.fill(editedConnection());
    draft.token = QStringLiteral("new");
    EXPECT_EQ(runSave(editedConnection(), draft), QString());
    // The plan generated this reference, so the test has to read it from what the core received.
    const QString reference = saved.value("credentialRef").toString();
    EXPECT_EQ(tokens.tokens, (QMap<QString, QString>{{reference, QStringLiteral("new")}}));
    EXPECT_TRUE(journal.listed().isEmpty());
}

TEST_F(IntegrationSaveTest, ARefusedSaveLeavesNoNewTokenAndKeepsTheOld) {
    tokens.tokens.insert(kOldRef, QStringLiteral("old"));
    // Replaces the fixture's handler, so `saved` stays empty and the list goes on naming
    // `kOldRef`. The new token is therefore the orphan and the old one is kept.
    core.reply("team.integrations.save", FakeReply::failure("This connection was changed elsewhere."));
    IntegrationDraft draft;
    draft.fill(editedConnection());
    draft.token = QStringLiteral("new");
    EXPECT_EQ(runSave(editedConnection(), draft), QStringLiteral("This connection was changed elsewhere."));
    EXPECT_EQ(tokens.tokens, (QMap<QString, QString>{{kOldRef, QStringLiteral("old")}}));
    EXPECT_TRUE(journal.listed().isEmpty());
}

TEST_F(IntegrationSaveTest, EditingWithoutATokenTouchesNoKeyringAndBlankTokensStoreNothing) {
    IntegrationDraft draft;
    draft.fill(editedConnection());
    EXPECT_EQ(runSave(editedConnection(), draft), QString());
    // Neither the save nor the reconciliations around it reach the token store when the reference
    // is unchanged.
    EXPECT_EQ(tokens.calls, 0);

    // A blank token when adding sends an empty reference and stores nothing; the core's refusal shows.
    core.reply("team.integrations.validate", FakeReply::failure("Enter the agent token from Access."));
    IntegrationDraft adding;
    adding.name = QStringLiteral("Docs");
    adding.token = QStringLiteral("  ");
    EXPECT_EQ(runSave(std::nullopt, adding), QStringLiteral("Enter the agent token from Access."));
    EXPECT_EQ(tokens.calls, 0);
    EXPECT_TRUE(journal.listed().isEmpty());
}

TEST_F(IntegrationSaveTest, ALockedKeyringShowsItsCodeAndSavesNothing) {
    tokens.failure = 9; // the keychain library's AccessDenied
    IntegrationDraft adding;
    adding.name = QStringLiteral("Docs");
    adding.token = QStringLiteral("tok");
    EXPECT_EQ(runSave(std::nullopt, adding), QStringLiteral("Could not save the token in keyring (9)."));
    // The token is stored before the core is asked to save. In the other order, a failing keyring
    // would leave a connection whose reference leads to no token.
    EXPECT_EQ(core.count("team.integrations.save"), 0);
}
