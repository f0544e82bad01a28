/*
 * Runs the pairing model against a scripted core, from the start request through opening the
 * program and polling the status to storing the token, saving the connection and testing it. The
 * fixture's callbacks stand in for the program opener and the keyring, so a test reads the outcome
 * from the model's phase and error, the requests the core counted and the tokens left behind. Some
 * tests press the sheet's own buttons instead, and others hold back a core reply to act at a
 * chosen moment. The last test covers finding the installed program through its desktop entry.
 */
#include "core/core_error.h"
#include "core/memory_token_store.h"
#include "integrations/access_app_selection.h"
#include "integrations/access_pairing_sheet.h"
#include "integrations/model/access_application.h"
#include "integrations/model/access_pairing_model.h"
#include "integrations/model/integration_credential_journal.h"
#include "platform/defaults.h"
#include "ui/text/inline_error.h"

#include "fake_core_fixture.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// Ends the error of a failure that comes once Access has handed over a credential; failures before
// that are expected without it. The leading space is part of the text, as tests append it straight
// to the first sentence.
const QString kSuffix =
    QStringLiteral(" Check Integrations before retrying. If the connection was not saved, "
                   "revoke the unused Kelm credential in Access.");

QByteArray pairingJson(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A complete start reply with `fields` laid over it. A null or undefined value takes its key out,
// so {"id", Null} gives a reply with no id at all, while {"url", "::not a url"} replaces the url
// and leaves the other three fields as they are.
FakeReply startReply(QJsonObject fields = {}) {
    QJsonObject reply{{"id", "flow-1"},
                      {"url", "http://127.0.0.1:4000/pair?secret=s"},
                      {"appPath", "/opt/access/bin/access"},
                      {"verification", "AB-12"}};
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it.value().isUndefined() || it.value().isNull())
            reply.remove(it.key());
        else
            reply.insert(it.key(), it.value());
    }
    return FakeReply::ok(pairingJson(reply));
}

// The approved status. Tests look for "tok" in the token store and "prof-9" as the profile, so a
// change here has to be made there too.
FakeReply completeReply() {
    return FakeReply::ok(
        pairingJson({{"status", "complete"}, {"access_token", "tok"}, {"profile_id", "prof-9"}}));
}

class AccessPairingTest : public ::testing::Test {
protected:
    // The model saves tokens into the same store the journal removes them from, so `tokens` shows
    // what is left after both have acted. The replies set here make a whole pairing succeed; a
    // test replaces just the one it is about.
    AccessPairingTest()
        : defaults(folder.filePath("defaults.json"))
        , journal(defaults, "default", [this](QString reference) { return tokens.remove(reference); })
        , model(
              [this](QString url, QString path) -> QCoro::Task<void> {
                  // Recorded before the failure is raised, so a refused opening is still listed.
                  // The co_return below makes this lambda a coroutine, which is why the exception
                  // reaches the code awaiting the task.
                  opened.append({url, path});
                  if (openFails)
                      throw CoreError("Could not open Access. Check the selected application and try again.");
                  co_return;
              },
              &journal, [this](QString token, QString reference) { return tokens.save(token, reference); }) {
        // Keeps tests that go through several pending statuses short.
        model.setPollInterval(std::chrono::milliseconds(1));
        core.reply("team.integrations.pairing.start", startReply());
        core.reply("team.integrations.pairing.status", completeReply());
        core.reply("team.integrations.pairing.cancel", FakeReply::ok("{}"));
        core.reply("team.integrations.validate", FakeReply::ok("{}"));
        // The core records a connection only when the save succeeds; the list shows what it recorded.
        core.on("team.integrations.save", [this](const QJsonObject &params) {
            // Read at each request, so a test can set or clear the refusal after the fixture is
            // built. A refused save returns before the append, which keeps `saved` to accepted
            // connections.
            if (saveRefusal)
                return FakeReply::failure(*saveRefusal);
            saved.append(params);
            return FakeReply::ok("{}");
        });
        core.reply("team.integrations.test", FakeReply::ok("{\"tools\":3}"));
        // Lists what has been saved, so the journal keeps the saved token.
        core.on("team.integrations.list", [this](const QJsonObject &) {
            QJsonArray list;
            // Each record is the saved parameters, credentialRef included, plus the fields the
            // core adds itself. An empty list would tell the journal that no connection uses the
            // token.
            for (const QJsonObject &params : saved) {
                QJsonObject record = params;
                record.insert("provider", "corvanta");
                record.insert("revision", 1);
                record.insert("members", QJsonArray());
                list.append(record);
            }
            return FakeReply::ok(pairingJson({{"connections", list}}));
        });
    }

