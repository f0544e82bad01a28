/*
 * Drives the credential journal against a defaults file in a temporary folder, an in-memory token
 * store and a scripted core. The tests put references in the journal, script which of them the
 * core still uses, then run a reconciliation or a mutation. The outcome is read from the journal's
 * list, the JSON file and the tokens left in the store. A mutation reconciles, runs its action and
 * reconciles again, all under one lock, so the failure and ordering tests script the core's list
 * reply for each of those steps.
 */
#include "core/core_error.h"
#include "core/memory_token_store.h"
#include "integrations/model/integration_credential_journal.h"
#include "platform/defaults.h"

#include "connection_listing_json.h"
#include "fake_core_fixture.h"
#include "test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// A random UUID in lower case without braces, the form the journal accepts; the braced form is
// dropped, as a test below shows.
QString journalReference() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

// Returns the message of a thrown CoreError, or an empty string when `work` ends normally. Other
// exception types pass through and fail the test.
QString journalError(const std::function<void()> &work) {
    try {
        work();
    } catch (const CoreError &error) {
        return error.message();
    }
    return {};
}

// The members depend on their order of declaration: `defaults` needs the folder's path, and the
// journal holds `defaults` and a callback into `tokens`. Destruction runs the other way, so the
// journal goes before what it refers to, and the folder is deleted last.
class IntegrationJournalTest : public ::testing::Test {
protected:
    // The callback is how the journal deletes an orphan; here it reaches the in-memory store, so
    // no keyring is needed.
    IntegrationJournalTest()
        : defaults(folder.filePath("defaults.json"))
        , journal(defaults, "default", [this](QString reference) { return tokens.remove(reference); }) {}

    // The core lists connections using `used`; every other listed token is an orphan.
    void coreUses(const QStringList &used) {
        core.reply("team.integrations.list", FakeReply::ok(connectionsUsing(used)));
    }

    // What the file on disk holds under the journal's key.
    QJsonValue onDisk() {
        // Reads the file itself instead of asking `defaults`, so a value held only in memory does
        // not pass for a written one.
        QFile file(defaults.filePath());
        // An unreadable file gives a null value and a missing key an undefined one. Neither equals
        // an array, so the comparisons in the tests fail in both cases.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().value(journal.key());
    }

    QTemporaryDir folder;
    Defaults defaults;
    MemoryTokenStore tokens;
    IntegrationCredentialJournal journal;
    FakeCore core;
};

TEST_F(IntegrationJournalTest, TrackIsOnDiskWhenItReturns) {
    const QString reference = journalReference();
    await(journal.track(reference));
    await(journal.track(reference));
    EXPECT_EQ(journal.listed(), QSet<QString>{reference}) << "tracked twice, stored once";
    EXPECT_EQ(onDisk(), QJsonArray{reference}) << "written before track returned";
    EXPECT_EQ(journal.key(), "integrationCredentialCleanup.default");
}

// Three fates in one pass: `used` keeps its token and loses only its journal entry, `orphan` loses
// both, and `gone` has no token, which the store counts as a successful removal, so its entry is
// cleared too.
TEST_F(IntegrationJournalTest, ReconciliationKeepsUsedTokensAndDeletesOrphans) {
    const QString used = journalReference();
    const QString orphan = journalReference();
    const QString gone = journalReference(); // its item is already deleted
    tokens.tokens = {{used, "u"}, {orphan, "o"}};
    for (const QString &reference : {used, orphan, gone})
        await(journal.track(reference));
    coreUses({used});
    await(journal.reconcile(core));
    EXPECT_TRUE(journal.listed().isEmpty());
    // The key stays in the file with an empty array once the last entry is settled.
    EXPECT_EQ(onDisk(), QJsonArray());
    EXPECT_EQ(tokens.tokens.keys(), QList<QString>{used});

    // An empty list still asks the core.
    await(journal.reconcile(core));
    EXPECT_EQ(core.count("team.integrations.list"), 2);
}

