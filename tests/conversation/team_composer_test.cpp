// The composer's editor keys and its rules.

#include "team/composer/team_composer_view.h"
#include "team/composer/team_message_editor.h"
#include "test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace kelm;
using namespace kelm::test;

namespace {

// Each row gets a fresh editor already showing Hello, presses one key combination, then compares
// the number of send calls with the row. Whether a line break was typed is checked separately, so
// a key that does nothing can be told from one that types a line.
TEST(TeamMessageEditorTest, ReturnSendsAndModifiersTypeALine) {
    struct Case {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool canSend;
        int sends;
        std::optional<bool> newLine; // absent: the editor's own handling decides
    };
    // The keypad row carries a modifier of its own, which must not count as a request for a new
    // line the way Shift does. In the row where sending is not allowed, Return must do neither
    // thing: 0 sends and no line break in the text.
    const std::vector<Case> cases{
        {"Return", Qt::Key_Return, Qt::NoModifier, true, 1, false},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true, 1, false},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, true, 1, false},
        {"Return while sending is not allowed", Qt::Key_Return, Qt::NoModifier, false, 0, false},
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, true, 0, true},
        {"Alt+Return", Qt::Key_Return, Qt::AltModifier, true, 0, std::nullopt},
        {"Meta+Return", Qt::Key_Return, Qt::MetaModifier, true, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TeamMessageEditor editor(QStringLiteral("Message your teammate"));
        int sends = 0;
        editor.send = [&] { ++sends; };
        editor.showText(QStringLiteral("Hello"));
        editor.moveCursor(QTextCursor::End);
        editor.setCanSend(c.canSend);
        QTest::keyClick(&editor, c.key, c.modifiers);
        EXPECT_EQ(sends, c.sends);
        // The Alt and Meta rows have no expected value, so for them the send count is the whole
        // check.
        if (c.newLine) {
            EXPECT_EQ(editor.toPlainText().contains(QLatin1Char('\n')), *c.newLine);
        }
    }
}

// Walks one input method composition from start to commit on a single editor. The steps depend on
// each other: text shown before it, Return and a foreign draft during it, the commit, then a draft
// that may replace the text again.
TEST(TeamMessageEditorTest, CompositionIsNeitherSentNorOverwritten) {
    TeamMessageEditor editor(QStringLiteral("Message your teammate"));
    int sends = 0;
    QStringList edits;
    editor.send = [&] { ++sends; };
    editor.edited = [&](const QString &text) { edits.append(text); };
    editor.setCanSend(true);
    editor.showText(QStringLiteral("Hi "));
    EXPECT_TRUE(edits.isEmpty()) << "text shown from the draft is no edit";
    editor.moveCursor(QTextCursor::End);

    // An event with preedit text and no commit string leaves the composition open, which is the
    // state the next checks need. The assertion after it stops the test if that state was not
    // reached.
    QInputMethodEvent composing(QStringLiteral("nihon"), {});
    QCoreApplication::sendEvent(&editor, &composing);
    ASSERT_TRUE(editor.composing());
    QTest::keyClick(&editor, Qt::Key_Return);
    EXPECT_EQ(sends, 0);
    editor.showText(QStringLiteral("Replaced from elsewhere"));
    // Checks just that the foreign draft did not land. What the editor holds during the
    // composition is left open.
    EXPECT_NE(editor.toPlainText(), QStringLiteral("Replaced from elsewhere"));

    // The default event has an empty preedit, so sending it ends the composition while its commit
    // string goes into the document.
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("日本"));
    QCoreApplication::sendEvent(&editor, &commit);
    EXPECT_FALSE(editor.composing());
    // Return went to the editor's own handling (an input method takes it to confirm), never to sending.
    EXPECT_EQ(sends, 0);
    // Only the ending is compared, because the Return pressed earlier was left to the editor and
    // the text before the commit is not pinned down.
    EXPECT_TRUE(editor.toPlainText().endsWith(QString::fromUtf8("日本")));
    // The edit callback receives the whole text of the editor, not just the committed characters.
    EXPECT_EQ(edits.last(), editor.toPlainText());

    // A shorter draft from elsewhere puts the caret at its end.
    editor.showText(QStringLiteral("Hi"));
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("Hi"));
    // The caret stood behind the longer committed text, so position 2, the length of the new
    // draft, shows that it was moved to a valid place.
    EXPECT_EQ(editor.textCursor().position(), 2);
}

