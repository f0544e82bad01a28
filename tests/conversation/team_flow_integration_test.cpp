// The Team area in the main window against the stand-in core, as a new owner uses it: "Add team member…"
// in the sidebar opens the member sheet, Save adds the member and opens its conversation "Ready", and a
// message sent from the composer makes it "Working" until the reply is in and it is "Ready" again.
#include "accessible_events.h"
#include "core/core_client.h"
#include "platform/defaults.h"
#include "screen_settled.h"
#include "shell/main_window.h"
#include "shell/sidebar_list_view.h"
#include "shell/sidebar_model.h"
#include "state/app_model.h"
#include "team/composer/team_composer_view.h"
#include "team/composer/team_image_attachments_view.h"
#include "team/composer/team_message_editor.h"
#include "team/conversation/team_chat_header.h"
#include "team/conversation/team_chat_view.h"
#include "team/conversation/team_conversation_bar.h"
#include "team/conversation/team_transcript_panel.h"
#include "team/members/team_member_sheet.h"
#include "team/model/team_model.h"
#include "test_support.h"
#include "ui/sheets/busy_area.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <optional>

#include "real_core_fixture.h"

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

TEST(TeamFlowIntegrationTest, AddAMemberThenSendAMessageAndSeeItWork) {
    // These tests talk to a core running under Node and are skipped where that is not available.
    KELM_NODE_OR_SKIP(node);
    RealCore real(node);
    QTemporaryDir repositories;
    // The folder gets a name of its own inside the temporary one, because the chat header is later
    // expected to show its last part, "website".
    ASSERT_TRUE(QDir(repositories.path()).mkpath("website"));
    const QString folder = repositories.filePath("website");
    const std::shared_ptr<CoreClient> &client = real.client;
    AppModel app(client, nullptr, real.appSettings());
    await(app.start());
    QJsonObject params{{"name", "Website"}, {"timezone", "Europe/Berlin"}};
    const QByteArray created = await(client->call("project.create", params));
    const QString projectID = QJsonDocument::fromJson(created).object().value("id").toString();
    // The project was created through the client, past the app model, so the model has to be
    // refreshed before it knows of it. The Team model follows in its own time and is polled.
    await(app.refresh());
    ASSERT_EQ(app.snapshot().projectId, projectID);
    ASSERT_TRUE(spinUntil([&] { return app.team().projectID() == projectID; }));

    MainWindow window(app, false, MenuActions{});
    window.resize(1320, 840);
    window.show();
    auto *list = window.findChild<SidebarListView *>();
    ASSERT_TRUE(list);
    // The row appears some time after the window. Its index is looked up again after the wait,
    // since a plain model index must not be kept while rows change.
    ASSERT_TRUE(spinUntil([&] { return list->rows().indexOfKey("addTeamMember").isValid(); }));
    const QModelIndex add = list->rows().indexOfKey("addTeamMember");
    EXPECT_EQ(add.data().toString(), QString::fromUtf8("Add team member…"));
    list->choose(add);

    // The sheet is looked up without waiting, so choosing the row has to open it at once.
    auto *sheet = window.findChild<TeamMemberSheet *>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->form().name, "Product Engineer");
    EXPECT_FALSE(sheet->form().canSave()) << "no folder yet";
    sheet->setFolder(folder);
    // Save waits for the model catalogue.
    ASSERT_TRUE(spinUntil([&] { return sheet->canSave(); }));
    sheet->save();
    // The sheet may be deleted as it closes, so the wait goes through a QPointer, which turns null
    // by itself. The failure text can use the raw pointer: it is evaluated just when the wait
    // failed, which means the sheet was still open.
    const QPointer<TeamMemberSheet> open(sheet);
    ASSERT_TRUE(spinUntil([&] { return !open || !open->isVisible(); }, 15s))
        << sheet->error().value_or("").toStdString();
    ASSERT_TRUE(spinUntil([&] { return app.team().members().size() == 1; }));
    const QString memberID = app.team().members().first().id;
    EXPECT_EQ(app.navigation(), "team:" + memberID);
    ASSERT_TRUE(spinUntil([&] { return list->rows().indexOfKey("team:" + memberID).isValid(); }));

    TeamChatView *screen = nullptr;
    // The view is looked up anew on every poll because it may not exist yet, and the null check
    // keeps the header from being read too early. The pointer found last is used for the rest of
    // the test.
    ASSERT_TRUE(spinUntil(
        [&] {
            screen = window.findChild<TeamChatView *>();
            return screen && screen->header()->statusText() == "Ready";
        },
        15s));
    EXPECT_EQ(screen->header()->folderLabel(), "website");
    EXPECT_FALSE(screen->header()->modelLabel().isEmpty());

    TeamMessageEditor *editor = screen->composer()->editor();
    editor->setFocus();
    QTest::keyClicks(editor, "Tell me about the release");
    // Return sends nothing useful until the button is enabled, so the typed text has to reach the
    // draft first.
    ASSERT_TRUE(spinUntil([&] { return screen->composer()->sendButton()->isEnabled(); }));
    QTest::keyClick(editor, Qt::Key_Return);
    // "Working" must be seen first. The header already said "Ready" before the send, so waiting
    // for that alone would pass at once, with no reply in.
    ASSERT_TRUE(spinUntil([&] { return screen->header()->statusText() == "Working"; }, 15s));
    ASSERT_TRUE(spinUntil([&] { return screen->header()->statusText() == "Ready"; }, 30s));
    EXPECT_EQ(editor->toPlainText(), QString()) << "the sent draft is cleared";
    const QList<TeamChatRow> &rows = screen->transcript()->chatRows();
    // At least two rows: the user's message and something from the reply. The reply's wording is
    // left open, so the text is compared for the first row alone.
    ASSERT_GE(rows.size(), 2);
    ASSERT_EQ(rows.first().messages.size(), 1);
    EXPECT_EQ(rows.first().messages.first().kind, "userMessage");
    EXPECT_EQ(rows.first().messages.first().text, "Tell me about the release");

    // "New conversation" beside the title opens one with the cursor in its composer: what is typed next
    // lands there, not in whatever control came after the pencil.
    const QString first = app.team().conversationId().value_or(QString());
    // A hidden, disabled or busy button would ignore the key press, so all three are waited for.
    ASSERT_TRUE(spinUntil([&] {
        QToolButton *start = screen->bar()->newSession();
        return screen->bar()->isVisible() && start->isEnabled() && !ui::isBusy(start);
    }));
    // A widget holds the keyboard focus just inside the active window, so every focus check below
    // depends on this.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // An optional lets the log be closed part-way through the test, once the stretch of interest
    // is over.
    std::optional<AccessibleEventLog> heard(std::in_place);
    // Focusing the button is an event itself. The test waits until it was heard and the window has
    // settled, then clears the log, so what remains comes from the key press.
    screen->bar()->newSession()->setFocus();
    ASSERT_TRUE(spinUntil([&] { return !heard->focused().isEmpty(); }));
    ASSERT_TRUE(settleLayout(window)) << "the window kept changing";
    heard->clear();
    QTest::keyClick(screen->bar()->newSession(), Qt::Key_Space);
    // A new id alone is not enough: the id may change while the conversation is still loading, and
    // the focus check should meet the finished screen.
    ASSERT_TRUE(spinUntil(
        [&] {
            return app.team().conversationId() && *app.team().conversationId() != first &&
                   !screen->context().loading;
        },
        15s));
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == screen->composer()->editor(); }))
        << "the keyboard went to "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    // Every control the keyboard passes on its way has been focused once the window stops changing.
    ASSERT_TRUE(settleLayout(window)) << "the window kept changing";
    // A screen reader says every control the keyboard passes: only the composer may be heard.
    EXPECT_EQ(heard->focusedBesides(screen->composer()->editor()).join("; ").toStdString(), "")
        << "\"New conversation\" took the keyboard past these on its way to the composer";
    // Listening ends here, since what follows is about typing and not about the way the keyboard
    // took.
    heard.reset();
    // The new conversation connects before its composer takes words; typed earlier, they would go nowhere.
    ASSERT_TRUE(spinUntil([&] { return !screen->composer()->editor()->isReadOnly(); }, 15s))
        << "the new conversation's composer never took input; the header says "
        << screen->header()->statusText().toStdString();
    // The wait above ran the event loop, so the focus may have moved since it was last checked.
    // The keys then go to whichever widget holds it, as they would from a real keyboard, and not
    // straight to the editor.
    ASSERT_EQ(QApplication::focusWidget(), screen->composer()->editor()) << "the composer lost the keyboard";
    QTest::keyClicks(QApplication::focusWidget(), "Next");
    EXPECT_EQ(screen->composer()->editor()->toPlainText(), "Next");
    // The window works on the app model, so it is closed before the model is stopped.
    window.close();
    app.stop();
}