    void startPairing(const QString &name = "Corvanta Access") {
        model.start(core, "/opt/access/bin/access", name, [this] { ++savedCalls; });
    }

    // Waits for the end of a run, whichever way it ends: ready, saved, failed or idle. Call it
    // after a start, as a model at rest is not busy and it would return at once.
    bool settle() {
        return spinUntil([this] { return !model.busy(); });
    }

    // The order of these members matters, as they are built from top to bottom: `defaults` needs
    // the folder, `journal` needs the defaults, and `model` takes a pointer to the journal. They
    // are destroyed in reverse, so the core goes before the model.
    QTemporaryDir folder;
    Defaults defaults;
    MemoryTokenStore tokens;
    IntegrationCredentialJournal journal;
    QList<QPair<QString, QString>> opened;
    bool openFails = false;
    int savedCalls = 0;
    // Unset, the core accepts the save; set, it refuses with this text.
    std::optional<QString> saveRefusal;
    QList<QJsonObject> saved;
    AccessPairingModel model;
    FakeCore core;
};

TEST_F(AccessPairingTest, ApprovedPairingSavesAStdioConnectionAndTestsIt) {
    // The reply names another program than the one startPairing passes, so the checks below can
    // tell which of the two is opened and saved.
    core.reply("team.integrations.pairing.start", startReply({{"appPath", "/elsewhere/access"}}));
    int polls = 0;
    // The first and second polls count to 1 and 2 and are answered as pending; the third makes 3 <
    // 3 false and gets the credential.
    core.on("team.integrations.pairing.status", [&](const QJsonObject &) {
        return ++polls < 3 ? FakeReply::ok("{\"status\":\"pending\"}") : completeReply();
    });
    startPairing("  Spaced  ");
    ASSERT_TRUE(settle());
    EXPECT_EQ(model.phase(), "ready");
    EXPECT_EQ(model.error(), std::nullopt);
    EXPECT_EQ(model.verification(), "AB-12");
    EXPECT_EQ(model.profileId(), "prof-9");
    EXPECT_EQ(polls, 3) << "pending statuses poll again";
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].second, "/elsewhere/access") << "the reply's path is opened";
    EXPECT_EQ(savedCalls, 1);

    // What is validated must be what is saved, so the two requests are compared whole before the
    // single fields are checked.
    const QJsonObject params = core.paramsOf("team.integrations.save").value(0);
    EXPECT_EQ(core.paramsOf("team.integrations.validate").value(0), params);
    EXPECT_EQ(params.value("name"), "  Spaced  ") << "sent untrimmed";
    EXPECT_EQ(params.value("transport"), "stdio");
    EXPECT_EQ(params.value("appPath"), "/elsewhere/access") << "and saved";
    EXPECT_EQ(params.value("profileId"), "prof-9");
    EXPECT_EQ(params.value("endpoint"), "");
    EXPECT_EQ(params.value("allowInsecure"), false);
    EXPECT_FALSE(params.contains("expectedRevision"));
    EXPECT_FALSE(params.contains("maxArgumentBytes"));
    const QString reference = params.value("credentialRef").toString();
    EXPECT_EQ(reference, reference.toLower());
    // Comparing the whole map proves two things at once: the token is stored under the very
    // reference the connection carries, and no other token was left behind.
    EXPECT_EQ(tokens.tokens, (QMap<QString, QString>{{reference, "tok"}}));
    EXPECT_TRUE(journal.listed().isEmpty()) << "settled: the core uses it";
    EXPECT_EQ(core.paramsOf("team.integrations.test").value(0).value("connectionId"), params.value("id"));
    EXPECT_EQ(core.count("team.integrations.pairing.cancel"), 0) << "a finished flow is never cancelled";
}