// A reference that names no keyring item (the empty one a blank token leaves, or a malformed one from
// elsewhere) is settled without a keyring call; else every pass would fail on it and lock every change.
TEST_F(IntegrationJournalTest, ReferencesThatAreNoUuidAreDroppedWithoutAKeyringCall) {
    await(journal.track(QString()));
    await(journal.track("not-a-reference"));
    EXPECT_TRUE(journal.listed().isEmpty()) << "track skips them";
    // Written straight into the defaults, because `track` would filter these out. The braced entry
    // is a UUID that Qt can parse, so the journal's check must be stricter than parsing.
    defaults.setValue(journal.key(), QJsonArray{"", "x-y", "{" + journalReference() + "}"});
    coreUses({});
    // The store throws on such references, so a pass that handed one over would end in an error
    // here instead of clearing the list.
    await(journal.reconcile(core));
    EXPECT_TRUE(journal.listed().isEmpty());
    EXPECT_EQ(tokens.calls, 0);

    // A mutation runs its action only after its first reconciliation succeeds, so `ran` shows that
    // no bad entry is left to block changes.
    bool ran = false;
    await(journal.mutation(core, [&]() -> QCoro::Task<void> {
        ran = true;
        co_return;
    }));
    EXPECT_TRUE(ran);
}

TEST_F(IntegrationJournalTest, MalformedListReadsAsEmpty) {
    // The mixed array counts as malformed as a whole: "a" is not salvaged from it.
    for (const QJsonValue &value : {QJsonValue("text"), QJsonValue(QJsonArray{"a", 1}), QJsonValue(3)}) {
        defaults.setValue(journal.key(), value);
        EXPECT_TRUE(journal.listed().isEmpty());
    }
}

TEST_F(IntegrationJournalTest, AFailedDeletionStopsThePassAndKeepsTheRest) {
    const QStringList references{journalReference(), journalReference(), journalReference()};
    for (const QString &reference : references)
        await(journal.track(reference));
    // From here the store's operations fail with this code, which shows up in brackets in the
    // message.
    tokens.failure = 4;
    coreUses({});
    EXPECT_EQ(journalError([&] { await(journal.reconcile(core)); }),
              "The connection was removed, but its token could not be deleted from keyring (4).");
    EXPECT_EQ(journal.listed().size(), 3) << "the failing reference and those not visited stay";
    // One call for three orphans: the pass ends at the first failure instead of trying the others.
    EXPECT_EQ(tokens.calls, 1);
    // Nothing is tracked again before the second pass; the entries kept by the failed one are what
    // make the retry possible.
    tokens.failure.reset();
    await(journal.reconcile(core));
    EXPECT_TRUE(journal.listed().isEmpty());
}

TEST_F(IntegrationJournalTest, MutationFailureRules) {
    const QString reference = journalReference();
    // The reconciliation before the action fails: the action never runs.
    for (const FakeReply &reply :
         {FakeReply::failure("Core gone."), FakeReply::ok("{}"), FakeReply::ok("nope")}) {
        // The three replies fail at different stages: the call is refused, the object has no
        // connection list, and the text is not JSON.
        core.reply("team.integrations.list", reply);
        bool ran = false;
        const QString error = journalError([&] {
            await(journal.mutation(core, [&]() -> QCoro::Task<void> {
                ran = true;
                co_return;
            }));
        });
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(ran);
        EXPECT_FALSE(journal.locked()) << "the lock is released on every way out";
    }
    // Taking a missing list for an empty one would turn every tracked token into an orphan and
    // delete it, so the pass throws instead.
    core.reply("team.integrations.list", FakeReply::ok("{}"));
    EXPECT_EQ(journalError([&] { await(journal.reconcile(core)); }), "Could not read saved connections.");

    // The action tracks and stores a token, then fails: the token is deleted, the action's error thrown.
    coreUses({});
    // The first reconciliation finds an empty journal. The action then leaves one entry and one
    // token, and since the core lists no connection using them, the second reconciliation removes
    // both before the error reaches the caller.
    const QString error = journalError([&] {
        await(journal.mutation(core, [&]() -> QCoro::Task<void> {
            QCoro::Task<void> tracking = journal.track(reference);
            co_await std::move(tracking);
            QCoro::Task<void> saving = tokens.save("secret", reference);
            co_await std::move(saving);
            throw CoreError("Refused by the core.");
        }));
    });
    EXPECT_EQ(error, "Refused by the core.");
    EXPECT_TRUE(tokens.tokens.isEmpty());
    EXPECT_TRUE(journal.listed().isEmpty());

    // The reconciliation after a successful action fails: ignored, the entry waits for the next one.
    int lists = 0;
    // List call 1 is the reconciliation before the action and succeeds; call 2 is the one after it
    // and fails.
    core.on("team.integrations.list", [&](const QJsonObject &) {
        return ++lists == 1 ? FakeReply::ok(connectionsUsing({})) : FakeReply::failure("Core gone.");
    });
    await(journal.mutation(core, [&]() -> QCoro::Task<void> {
        QCoro::Task<void> tracking = journal.track(reference);
        co_await std::move(tracking);
    }));
    EXPECT_EQ(journal.listed(), QSet<QString>{reference});
}

