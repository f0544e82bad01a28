// Dictation end to end: the bundled page on the fake microphone, the stand-in core brokering the
// loopback transcription, and the application state. Three tone bursts are three words.
#include "core/core_client.h"
#include "dictation/team_dictation.h"
#include "dictation/views/dictation_web_page.h"
#include "model/team_records.h"
#include "state/app_model.h"
#include "team/model/team_model.h"
#include "test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <QWebEngineView>

#include "real_core_fixture.h"

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// What the three tone bursts are transcribed to; the sent message and the saved note are compared
// with it exactly.
const QString threeWords = QStringLiteral("Please review the");

// Asks the core directly, past the application's own state. A reply that is not a JSON object
// comes back as an empty object, so lookups in it give empty values.
QJsonObject callObject(CoreClient &client, const QString &method, const QJsonObject &params) {
    return QJsonDocument::fromJson(await(client.call(method, params))).object();
}

class DictationIntegrationTest : public ::testing::Test {
protected:
    // Builds the world in dependency order: the core, the application on its client, a project,
    // then a member in that project. The conversation's ID is read from the core's state for that
    // member.
    void start() {
        const QString node = nodeProgram();
        ASSERT_FALSE(node.isEmpty()) << "node runs the stand-in core";
        real = std::make_unique<RealCore>(node);
        openApp();
        createWebsiteProject(*app, *real->client);
        memberID = saveMember(*real->client, {.projectId = app->snapshot().projectId.value_or(QString()),
                                              .repositoryPath = repositories.path()});
        conversationID = callObject(*real->client, "team.state", QJsonObject{{"memberId", memberID}})
                             .value("conversationId")
                             .toString();
        // The member was saved through the client, not through the application, so both models are
        // refreshed to pick it up.
        await(app->refresh());
        await(app->team().refresh());
    }

    // Uses whatever client the core fixture holds at the time, which lets the restart test swap
    // the client and call this again.
    void openApp() {
        app = std::make_unique<AppModel>(real->client, nullptr, real->appSettings());
        TeamDictation &recorder = app->team().dictation();
        recorder.setPageFactory([]() -> DictationPage * {
            auto *page = new DictationWebPage;
            // No main window hosts the page here, so its view is shown by itself, at 1 by 1 pixel,
            // because a page runs only when shown.
            page->view()->resize(1, 1);
            page->view()->show();
            return page;
        });
        recorder.setMediaPreparation(
            []() -> QCoro::Task<QString> {
                // The script comes from the source tree. The file is opened when the preparation
                // runs, and a missing file surfaces as an error to whoever awaits it.
                QFile file(sourcePath("resources/bundle/dictation.js"));
                if (!file.open(QIODevice::ReadOnly))
                    throw CoreError("The voice component is missing. Rebuild or reinstall Kelm.");
                co_return QString::fromUtf8(file.readAll());
            },
            std::nullopt);
        // Start only after the page factory and the script are in place, so that a page loaded
        // from here on uses them.
        await(app->start());
    }

    void TearDown() override {
        // There is no application if start() gave up for want of node.
        if (app)
            app->stop();
    }

    // Waits for the three words, then for the silence after them.
    void hearThreeWords() {
        TeamDictation &recorder = app->team().dictation();
        // Keeps the peak, because the level may have dropped again by the time the transcript is
        // complete.
        double loudest = 0;
        QObject::connect(&recorder, &TeamDictation::levelsChanged, app.get(),
                         [&] { loudest = std::max(loudest, recorder.levels().last()); });
        ASSERT_TRUE(spinUntil([&] { return recorder.phase() == TeamDictation::Phase::Listening; }, 30s))
            << recorder.error().value_or(QString()).toStdString();
        ASSERT_TRUE(spinUntil([&] { return recorder.transcript() == threeWords; }, 30s))
            << recorder.transcript().toStdString();
        EXPECT_TRUE(spinUntil([&] { return loudest > 0.5; })) << "the meter never moved with the tones";
        QObject::disconnect(&recorder, &TeamDictation::levelsChanged, app.get(), nullptr);
    }