// Each failure before the credential, with whether the flow is cancelled.
TEST_F(AccessPairingTest, FailuresBeforeTheCredential) {
    const struct {
        const char *name;
        FakeReply start;
        FakeReply status;
        bool openFails;
        // Null accepts whatever message the model gives, as long as it is not empty.
        const char *error;
        // Zero where there is nothing to cancel: no id came back (NoId, StartNotJson), or the flow
        // had already reported itself complete (Incomplete). In the other cases an id is known and
        // the flow still open, so one cancel is due.
        int cancels;
    } cases[] = {
        {"NoId", startReply({{"id", QJsonValue::Null}}), completeReply(), false, "Could not start pairing.",
         0},
        {"NoVerification", startReply({{"verification", QJsonValue::Null}}), completeReply(), false,
         "Could not start pairing.", 1},
        {"BadUrl", startReply({{"url", "::not a url"}}), completeReply(), false, "Could not start pairing.",
         1},
        {"StartNotJson", FakeReply::ok("<html>"), completeReply(), false, nullptr, 0},
        {"OpenFails", startReply(), completeReply(), true,
         "Could not open Access. Check the selected application and try again.", 1},
        {"Declined", startReply(), FakeReply::ok("{\"status\":\"failed\",\"error\":\"Declined in Access.\"}"),
         false, "Declined in Access.", 1},
        {"Expired", startReply(), FakeReply::ok("{\"status\":\"failed\"}"), false,
         "Pairing expired. Start again.", 1},
        {"StatusFails", startReply(), FakeReply::failure("The core timed out."), false, "The core timed out.",
         1},
        {"Incomplete", startReply(), FakeReply::ok("{\"status\":\"complete\",\"access_token\":\"t\"}"), false,
         "Access returned an incomplete credential.", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Hides the fixture's core, so the request counts start from zero in each case. The model
        // is shared, which also shows that a new start works after any of the earlier failures.
        // The run has to settle before this core goes out of scope.
        FakeCore core;
        core.reply("team.integrations.pairing.start", c.start);
        core.reply("team.integrations.pairing.status", c.status);
        // The cancel itself fails, and its message must not take the place of the error that ended
        // the pairing.
        core.reply("team.integrations.pairing.cancel", FakeReply::failure("ignored"));
        // Set for each case, so the one refused opening does not carry over into the cases after
        // it.
        openFails = c.openFails;
        model.start(core, "/opt/access", "Access", [this] { ++savedCalls; });
        ASSERT_TRUE(settle());
        EXPECT_EQ(model.phase(), "failed");
        if (c.error)
            EXPECT_EQ(model.error(), QString::fromLatin1(c.error)) << "no suffix before the credential";
        else
            EXPECT_TRUE(model.error() && !model.error()->isEmpty());
        EXPECT_EQ(core.count("team.integrations.pairing.cancel"), c.cancels);
        EXPECT_EQ(model.flowId(), std::nullopt);
        EXPECT_EQ(core.count("team.integrations.save"), 0);
    }
    EXPECT_EQ(savedCalls, 0);
    EXPECT_TRUE(tokens.tokens.isEmpty());
}

TEST_F(AccessPairingTest, SaveFailureKeepsTheProfileAndLeavesNoToken) {
    // The refusal comes when the token is already stored, so this covers the clean-up as well as
    // the message.
    saveRefusal = "The name is taken.";
    startPairing();
    ASSERT_TRUE(settle());
    EXPECT_EQ(model.phase(), "failed");
    EXPECT_EQ(model.error(), "The name is taken." + kSuffix);
    EXPECT_EQ(model.profileId(), "prof-9");
    EXPECT_EQ(savedCalls, 0);
    EXPECT_TRUE(tokens.tokens.isEmpty()) << "the journal deleted the stored token";
    EXPECT_TRUE(journal.listed().isEmpty());

    // A keyring that cannot store: the same rule, the code in the message.
    saveRefusal.reset();
    // The store now refuses to save, and this number comes back in the message. The save count of
    // 1 checked below is the refused save from the first half, so this run added none.
    tokens.failure = 5;
    startPairing();
    ASSERT_TRUE(settle());
    EXPECT_EQ(model.error(), "Could not save the token in keyring (5)." + kSuffix);
    EXPECT_EQ(core.count("team.integrations.save"), 1) << "not saved without its token";
    EXPECT_TRUE(saved.isEmpty());
}

// A failed check comes after the save, so it undoes nothing: the phase is "saved" rather than
// "ready", the saved callback has run, and the token stays because the connection uses it.
TEST_F(AccessPairingTest, FailedTestLeavesTheConnectionSaved) {
    core.reply("team.integrations.test", FakeReply::failure("Access is not running."));
    startPairing();
    ASSERT_TRUE(settle());
    EXPECT_EQ(model.phase(), "saved");
    EXPECT_EQ(savedCalls, 1);
    EXPECT_EQ(model.error(),
              "The connection is saved, but its check failed. Access is not running. Use Test in "
              "Integrations after correcting it.");
    EXPECT_EQ(tokens.tokens.size(), 1);
}

TEST_F(AccessPairingTest, CancelWhileWaitingEndsIdleAndDropsTheFlow) {
    core.reply("team.integrations.pairing.status", FakeReply::ok("{\"status\":\"pending\"}"));
    model.setPollInterval(std::chrono::hours(1)); // only the cancel ends this wait
    startPairing();
    // Once the first status is asked for, the flow is open and its id is known, so the cancel has
    // something to end.
    ASSERT_TRUE(spinUntil([&] { return core.count("team.integrations.pairing.status") == 1; }));
    EXPECT_EQ(model.phase(), "waiting");
    model.start(core, "/x", "again", {});
    EXPECT_EQ(core.count("team.integrations.pairing.start"), 1) << "start while busy changes nothing";
    model.cancel();
    model.cancel();
    ASSERT_TRUE(settle());
    EXPECT_EQ(model.phase(), "idle");
    EXPECT_EQ(model.error(), std::nullopt);
    EXPECT_EQ(model.verification(), "AB-12") << "kept until the next start";
    const int cancels = core.count("team.integrations.pairing.cancel");
    // One to three requests are accepted, so the test does not fix how many the two cancel calls
    // lead to. What counts is that the flow is cancelled at least once and that each request names
    // it.
    EXPECT_GE(cancels, 1);
    EXPECT_LE(cancels, 3);
    for (const QJsonObject &params : core.paramsOf("team.integrations.pairing.cancel"))
        EXPECT_EQ(params.value("id"), "flow-1");
}

TEST_F(AccessPairingTest, ASheetClosedBeforeTheCoreAnswersStillEndsTheFlow) {
    // Cancelled by hand, or gone with its sheet: either way the flow the core opens is cancelled.
    for (const bool sheetGone : {false, true}) {
        SCOPED_TRACE(sheetGone ? "sheet gone" : "cancelled");
        // The fixture's core serves both rounds, so its count carries over: the first round waits
        // for it to reach 1, the second for 2.
        const int cancelsBefore = core.count("team.integrations.pairing.cancel");
        // While the reply is held the flow's id is unknown, so the cancel request cannot go out
        // until the reply is released.
        core.hold("team.integrations.pairing.start");
        if (sheetGone) {
            // No model is passed in, so the pairing does not run on the fixture's model.
            // Destroying the sheet before the reply is released makes the answer arrive with
            // nothing left on screen to receive it.
            auto sheet = std::make_unique<AccessPairingSheet>(core, [] {});
            sheet->findChild<AccessAppSelection *>()->setPath("/opt/access/bin/access");
            sheet->show();
            auto *start = sheet->findChild<QPushButton *>(QStringLiteral("pairingStart"));
            ASSERT_TRUE(start);
            start->click();
            ASSERT_TRUE(spinUntil([&] { return core.heldCount() == 1; }));
            sheet->reject();
            sheet.reset();
        } else {
            startPairing();
            ASSERT_TRUE(spinUntil([&] { return core.heldCount() == 1; }));
            model.cancel();
        }
        ASSERT_TRUE(core.releaseNext());
        ASSERT_TRUE(
            spinUntil([&] { return core.count("team.integrations.pairing.cancel") == cancelsBefore + 1; }));
        EXPECT_EQ(core.paramsOf("team.integrations.pairing.cancel").last().value("id"), "flow-1");
        EXPECT_EQ(core.count("team.integrations.pairing.status"), 0) << "nobody waits on a closed pairing";
        core.hold("team.integrations.pairing.start", false);
    }
}

// What the sheet shows and offers through a pairing that Access approves, and one it declines.
TEST_F(AccessPairingTest, TheSheetWalksThroughApprovalAndAFailure) {
    // Matches the label's whole text. isVisibleTo asks whether the label is hidden inside the
    // sheet, so the answer does not depend on the sheet's window being on screen.
    const auto visibleText = [](QWidget &sheet, const QString &text) {
        for (QLabel *label : sheet.findChildren<QLabel *>()) {
            if (label->text() == text && label->isVisibleTo(&sheet))
                return true;
        }
        return false;
    };
    // The approved round has to come first: the declined round replaces the status reply on the
    // shared core, and nothing puts the approving one back.
    for (const bool approved : {true, false}) {
        SCOPED_TRACE(approved ? "approved" : "declined");
        if (!approved)
            core.reply(
                "team.integrations.pairing.status",
                FakeReply::ok(R"({"status":"failed","error":"Access declined the pairing request."})"));
        else
            core.hold("team.integrations.pairing.status");
        // A new model for each round, so the second sheet does not open on the first one's result.
        // It is declared before the sheet that points to it and so outlives it.
        AccessPairingModel pairing(
            [](QString, QString) -> QCoro::Task<void> { co_return; }, &journal,
            [this](QString token, QString reference) { return tokens.save(token, reference); });
        pairing.setPollInterval(std::chrono::milliseconds(1));
        AccessPairingSheet sheet(
            core, [] {}, &pairing);
        sheet.findChild<AccessAppSelection *>()->setPath("/opt/access/bin/access");
        sheet.show();
        auto *start = sheet.findChild<QPushButton *>(QStringLiteral("pairingStart"));
        ASSERT_TRUE(start);
        EXPECT_EQ(start->text(), QStringLiteral("Open Access and pair"));
        start->click();
        if (approved) {
            // Waiting: the text to compare shows, and only Cancel is offered.
            ASSERT_TRUE(spinUntil([&] { return core.heldCount() == 1; }));
            EXPECT_TRUE(visibleText(sheet, QStringLiteral("AB-12")));
            EXPECT_TRUE(visibleText(sheet, QStringLiteral("Waiting for approval in Access\u2026")));
            EXPECT_FALSE(start->isVisibleTo(&sheet));
            // The hold is lifted before the held reply goes out, so that a further status request
            // would be answered instead of held.
            core.hold("team.integrations.pairing.status", false);
            ASSERT_TRUE(core.releaseNext());
        }
        ASSERT_TRUE(spinUntil([&] { return !pairing.busy(); }));
        QPushButton *close = nullptr;
        // Takes the last button found that is not the start button. A button that comes later
        // among the sheet's children would be picked in its place.
        for (QPushButton *button : sheet.findChildren<QPushButton *>()) {
            if (button != start)
                close = button;
        }
        ASSERT_TRUE(close);
        if (approved) {
            EXPECT_TRUE(visibleText(sheet, QStringLiteral("Connected to Access")));
            EXPECT_TRUE(visibleText(sheet, QStringLiteral("Access profile: prof-9")));
            EXPECT_EQ(close->text(), QStringLiteral("Done"));
            EXPECT_FALSE(start->isVisibleTo(&sheet));
        } else {
            EXPECT_EQ(sheet.findChild<InlineError *>()->text(),
                      QStringLiteral("Access declined the pairing request."));
            EXPECT_EQ(start->text(), QStringLiteral("Start new pairing"));
            EXPECT_TRUE(start->isVisibleTo(&sheet));
            EXPECT_EQ(close->text(), QStringLiteral("Cancel"));
        }
        close->click();
        EXPECT_FALSE(sheet.isVisible());
    }
}

// Without Access registered on this computer, the row says so rather than naming a place that cannot hold
// it, and "Open Access and pair" offers the choice of the program at once; the pairing goes on with the
// program chosen, and a cancelled choice starts nothing.
TEST_F(AccessPairingTest, WithoutAccessTheSheetSaysSoAndOffersTheChoiceAtOnce) {
    // The cancelled choice goes first, as each round expects no start request so far and an idle
    // model; after a finished pairing neither would hold.
    for (const bool choose : {false, true}) {
        SCOPED_TRACE(choose ? "chosen" : "choice cancelled");
        AccessPairingSheet sheet(
            core, [] {}, &model);
        auto *app = sheet.findChild<AccessAppSelection *>();
        // Clears the path, so the outcome does not depend on whether Access is installed on the
        // machine running the test.
        app->setPath(QString());
        sheet.show();
        QStringList shown;
        for (QLabel *label : app->findChildren<QLabel *>())
            shown.append(label->text());
        EXPECT_EQ(shown, QStringList{"Access was not found on this computer."});
        auto *start = sheet.findChild<QPushButton *>(QStringLiteral("pairingStart"));
        ASSERT_TRUE(start);
        EXPECT_EQ(start->text(), QStringLiteral("Open Access and pair"));
        start->click();
        QFileDialog *chooser = nullptr;
        // The chooser may appear only after the click has returned, so the search is repeated
        // until it exists and is visible.
        ASSERT_TRUE(spinUntil([&] {
            chooser = sheet.findChild<QFileDialog *>();
            return chooser && chooser->isVisible();
        }));
        EXPECT_EQ(core.count("team.integrations.pairing.start"), 0) << "no pairing without a program";
        EXPECT_EQ(model.phase(), "idle");
        if (!choose) {
            chooser->reject();
            // Runs what is already queued before counting, as a pairing started from a posted
            // event would otherwise be missed and the zero below would prove nothing.
            ASSERT_TRUE(spinPastPosted()) << "what closing the chooser handed on never ran";
            EXPECT_EQ(core.count("team.integrations.pairing.start"), 0);
            EXPECT_TRUE(app->path().isEmpty());
            continue;
        }
        // Sends the chooser's signal directly, so no such file has to exist on the machine.
        emit chooser->fileSelected("/opt/access/bin/access");
        ASSERT_TRUE(settle());
        ASSERT_EQ(core.count("team.integrations.pairing.start"), 1);
        EXPECT_EQ(core.paramsOf("team.integrations.pairing.start").first().value("appPath"),
                  "/opt/access/bin/access");
        EXPECT_EQ(model.phase(), "ready");
    }
}

// With the save on its way to the core, the connection may already be recorded, so neither a
// cancel nor a second start has an effect: the run ends "ready" and the flow is not cancelled.
TEST_F(AccessPairingTest, CancelWhileSavingChangesNothing) {
    core.hold("team.integrations.save");
    startPairing();
    ASSERT_TRUE(spinUntil([&] { return core.heldCount() == 1; }));
    EXPECT_EQ(model.phase(), "saving");
    model.cancel();
    model.start(core, "/x", "again", {});
    core.releaseNext();
    ASSERT_TRUE(settle());
    EXPECT_EQ(model.phase(), "ready");
    EXPECT_EQ(core.count("team.integrations.pairing.cancel"), 0);
}

TEST(AccessApplication, InstalledPathFollowsTheDesktopEntry) {
    QTemporaryDir folder;
    // This folder is never created, so it also shows below that a missing folder in the list is
    // passed over and the next one searched.
    const QString none = folder.filePath("none");
    // Without an entry no place is named: this program's own folder never holds Access.
    EXPECT_EQ(accessInstalledPath({none}), QString());

    QDir().mkpath(folder.filePath("apps"));
    QFile entry(folder.filePath("apps/app.corvanta.desktop.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // The action's Exec stands first and must be ignored, as only the one under [Desktop Entry]
    // counts. That one is quoted because its path holds a space, and the %u after it is not part
    // of the program.
    entry.write(
        "[Desktop Action x]\nExec=/wrong\n[Desktop Entry]\nName=Access\nExec=\"/opt/Corvanta Access/access\" "
        "%u\n");
    entry.close();
    EXPECT_EQ(accessInstalledPath({none, folder.filePath("apps")}), "/opt/Corvanta Access/access");

    // Only the program is kept from an Exec line: leading spaces and arguments are dropped, and
    // quotes keep a path with spaces together. Inside them a backslash escapes a quote, so "/a
    // b/c\"d" --x gives /a b/c"d. An empty line gives an empty program.
    const struct {
        const char *exec;
        const char *program;
    } cases[] = {{"/usr/bin/access %U", "/usr/bin/access"},
                 {"  access", "access"},
                 {"\"/a b/c\\\"d\" --x", "/a b/c\"d"},
                 {"", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(desktopExecProgram(QString::fromUtf8(c.exec)), QString::fromUtf8(c.program)) << c.exec;
}

} // namespace