TEST(TeamComposerRulesTest, WhoMaySendAttachAndDictate) {
    // Baseline in which all four answers are yes. Fields not set here keep their defaults, so the
    // first row also checks that those defaults block nothing.
    const auto ready = [] {
        TeamComposerRules rules;
        rules.agentAccess = true;
        rules.acceptsInput = true;
        rules.hasAccount = true;
        rules.chatgptAccount = true;
        rules.draftHasContent = true;
        return rules;
    };
    struct Case {
        const char *name;
        // Changes the baseline in place, so a row names just the conditions in which it differs
        // from ready.
        std::function<void(TeamComposerRules &)> setup;
        bool send, attach, dictate, editable;
    };
    const std::vector<Case> cases{
        {"ready", [](TeamComposerRules &) {}, true, true, true, true},
        {"blank draft", [](TeamComposerRules &r) { r.draftHasContent = false; }, false, true, true, true},
        {"signed out",
         [](TeamComposerRules &r) {
             r.hasAccount = false;
             r.chatgptAccount = false;
         },
         false, true, false, true},
        {"agent access off", [](TeamComposerRules &r) { r.agentAccess = false; }, false, false, false, true},
        {"revoked", [](TeamComposerRules &r) { r.revoked = true; }, false, false, false, true},
        // The sent text left the draft at Send: what is typed meanwhile is the next message.
        {"sending", [](TeamComposerRules &r) { r.sending = true; }, false, false, false, true},
        {"recording into another conversation of the member",
         [](TeamComposerRules &r) {
             // The member is recording, but not here, so isRecording keeps its default. Sending
             // and a second dictation are blocked, while attaching and typing go on.
             r.memberRecording = true;
             r.recorderIdle = false;
         },
         false, true, false, true},
        {"recording into this conversation",
         [](TeamComposerRules &r) {
             // The one row that locks the text. It differs from the row above by isRecording
             // alone, which takes away attaching and editing as well.
             r.memberRecording = true;
             r.isRecording = true;
             r.recorderIdle = false;
         },
         false, false, false, false},
        {"stopping", [](TeamComposerRules &r) { r.stopping = true; }, false, false, false, true},
        {"working folder not ready", [](TeamComposerRules &r) { r.acceptsInput = false; }, false, false,
         false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TeamComposerRules rules = ready();
        c.setup(rules);
        EXPECT_EQ(rules.canSend(), c.send);
        EXPECT_EQ(rules.canAttach(), c.attach);
        EXPECT_EQ(rules.canDictate(), c.dictate);
        EXPECT_EQ(rules.editable(), c.editable);
    }
}

// What the owner pastes or drops, as a file manager, a screenshot tool or a browser puts it on the
// clipboard.
std::unique_ptr<QMimeData> offered(const QString &kind) {
    // An unknown kind falls through all branches and yields empty data.
    auto mime = std::make_unique<QMimeData>();
    if (kind == "files") {
        // Files carry their paths as text too, so an editor that does not take images still has
        // something to insert.
        mime->setUrls({QUrl::fromLocalFile("/tmp/shot.png"), QUrl::fromLocalFile("/tmp/photo.jpg")});
        mime->setText("/tmp/shot.png\n/tmp/photo.jpg");
    } else if (kind == "PNG") {
        // The bytes are no real image, so the image has to be recognised by its format name rather
        // than by decoding it.
        mime->setData("image/png", "png bytes");
    } else if (kind == "TIFF") {
        mime->setData("image/tiff", "tiff bytes");
    } else if (kind == "text") {
        mime->setText("plain words");
    } else if (kind == "web URL") {
        // The address ends in .png but is not a local file, so it is expected to be inserted as
        // text and not handed over as an image.
        mime->setUrls({QUrl("https://example.com/a.png")});
        mime->setText("https://example.com/a.png");
    }
    return mime;
}

TEST(TeamMessageEditorTest, PastesAndDropsTakeImagesOnlyWithAReceiverThatAcceptsThem) {
    struct Expect {
        int images; // sources handed to the receiver
        bool text;  // the offered text was inserted
    };
    // Works out the outcome for one combination. Files with a receiver give 2 sources when
    // accepted and 0 when refused, with no text in both cases; without a receiver they give 0
    // sources and their paths as text. PNG without a receiver gives nothing at all, since it
    // carries no text. The accepted flag matters only when there is a receiver.
    const auto expect = [](const QString &kind, bool receiver, bool accepted) -> Expect {
        const bool images = kind == "files" || kind == "PNG" || kind == "TIFF";
        if (images && receiver)
            return {accepted ? (kind == "files" ? 2 : 1) : 0, false}; // consumed either way
        return {0, kind == "files" || kind == "text" || kind == "web URL"};
    };
    for (const QString how : {"paste", "drop"})
        for (const QString kind : {"files", "PNG", "TIFF", "text", "web URL"})
            for (const bool receiver : {true, false})
                for (const bool accepted : {true, false}) {
                    SCOPED_TRACE(QString("%1 %2, receiver %3, accepted %4")
                                     .arg(how, kind)
                                     .arg(receiver)
                                     .arg(accepted)
                                     .toStdString());
                    TeamMessageEditor editor(QStringLiteral("Message your teammate"));
                    // Gives the editor a size that contains the drop point at 10, 10.
                    editor.resize(300, 100);
                    QList<TeamImageSource> received;
                    if (receiver)
                        editor.receiveImages = [&](QList<TeamImageSource> sources) { received += sources; };
                    editor.setImageInputEnabled(accepted);
                    std::unique_ptr<QMimeData> mime = offered(kind);
                    // Read before the paste branch gives the data away, after which mime is null.
                    const QString text = mime->text();
                    bool dropAccepted = false;
                    if (how == "paste") {
                        // The clipboard takes ownership of the data, hence the release. In the
                        // drop branch the events merely borrow it, and mime keeps it alive until
                        // the last one is handled.
                        QGuiApplication::clipboard()->setMimeData(mime.release());
                        editor.setFocus();
                        QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier);
                    } else {
                        // As a drag delivers it: entered, moved over, dropped.
                        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton,
                                              Qt::NoModifier);
                        // A scroll area gets its drag events through the viewport, so they are
                        // sent there and not to the editor itself.
                        QCoreApplication::sendEvent(editor.viewport(), &enter);
                        QDragMoveEvent move(QPoint(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton,
                                            Qt::NoModifier);
                        QCoreApplication::sendEvent(editor.viewport(), &move);
                        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton,
                                        Qt::NoModifier);
                        QCoreApplication::sendEvent(editor.viewport(), &drop);
                        dropAccepted = drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
                    }
                    const Expect wanted = expect(kind, receiver, accepted);
                    EXPECT_EQ(received.size(), wanted.images);
                    EXPECT_EQ(editor.toPlainText(), wanted.text ? text : QString());
                    // The drop result is checked for images with a receiver; for other drops the
                    // inserted text is the whole check.
                    if (how == "drop" && receiver && (kind == "files" || kind == "PNG" || kind == "TIFF")) {
                        EXPECT_EQ(dropAccepted, accepted) << "a refused image drop reports failure";
                    }
                }
    // The clipboard is shared by the whole process, so the last pasted data is removed before
    // other tests run.
    QGuiApplication::clipboard()->clear();
}

// Stops at the enter event, since the answer to it is what tells the drag source which action is
// on offer. All rows have a receiver, so the differences come from the two flags.
TEST(TeamMessageEditorTest, ImageDragsOfferCopyOnlyWhileImagesAreTaken) {
    const struct {
        const char *name;
        bool receiver, accepted, editable;
        bool copy;
    } cases[] = {
        {"taking images", true, true, true, true},
        {"images refused", true, false, true, false},
        {"locked editor", true, true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TeamMessageEditor editor(QStringLiteral("Message your teammate"));
        editor.receiveImages = [](QList<TeamImageSource>) {};
        editor.setImageInputEnabled(c.accepted);
        editor.setEditable(c.editable);
        std::unique_ptr<QMimeData> mime = offered("files");
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(editor.viewport(), &enter);
        // Both parts must hold for copy to count as offered. A row expecting false therefore
        // passes whether the drag is ignored or accepted with another action.
        EXPECT_EQ(enter.isAccepted() && enter.dropAction() == Qt::CopyAction, c.copy);
    }
}

} // namespace