    QTemporaryDir repositories;
    std::unique_ptr<RealCore> real;
    // Declared after the core so that it is destroyed first.
    std::unique_ptr<AppModel> app;
    QString memberID, conversationID;
};

// Dictates into a conversation and sends at once, then checks both ends: the core has the message,
// and the application has neither an error nor leftover draft text.
TEST_F(DictationIntegrationTest, ThreeWordsAreDictatedAndSent) {
    start();
    TeamConversationTarget target;
    target.key = {memberID, conversationID};
    target.memberName = "Ada";
    app->team().beginDictation(target);
    hearThreeWords();
    await(app->team().finishDictation(true));
    const QJsonObject state = callObject(*real->client, "team.state", QJsonObject{{"memberId", memberID}});
    bool sent = false;
    // Look through the whole conversation, so the check does not depend on where the message
    // stands in it.
    for (const QJsonValue &message : state.value("messages").toArray())
        sent = sent || message.toObject().value("text").toString() == threeWords;
    EXPECT_TRUE(sent) << QJsonDocument(state).toJson().toStdString();
    EXPECT_FALSE(app->team().dictation().error());
    EXPECT_EQ(app->team().draft(target.key).text, "") << "sent, not left in the draft";
}

// Records a note for a backlog entry with review turned off, then restarts the core and
// application over the same data and reads the note back.
TEST_F(DictationIntegrationTest, ANoteSavedWithoutReviewSurvivesARestart) {
    start();
    // Choosing the ID here lets the test find the same entry in snapshots from before and after
    // the restart.
    const QString entryID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString collectionID = app->snapshot().collections.first().id;
    await(real->client->call("entry.create", QJsonObject{{"id", entryID},
                                                         {"collectionId", collectionID},
                                                         {"title", "Call the printer"},
                                                         {"parentId", QJsonValue::Null},
                                                         {"beforeId", QJsonValue::Null},
                                                         {"placement", "backlog"}}));
    // The entry was created through the client, so the application's snapshot lacks it until this
    // refresh.
    await(app->refresh());
    const auto entryOf = [&](const Snapshot &snapshot) -> std::optional<Entry> {
        for (const Entry &entry : snapshot.entries)
            if (entry.id == entryID)
                return entry;
        return std::nullopt;
    };
    ASSERT_TRUE(entryOf(app->snapshot()));
    // Answers the review question with no, so finishing saves the note instead of leaving it to be
    // reviewed.
    app->team().reviewNotesAfterRecording = [] { return false; };
    app->beginNoteDictation(*entryOf(app->snapshot()));
    hearThreeWords();
    ASSERT_TRUE(app->team().dictation().target());
    EXPECT_EQ(app->team().dictation().target()->key.conversationID, conversationID)
        << "the member's latest conversation";
    await(app->team().finishDictation(true));
    // The save may still be under way when finishDictation() returns, so wait for the notice that
    // reports it.
    ASSERT_TRUE(spinUntil([&] { return app->team().composerNotice().has_value(); }, 20s));
    EXPECT_EQ(app->team().composerNotice()->message, "Voice note saved.");
    EXPECT_FALSE(app->entryDrafts().contains(entryID));

    // A new core over the same folder, as after quitting and opening again.
    app->stop();
    // Take the application down first, then wait for the old core to release the folder before a
    // second one opens it.
    app.reset();
    const QString data = real->data.path();
    ASSERT_TRUE(spinUntil([&] { return coreLetGo(data); }, 30s)) << "the old core never let its folder go";
    // Same folder, new core: what the next snapshot holds must have come from stored data. The
    // client is replaced before openApp(), which reads it.
    real->client = std::make_shared<CoreClient>(nodeProgram(), localCorePath("core.cjs"), data);
    openApp();
    await(app->refresh());
    const std::optional<Entry> saved = entryOf(app->snapshot());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->notes, threeWords);
}

} // namespace