TEST(TeamFlowIntegrationTest, APastedScreenshotIsSentAndOutlivesARestart) {
    KELM_NODE_OR_SKIP(node);
    RealCore real(node);
    QTemporaryDir repositories;
    const std::shared_ptr<CoreClient> &client = real.client;
    AppModel app(client, nullptr, real.appSettings());
    await(app.start());
    createWebsiteProject(app, *client);
    // The member is saved through the client because the sheet has its own test. The temporary
    // folder itself serves as the repository here.
    const QString memberID = saveMember(*client, {.projectId = app.snapshot().projectId.value_or(QString()),
                                                  .repositoryPath = repositories.path()});
    // Asked with the member alone, the core answers with a conversation id, which the link and the
    // draft key below are built from.
    QJsonObject whose;
    whose.insert("memberId", memberID);
    const QString conversationID = QJsonDocument::fromJson(await(client->call("team.state", whose)))
                                       .object()
                                       .value("conversationId")
                                       .toString();
    // The member was added past the app model, so it is refreshed before the window opens on it.
    await(app.refresh());

    MainWindow window(app, false, MenuActions{});
    window.resize(1320, 840);
    window.show();
    app.openTeamSession("kelm://team/" + memberID + "/" + conversationID);
    TeamChatView *screen = nullptr;
    // A visible composer may still belong to another conversation. Comparing its target makes sure
    // the paste lands in the draft that is checked afterwards.
    ASSERT_TRUE(spinUntil(
        [&] {
            screen = window.findChild<TeamChatView *>();
            return screen && screen->composer()->isVisible() &&
                   screen->composer()->target().key.conversationID == conversationID;
        },
        15s));

    // A real picture encoded as PNG, so the paste carries bytes that can be decoded. The buffer
    // writes straight into png, which holds the whole image once save() has returned.
    QImage shot(64, 48, QImage::Format_RGB32);
    shot.fill(Qt::darkYellow);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(shot.save(&buffer, "png"));
    // The clipboard takes ownership of the data object, so it is not deleted here.
    auto *mime = new QMimeData;
    mime->setData("image/png", png);
    QGuiApplication::clipboard()->setMimeData(mime);
    TeamMessageEditor *editor = screen->composer()->editor();
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    const TeamConversationKey key{memberID, conversationID};
    // The picture reaches the draft some time after the key press. If it does not, the composer's
    // notice is printed, as it may say why the image was refused.
    ASSERT_TRUE(spinUntil([&] { return app.team().draft(key).images.size() == 1; }, 15s))
        << (app.team().composerNotice() ? app.team().composerNotice()->message.toStdString() : "");
    EXPECT_EQ(app.team().draft(key).images.first().name, "Pasted image.png");
    EXPECT_TRUE(editor->toPlainText().isEmpty()) << "the picture is no text";
    ASSERT_TRUE(spinUntil([&] { return screen->composer()->images()->isVisible(); }));
    // The editor is empty, so it is the picture alone that makes the message sendable.
    ASSERT_TRUE(spinUntil([&] { return screen->composer()->sendButton()->isEnabled(); }));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return app.team().draft(key).images.isEmpty(); }, 15s));
    // The composer lets go of the picture at Return; the core has it once it acknowledged the send.
    ASSERT_TRUE(spinUntil([&] { return !app.team().sentAwaitingReply().contains(key); }, 15s))
        << "the core never acknowledged the message with the picture";
    // The clipboard is shared by the whole process, so the picture is taken off it again.
    QGuiApplication::clipboard()->clear();
    // The order matters: the window goes, then the app and its core, and then the test waits until
    // the data folder is free. The second core opens that same folder and must not meet the first
    // one there.
    window.close();
    app.stop();
    ASSERT_TRUE(spinUntil([&] { return coreLetGo(real.data.path()); }, 30s))
        << "the first core never let go of its folder";

    // A new client on the same folder shares no memory with the first, so what it reports must
    // have been stored on disk.
    auto again = std::make_shared<CoreClient>(node, localCorePath("core.cjs"), real.data.path());
    // The conversation is named this time, so the answer cannot be about another one of the
    // member's.
    const QJsonObject which{{"memberId", memberID}, {"conversationId", conversationID}};
    const QJsonObject state = QJsonDocument::fromJson(await(again->call("team.state", which))).object();
    const QJsonArray messages = state.value("messages").toArray();
    // Asserted before first(), which must not be called on an empty array.
    ASSERT_FALSE(messages.isEmpty());
    const QJsonArray attachments = messages.first().toObject().value("attachments").toArray();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments.first().toObject().value("name"), "Pasted image.png");
    // The record alone would not prove that the picture survived; the file it points to has to be
    // there too.
    EXPECT_TRUE(QFile::exists(attachments.first().toObject().value("path").toString()));
    // This client was made by the test and not by the fixture, so the test stops it.
    again->stop();
}

} // namespace