// Both mutations suspend on core calls, yet the second starts only when the first has ended, and a
// reconciliation asked for meanwhile waits its turn.
TEST_F(IntegrationJournalTest, TheLockServesCallersInOrder) {
    coreUses({});
    core.reply("team.integrations.save", FakeReply::ok("{}"));
    // Replies to the save are kept back until `releaseNext`, which freezes a change halfway while
    // it owns the lock.
    core.hold("team.integrations.save");
    QStringList order;
    // `name` is taken by value so that it lives in the coroutine's frame across the suspension.
    const auto change = [&](QString name) -> QCoro::Task<void> {
        order.append(name + " start");
        QCoro::Task<QByteArray> saving = core.call("team.integrations.save", {});
        const QByteArray reply = co_await std::move(saving);
        Q_UNUSED(reply);
        order.append(name + " end");
    };
    bool firstDone = false, secondDone = false, reconciled = false;
    const auto run = [](QCoro::Task<void> task, bool &done) -> QCoro::Task<void> {
        co_await std::move(task);
        done = true;
    };
    // The mutation gets a callable, not a started task, so `change` begins only once the lock is
    // granted.
    QCoro::Task<void> first = run(journal.mutation(core, [&] { return change("first"); }), firstDone);
    QCoro::Task<void> second = run(journal.mutation(core, [&] { return change("second"); }), secondDone);
    QCoro::Task<void> third = run(journal.reconcile(core), reconciled);
    ASSERT_TRUE(spinUntil([&] { return core.heldCount() == 1; }));
    // Gives a second change that ignored the lock the chance to start and show up in `order`.
    ASSERT_TRUE(spinPastPosted()) << "what the changes handed on never ran";
    EXPECT_EQ(order, QStringList{"first start"});
    EXPECT_EQ(core.heldCount(), 1) << "the second change waits for the lock";
    EXPECT_FALSE(reconciled);
    core.releaseNext();
    // Three entries are "first start", "first end" and "second start"; the one held call is now
    // the second change's save.
    ASSERT_TRUE(spinUntil([&] { return core.heldCount() == 1 && order.size() == 3; }))
        << order.join(", ").toStdString() << " held " << core.heldCount() << " locked " << journal.locked();
    EXPECT_TRUE(firstDone);
    EXPECT_FALSE(reconciled) << "the reconciliation asked later waits behind the second change";
    core.releaseNext();
    ASSERT_TRUE(spinUntil([&] { return reconciled; }));
    EXPECT_EQ(order, (QStringList{"first start", "first end", "second start", "second end"}));
    EXPECT_TRUE(secondDone);
    EXPECT_FALSE(journal.locked());
}

// Both journals share one defaults file and one token store and differ only in the workspace,
// which ends up in the key. The core uses neither token, so `theirs` survives only because the
// development journal never looks at the other key.
TEST_F(IntegrationJournalTest, EachWorkspaceKeepsItsOwnList) {
    IntegrationCredentialJournal development(defaults, "/home/me/kelm-dev",
                                             [this](QString reference) { return tokens.remove(reference); });
    EXPECT_EQ(development.key(), "integrationCredentialCleanup./home/me/kelm-dev");
    const QString mine = journalReference();
    const QString theirs = journalReference();
    tokens.tokens = {{mine, "m"}, {theirs, "t"}};
    await(journal.track(theirs));
    await(development.track(mine));
    coreUses({});
    await(development.reconcile(core));
    EXPECT_EQ(tokens.tokens.keys(), QList<QString>{theirs}) << "the other workspace's list is untouched";
    EXPECT_EQ(journal.listed(), QSet<QString>{theirs});
}

} // namespace
