// The composer over a scripted core: its drops, images, status line and Dictate; the saved prompts row and
// its editor; the conversation rename sheet.
#include "../team/team_json.h"
#include "main_window_fixture.h"
#include "screen_settled.h"

#include "accessible_events.h"
#include "dictation/team_dictation.h"
#include "team/composer/team_composer_view.h"
#include "team/composer/team_conversation_rename_sheet.h"
#include "team/composer/team_image_attachments_view.h"
#include "team/composer/team_image_folder.h"
#include "team/composer/team_message_editor.h"
#include "team/composer/team_saved_prompts_row.h"
#include "team/conversation/team_question_answer_field.h"
#include "team/model/team_model.h"
#include "ui/sheets/busy_area.h"
#include "ui/text/inline_error.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

// An image as the core describes it. The sizes are constants that do not follow the file at the
// path: the pictures saved by the tests are 40 by 30, so a check on size must not use these
// fields.
QJsonObject composerImageJson(const QString &id, const QString &path) {
    return {{"id", id},   {"name", id + ".png"}, {"mimeType", "image/png"}, {"path", path}, {"byteCount", 10},
            {"width", 4}, {"height", 3}};
}

// Opens conversation c1 in the model and describes the same conversation in target. The core
// answers "team.state" from the state field, so a test moves to another conversation by changing
// that field, opening it and then correcting target.key.
class TeamComposerScreenTest : public ::testing::Test {
protected:
    // The field state is filled before harness.start(), since the handler reads it when a request
    // arrives and not when it is set. A failed ASSERT here keeps gtest from running the test body,
    // so the tests can use team().state() unchecked.
    void SetUp() override {
        serveMember(teamMemberJson("m1", "P1"));
        harness.core->reply("team.overview", FakeReply::ok(R"({"members":[]})"));
        // The request's parameters are ignored: whatever conversation is asked for, the answer is
        // the current content of state.
        harness.core->on("team.state", [this](const QJsonObject &) { return FakeReply::ok(compact(state)); });
        harness.core->reply("team.connect", FakeReply::ok("{}"));
        harness.core->reply("team.workspace.display", FakeReply::ok("{}"));
        harness.core->reply("team.read", FakeReply::ok("{}"));
        state = teamStateJson("m1", "c1");
        state.insert("account", QJsonObject{{"type", "chatgpt"}, {"email", "ada@example.com"}});
        harness.start();
        team().selectProject(QStringLiteral("P1"));
        await(team().refreshMembers());
        await(team().openConversation("m1", "c1", true));
        ASSERT_TRUE(team().state());
        // Has to name the conversation opened above, because the tests look up drafts by this key.
        target.key = TeamConversationKey{"m1", "c1"};
        target.memberName = "Ada";
        target.projectName = "Alpha";
        target.conversationTitle = "Conversation";
    }

    void serveMember(const QJsonObject &member) {
        harness.core->reply("team.list", FakeReply::ok(compact(teamMembersJson({member}))));
    }

    // Shows the model's state unless a test passes its own, which changes the view alone and
    // leaves the model as it was. The fallback is evaluated in either case, so a conversation must
    // be open even when a state is passed.
    std::unique_ptr<TeamComposerView> composer(const std::optional<TeamState> &shown = std::nullopt) {
        auto view = std::make_unique<TeamComposerView>(*harness.model, team());
        view->resize(800, 300);
        // The composer's own show(), which fills it with a member, a state and a target. It hides
        // QWidget::show(), so tests that need the window on screen call that one by its full name.
        view->show(team().members().first(), shown.value_or(*team().state()), target);
        return view;
    }

    // Plays a drag by sending its enter and drop events straight to the widget, and reports true
    // only if both were accepted. The mime data lives on this stack, so a widget that handles the
    // files later has to take the list of URLs during the event.
    static bool dropFiles(QWidget &on, const QList<QUrl> &urls) {
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&on, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&on, &drop);
        return enter.isAccepted() && drop.isAccepted();
    }

    TeamModel &team() { return harness.model->team(); }

    WindowHarness harness;
    QJsonObject state;
    TeamConversationTarget target;
};

TEST_F(TeamComposerScreenTest, ALockedComposerRefusesDropsAndNineFilesAddNone) {
    TeamState locked = *team().state();
    // Only the copy given to the view is locked. The model stays open, so a refusal here is the
    // composer's doing.
    locked.workspaceChecking = true;
    auto view = composer(locked);
    EXPECT_FALSE(dropFiles(*view, {QUrl::fromLocalFile("/tmp/a.png")}));
    ASSERT_TRUE(spinPastPosted()) << "what the refused drop handed on never ran";
    EXPECT_EQ(harness.core->count("team.attachment.import"), 0);
    EXPECT_FALSE(team().composerNotice());

    // The same view is shown the unlocked state, so the lock must follow the state last shown and
    // not stick to the widget.
    view->show(team().members().first(), *team().state(), target);
    QList<QUrl> nine;
    // One more than the limit of 8. The checks below expect the whole drop to be refused: the
    // first eight are not imported either.
    for (int i = 0; i < 9; ++i)
        nine.append(QUrl::fromLocalFile(QString("/tmp/%1.png").arg(i)));
    EXPECT_TRUE(dropFiles(*view, nine)) << "the drop is taken; the Team model refuses its contents";
    ASSERT_TRUE(spinUntil([&] { return team().composerNotice().has_value(); }));
    EXPECT_EQ(team().composerNotice()->message, "Attach up to 8 images per message.");
    EXPECT_TRUE(team().composerNotice()->isError);
    EXPECT_EQ(harness.core->count("team.attachment.import"), 0);
    EXPECT_TRUE(team().draft(target.key).images.isEmpty());
    EXPECT_FALSE(view->findChild<QLabel *>("composerNotice")) << "notices show in the strip only";
}

// The composer takes the height its draft needs, so that a small window leaves the rest to the transcript.
TEST_F(TeamComposerScreenTest, TheEditorGrowsWithItsDraftWithinItsBoundsAndTheHintKeepsOneLine) {
    auto view = composer();
    view->resize(700, view->height());
    view->QWidget::show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // The least and the greatest height the editor may take, read from the composer itself so that
    // the test follows when they change.
    const auto [least, most] = TeamComposerView::editorHeights;
    struct Case {
        const char *draft;
        QString text;
        bool atLeast;
        // The order of the rows matters. Twenty lines come after one line, so that the height can
        // be compared with a smaller one, and the last row empties the editor again to show that
        // it shrinks as well as grows.
        bool atMost;
    } cases[] = {
        {"empty", QString(), true, false},
        {"one line", QStringLiteral("Hello"), true, false},
        {"twenty lines", QStringLiteral("line\n").repeated(20), false, true},
        {"empty again", QString(), true, false},
    };
    int previous = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.draft);
        view->editor()->setPlainText(c.text);
        // The height follows the text through the layout, which may take several passes. Reading
        // it before the layout rests could catch a value in between.
        ASSERT_TRUE(settleLayout(*view)) << "the composer kept changing";
        const int height = view->editor()->height();
        EXPECT_GE(height, least);
        EXPECT_LE(height, most);
        if (c.atLeast) {
            EXPECT_EQ(height, least) << "a short draft keeps the editor tall, and the transcript short";
        }
        if (c.atMost) {
            EXPECT_EQ(height, most);
            EXPECT_GT(height, previous) << "the editor does not grow with its text";
        }
        // Kept for the next row, where the greatest height must also exceed this one. That would
        // catch bounds that had become equal, which the check against the upper bound alone would
        // pass.
        previous = height;
    }
    const QLabel *hint = view->savedPrompts()->emptyLabel();
    ASSERT_TRUE(hint->isVisibleTo(view.get()));
    EXPECT_EQ(hint->text(), "Save prompts you send often");
    // A label on one line needs about one line spacing plus its margins, while two lines need at
    // least two spacings, so anything below that is a single line.
    EXPECT_LT(hint->heightForWidth(hint->width()), 2 * hint->fontMetrics().lineSpacing())
        << "the hint wraps onto a second line";
}

// "Save prompts you send often" stands beside the add button as its label: a click on it adds a prompt.
TEST_F(TeamComposerScreenTest, AClickOnTheSavedPromptsHintAddsAPromptAsTheButtonDoes) {
    auto view = composer();
    view->resize(700, view->height());
    view->QWidget::show();
    TeamSavedPromptsRow *row = view->savedPrompts();
    QLabel *hint = row->emptyLabel();
    ASSERT_TRUE(hint->isVisibleTo(view.get()));
    // The event goes to the label itself and not to the add button, so the label has to handle the
    // click on its own.
    QTest::mouseClick(hint, Qt::LeftButton, {}, hint->rect().center());
    ASSERT_TRUE(spinUntil([&] { return row->editor() != nullptr; }, std::chrono::seconds(2)))
        << "a click on \"" << hint->text().toStdString() << "\" did nothing";
    row->editor()->close();
}

TEST_F(TeamComposerScreenTest, KeyHintsNameTheKeysAsThisDesktopDoes) {
    auto view = composer();
    TeamQuestionAnswerField answer(team(), target);
    // Asks Qt how this platform writes the shortcut. The ASSERT below then pins the spelling, so a
    // platform that uses other names or symbols stops here instead of failing on each tip.
    const QString newLine = QKeySequence(Qt::SHIFT | Qt::Key_Return).toString(QKeySequence::NativeText);
    ASSERT_EQ(newLine, "Shift+Return");
    struct Case {
        const char *site;
        QString tip;
    };
    const Case cases[] = {
        {"send button", view->sendButton()->toolTip()},
        {"answer field", answer.editor()->toolTip()},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(c.tip.contains(newLine + " adds a new line")) << c.site << ": " << c.tip.toStdString();
        // A tip written by hand with a hyphen, "Shift-Return", would pass as readable text but not
        // match the spelling of the desktop.
        EXPECT_FALSE(c.tip.contains("Shift-")) << c.site;
    }
}

// Reads the pixels of the empty field, since a palette can hold the right colour while the text is
// painted with another. The placeholder colour is first mixed with the background, and the darkest
// pixel drawn is then compared with that mix.
TEST_F(TeamComposerScreenTest, TheEmptyAnswerFieldDrawsItsPlaceholderInThePlaceholderColour) {
    TeamQuestionAnswerField answer(team(), std::nullopt);
    answer.resize(320, 60);
    answer.show();
    // The viewport alone is grabbed, so the frame around the field does not count as drawn text.
    QWidget *page = answer.editor()->viewport();
    const QImage image = page->grab().toImage();
    const QColor base = page->palette().color(QPalette::Base);
    QColor placeholder = answer.editor()->palette().color(QPalette::PlaceholderText);
    // The colour as drawn over the field's background.
    const double alpha = placeholder.alphaF();
    // A placeholder colour may be partly transparent. Black at an alpha of 0.5 over white gives 0
    // * 0.5 + 1 * 0.5 = 0.5, a middle grey, and comparing with plain black would let typed-text
    // colours through.
    const QColor drawn = QColor::fromRgbF(float(placeholder.redF() * alpha + base.redF() * (1 - alpha)),
                                          float(placeholder.greenF() * alpha + base.greenF() * (1 - alpha)),
                                          float(placeholder.blueF() * alpha + base.blueF() * (1 - alpha)));
    // Starts at the lightest value so that the first marked pixel replaces it. The smoothed edges
    // of letters are blends with the background and so lighter, which is why the darkest pixel is
    // the one that tells the colour of the text.
    int darkest = 255;
    int marked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.rgb() != base.rgb()) {
                ++marked;
                darkest = std::min(darkest, pixel.lightness());
            }
        }
    ASSERT_GT(marked, 0) << "the placeholder is drawn";
    // Allows 24 of 255 steps of lightness: if the mixed colour has 128, a darkest pixel of 104
    // passes and one of 103 fails.
    EXPECT_GE(darkest, drawn.lightness() - 24) << "drawn darker than the placeholder colour, like typed text";
    EXPECT_EQ(answer.editor()->placeholderText(), "Your answer");
}

TEST_F(TeamComposerScreenTest, TheStatusLineNamesTheOperationBeforeTheRemovedWorktree) {
    // Some rows set an operation and the removed flag together, and there the operation's text
    // must win. Without an operation, restorable chooses between the two texts for a removed
    // worktree.
    const struct {
        const char *name;
        std::optional<TeamWorkspaceOperation> operation;
        bool removed, restorable;
        QString line;
    } cases[] = {
        {"nothing", std::nullopt, false, false, ""},
        {"archiving", TeamWorkspaceOperation::Archiving, false, false, QString::fromUtf8("Archiving…")},
        {"restoring a removed one", TeamWorkspaceOperation::Restoring, true, true,
         QString::fromUtf8("Restoring…")},
        {"reconnecting", TeamWorkspaceOperation::Connecting, true, false,
         QString::fromUtf8("Connecting Codex to the restored worktree…")},
        {"archived", std::nullopt, true, true,
         "This session is archived. Restore the worktree above to reconnect Codex and continue."},
        {"removed", std::nullopt, true, false,
         "This worktree was removed. Start a new conversation to continue working."},
    };
    auto view = composer();
    auto *line = view->findChild<QLabel *>("composerStatus");
    ASSERT_TRUE(line);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row, so that no flag is left over from the row before.
        TeamState shown = *team().state();
        shown.workspaceOperation = c.operation;
        shown.workspaceRemoved = c.removed;
        shown.workspaceRestorable = c.restorable;
        view->show(team().members().first(), shown, target);
        // A row with no text expects the label to be hidden, not just empty.
        EXPECT_EQ(line->isVisibleTo(view.get()), !c.line.isEmpty());
        EXPECT_EQ(line->text(), c.line);
        // An operation or a removed worktree is enough on its own to disable the button, so of
        // these rows only "nothing" leaves it enabled.
        EXPECT_EQ(view->addImagesButton()->isEnabled(), !c.operation && !c.removed);
    }
}

TEST_F(TeamComposerScreenTest, DraftImagesShowWithRemoveAndAddImagesOpensAChooser) {
    QTemporaryDir folder;
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    const QString path = folder.filePath("shot.png");
    ASSERT_TRUE(picture.save(path));
    // Another conversation, whose draft images come with its first load.
    QJsonObject other = teamStateJson("m1", "c2");
    other.insert("account", state.value("account"));
    // Both images point to the same file, so they can be told apart by their ids alone.
    other.insert("draftAttachments",
                 QJsonArray{composerImageJson("i1", path), composerImageJson("i2", path)});
    // Must come before openConversation(), because the handler answers with whatever state holds
    // when the request arrives.
    state = other;
    await(team().openConversation("m1", "c2", true));
    target.key.conversationID = "c2";
    ASSERT_EQ(team().draft(target.key).images.size(), 2);
    harness.core->reply("team.attachment.remove", FakeReply::ok("{}"));
    harness.core->reply("team.attachment.import", FakeReply::ok(compact(composerImageJson("i3", path))));

    // Built after c2 was opened, since composer() takes its state from the model at that moment.
    auto view = composer();
    TeamImageAttachmentsView *strip = view->images();
    ASSERT_TRUE(strip->isVisibleTo(view.get()));
    ASSERT_EQ(strip->attachments().size(), 2);
    ASSERT_TRUE(strip->removeButton(1));
    // Index 1 is the second image, so the request has to carry "i2". A mix-up of positions would
    // send "i1".
    strip->removeButton(1)->click();
    ASSERT_TRUE(spinUntil([&] { return team().draft(target.key).images.size() == 1; }));
    EXPECT_EQ(harness.core->paramsOf("team.attachment.remove").last().value("attachmentId"), "i2");
    // The strip is waited for separately, because the model's draft and the widget that shows it
    // need not change in the same step.
    ASSERT_TRUE(spinUntil([&] { return strip->attachments().size() == 1; }));

    view->addImagesButton()->click();
    QFileDialog *chooser = view->imageDialog();
    ASSERT_TRUE(chooser);
    // The chooser must not block: the click returns while it is open, and the test goes on to fill
    // it in.
    EXPECT_FALSE(chooser->isModal());
    EXPECT_EQ(chooser->fileMode(), QFileDialog::ExistingFiles);
    // One filter takes every format the checks accept, so that a PNG and a JPEG go in one choice.
    const QString images = chooser->nameFilters().value(0);
    EXPECT_TRUE(images.startsWith("Images (")) << images.toStdString();
    for (const char *glob : {"*.png", "*.jpg", "*.jpeg"})
        EXPECT_TRUE(images.contains(glob)) << glob;
    EXPECT_EQ(chooser->selectedNameFilter(), images);
    EXPECT_EQ(chooser->labelText(QFileDialog::Accept), "Attach images");
    // The directory is set before the file is selected, so that the selection is made in the
    // folder that holds it.
    chooser->setDirectory(folder.path());
    chooser->selectFile(path);
    // accept() is protected in QFileDialog, so it is invoked by name through QDialog's slot. The
    // call is virtual and still runs the chooser's own version, which checks the selection and
    // reports the files.
    QMetaObject::invokeMethod(chooser, "accept", Qt::DirectConnection);
    ASSERT_TRUE(spinUntil([&] { return team().draft(target.key).images.size() == 2; }));
    // One image was left after the removal, so the import brings the draft to two. The core is
    // given the bare file name as the image's name, without its folder.
    EXPECT_EQ(harness.core->paramsOf("team.attachment.import").last().value("name"), "shot.png");

    // The next chooser opens where the last one took its images from.
    view->addImagesButton()->click();
    ASSERT_TRUE(view->imageDialog());
    EXPECT_EQ(view->imageDialog()->directory().absolutePath(), folder.path());
    view->imageDialog()->close();
}

// Follows the remembered folder through three situations: the next chooser in the same run, a
// second reader of the defaults file, and a folder that has been deleted since.
TEST_F(TeamComposerScreenTest, TheChooserOpensWhereTheLastImageWasTakenFromAlsoAfterARestart) {
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir("shots"));
    const QString shots = folder.filePath("shots");
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    const QString path = shots + "/typed.png";
    ASSERT_TRUE(picture.save(path));
    harness.core->reply("team.attachment.import", FakeReply::ok(compact(composerImageJson("i1", path))));

    auto view = composer();
    view->addImagesButton()->click();
    QFileDialog *chooser = view->imageDialog();
    ASSERT_TRUE(chooser);
    const QString startedIn = chooser->directory().absolutePath();
    // If the chooser already started in that folder, finding it there later would prove nothing.
    ASSERT_NE(startedIn, shots);
    // The whole path typed into the name field: the chooser itself never goes to that folder.
    auto *name = chooser->findChild<QLineEdit *>("fileNameEdit");
    ASSERT_TRUE(name);
    name->setText(path);
    QMetaObject::invokeMethod(chooser, "accept", Qt::DirectConnection);
    ASSERT_TRUE(spinUntil([&] { return harness.core->count("team.attachment.import") == 1; }));

    view->addImagesButton()->click();
    ASSERT_TRUE(view->imageDialog());
    // The folder has to come from the path of the file taken, since the first chooser's own
    // directory stayed where it started.
    EXPECT_EQ(view->imageDialog()->directory().absolutePath(), shots);
    view->imageDialog()->close();

    // A new run reads the folder back from the defaults file.
    ASSERT_TRUE(harness.defaults->flush());
    // A second object over the same file stands in for the next run: it shares nothing with the
    // first one but what was written.
    const Defaults reread(harness.defaults->filePath());
    EXPECT_EQ(TeamImageFolder::folder(reread), shots);

    // A folder gone since is not offered.
    ASSERT_TRUE(QDir(shots).removeRecursively());
    view->addImagesButton()->click();
    ASSERT_TRUE(view->imageDialog());
    EXPECT_NE(view->imageDialog()->directory().absolutePath(), shots);
    view->imageDialog()->close();
}

TEST_F(TeamComposerScreenTest, DictateStartsARecordingForTheConversation) {
    auto view = composer();
    ASSERT_TRUE(view->dictateButton()->isEnabled());
    view->dictateButton()->click();
    // A reference, so each later call reads the recording's current phase and error.
    const TeamDictation &dictation = team().dictation();
    // The target is there as soon as the click returns, before the recording has had time to fail.
    ASSERT_TRUE(dictation.target());
    EXPECT_EQ(dictation.target()->key, target.key);
    // This program has no page to record with: the recording says so instead of waiting.
    ASSERT_TRUE(spinUntil([&] { return dictation.phase() == TeamDictation::Phase::Idle; }));
    EXPECT_EQ(dictation.error(),
              QStringLiteral("The voice component is missing. Rebuild or reinstall Kelm."));
}

TEST_F(TeamComposerScreenTest, AFailedDictationLeavesTheKeyboardOnDictate) {
    auto view = composer();
    view->QWidget::show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // A widget has the focus in Qt only while its window is the active one, so without this the
    // focus checks could fail for reasons unrelated to the composer.
    QApplication::setActiveWindow(view.get());
    view->dictateButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(view->dictateButton()->hasFocus());
    // Pressed from the keyboard: the button hides while its recording starts, which fails here at once.
    QTest::keyClick(view->dictateButton(), Qt::Key_Space);
    const TeamDictation &dictation = team().dictation();
    // The error is part of the condition because Idle may also be the phase before the recording
    // began, and waiting for the phase alone could end too early.
    ASSERT_TRUE(
        spinUntil([&] { return dictation.phase() == TeamDictation::Phase::Idle && dictation.error(); }));
    // Lets work posted by the failure run first, so that the focus is read after the button has
    // come back and anything deferred has been done.
    ASSERT_TRUE(spinPastPosted());
    EXPECT_TRUE(view->dictateButton()->hasFocus())
        << "the keyboard is on " << test::accessibleReading(QApplication::focusWidget()).toStdString();
}

TEST(TeamSavedPromptRulesTest, LimitsCountUtf16UnitsOfTheTrimmedText) {
    // The emoji lies outside the basic plane and takes a surrogate pair, two UTF-16 units. The
    // limits below depend on that.
    const QString emoji = QString::fromUtf8("😀");
    ASSERT_EQ(emoji.size(), 2);
    // 498 letters and the emoji make 500 units and fit. 499 and the emoji are 500 characters to a
    // reader but 501 units, and are refused. White space around the text does not count, so 500
    // letters inside it still fit.
    const struct {
        const char *name;
        QString text;
        bool valid;
    } cases[] = {
        {"500 units", QString(500, 'a'), true},
        {"501 units", QString(501, 'a'), false},
        {"498 and an emoji", QString(498, 'a') + emoji, true},
        {"499 and an emoji", QString(499, 'a') + emoji, false},
        {"500 inside white space", "  \n" + QString(500, 'a') + "\t ", true},
        {"blank", " \n\t ", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(teamprompts::validText(c.text), c.valid);
    }
    // With 29 prompts there is room for the thirtieth, and with 30 the list is full. The second
    // argument forbids adding whatever the count, even with an empty list.
    EXPECT_TRUE(teamprompts::canAdd(29, false));
    EXPECT_FALSE(teamprompts::canAdd(30, false));
    EXPECT_FALSE(teamprompts::canAdd(0, true));

    const QList<TeamSavedPrompt> list{{"a", "One"}, {"b", "Two"}, {"c", "Three"}};
    EXPECT_EQ(teamprompts::saved(list, "b", "  Second \n", false),
              (QList<TeamSavedPrompt>{{"a", "One"}, {"b", "Second"}, {"c", "Three"}}))
        << "an edit keeps its id and place";
    // With the last argument true the prompt is new and goes to the end of the list.
    EXPECT_EQ(teamprompts::saved(list, "d", "Four", true),
              (QList<TeamSavedPrompt>{{"a", "One"}, {"b", "Two"}, {"c", "Three"}, {"d", "Four"}}));
    // An edit of a prompt that is no longer in the list changes nothing, so saving an old editor
    // does not bring a removed prompt back.
    EXPECT_EQ(teamprompts::saved(list, "gone", "Lost", false), list);
    EXPECT_EQ(teamprompts::removed({{"a", "One"}}, "a"), QList<TeamSavedPrompt>());

    // Titles follow the same counting with a limit of 100: 99 letters and the emoji are 101 units
    // and fail, while spaces around 100 letters are not counted.
    EXPECT_TRUE(teamrename::validTitle(QString(100, 't')));
    EXPECT_FALSE(teamrename::validTitle(QString(99, 't') + emoji));
    EXPECT_TRUE(teamrename::validTitle("  " + QString(100, 't') + "  "));
    EXPECT_FALSE(teamrename::validTitle("   "));
}

TEST_F(TeamComposerScreenTest, ABadgeSendsItsPromptAndLeavesTheDraft) {
    QJsonObject member = teamMemberJson("m1", "P1");
    member.insert("savedPrompts", QJsonArray{QJsonObject{{"id", "p1"}, {"text", "Run the tests & report"}}});
    // The revision comes with the member and must return unchanged in the save below, which lets
    // the core notice a list that was changed elsewhere.
    member.insert("promptsRevision", 4);
    serveMember(member);
    await(team().refreshMembers());
    harness.core->reply("team.send", FakeReply::ok(R"({"seq":2})"));
    // Written before the badge is clicked, so that a send which took its text from the draft, or
    // cleared it, would show.
    team().editDraft(target.key, "Half a thought");

    auto view = composer();
    TeamSavedPromptsRow *row = view->savedPrompts();
    ASSERT_EQ(row->badges().size(), 1);
    EXPECT_FALSE(row->emptyLabel()->isVisibleTo(row));
    // Qt reads a single "&" in a button's text as the mark of a shortcut letter and draws "&&" as
    // one ampersand. The doubling is for display alone: the message sent below has a single one.
    EXPECT_EQ(row->badges().first()->text(), "Run the tests && report") << "no mnemonic from a prompt";
    row->badges().first()->click();
    ASSERT_TRUE(spinUntil([&] { return harness.core->count("team.send") == 1; }));
    EXPECT_EQ(harness.core->paramsOf("team.send").last().value("text"), "Run the tests & report");
    EXPECT_TRUE(spinUntil([&] { return team().sending().isEmpty(); })) << "the prompt's send never ended";
    EXPECT_EQ(team().draft(target.key).text, "Half a thought");

    // Removing the only prompt saves an empty list with the member's revision.
    harness.core->reply("team.prompts.save", FakeReply::ok("{}"));
    harness.core->hold("team.prompts.save"); // held, so the row is seen while it removes
    row->remove(TeamSavedPrompt{"p1", "Run the tests & report"});
    EXPECT_TRUE(row->removing());
    // The row waits, keeping the keyboard, and refuses input.
    EXPECT_TRUE(row->addButton()->isEnabled() && ui::isBusy(row->addButton()));
    EXPECT_TRUE(row->badges().first()->isEnabled() && ui::isBusy(row->badges().first()));
    // The request has to arrive before it can be released. While it is held, removing() stays
    // true, which is what the checks above looked at.
    ASSERT_TRUE(spinUntil([&] { return harness.core->count("team.prompts.save") == 1; }));
    ASSERT_TRUE(harness.core->releaseNext());
    ASSERT_TRUE(spinUntil([&] { return !row->removing(); }));
    const QJsonObject saved = harness.core->paramsOf("team.prompts.save").last();
    EXPECT_EQ(saved.value("prompts"), QJsonArray());
    EXPECT_EQ(saved.value("expectedRevision"), 4);
}

// Return gives the message up at once: keys typed before the core answers start the next draft, whatever
// the answer, and a refused message comes back ahead of them, leaving the caret after them.
TEST_F(TeamComposerScreenTest, KeysTypedRightAfterSendStayAndARefusedMessageComesBackAheadOfThem) {
    // Both rows type the same keys and differ in the core's answer. The text expected afterwards
    // is checked in the draft and in the editor, as the two could come apart.
    struct Case {
        const char *name;
        FakeReply answer;
        QString afterwards;
    };
    const Case cases[] = {
        {"the core takes the message", FakeReply::ok(R"({"seq":2})"), QStringLiteral("abcdef")},
        {"the core refuses it", FakeReply::failure(QStringLiteral("The member is working.")),
         QStringLiteral("Hello there\nabcdef")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        harness.core->reply("team.send", c.answer);
        harness.core->hold("team.send");
        // A new composer for each row over the same model, so what one row leaves in the draft
        // would show up in the next. The end of the loop clears it.
        auto view = composer();
        view->QWidget::show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        auto *editor = view->findChild<TeamMessageEditor *>("messageEditor");
        ASSERT_TRUE(editor);
        editor->setFocus();
        QTest::keyClicks(editor, "Hello there");
        QTest::keyClick(editor, Qt::Key_Return);
        // One held request means that the message has left the editor and the core has not yet
        // answered. The keys typed next fall into exactly that gap.
        ASSERT_TRUE(spinUntil([&] { return harness.core->heldCount() == 1; }));
        QTest::keyClicks(editor, "abcdef");
        EXPECT_EQ(editor->toPlainText(), QStringLiteral("abcdef")) << "keys typed after Send were lost";
        EXPECT_EQ(team().draft(target.key).text, QStringLiteral("abcdef"));

        ASSERT_TRUE(harness.core->releaseNext());
        ASSERT_TRUE(spinUntil([&] { return team().sending().isEmpty(); }));
        EXPECT_EQ(harness.core->paramsOf("team.send").last().value("text"), "Hello there");
        EXPECT_EQ(team().draft(target.key).text, c.afterwards);
        EXPECT_EQ(editor->toPlainText(), c.afterwards);
        // Typing shows where the caret is. After "abcdef" it stood at position 6; had it kept that
        // number when the refused text was put in front, the result would be "Hello ghthere" and
        // not "gh" at the end.
        QTest::keyClicks(editor, "gh");
        EXPECT_EQ(editor->toPlainText(), c.afterwards + QStringLiteral("gh"))
            << "the caret did not stay where the keys typed since left it";
        harness.core->hold("team.send", false);
        // The draft still holds the keys typed in this row, including "gh". It is emptied so that
        // the next row starts with a blank editor.
        team().editDraft(target.key, QString());
    }
}

TEST_F(TeamComposerScreenTest, ThePromptEditorSavesOnReturnAndShowsARefusal) {
    auto view = composer();
    TeamSavedPromptsRow *row = view->savedPrompts();
    EXPECT_TRUE(row->emptyLabel()->isVisibleTo(row));
    row->addButton()->click();
    TeamSavedPromptEditor *editor = row->editor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->windowTitle(), "Add saved prompt");
    // The field is still empty, and a blank prompt cannot be saved.
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    QTest::keyClicks(editor->field(), "Review");
    QTest::keyClick(editor->field(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(editor->field(), "the diff");
    EXPECT_EQ(editor->field()->toPlainText(), "Review\nthe diff") << "Shift+Return adds a line";
    EXPECT_EQ(harness.core->count("team.prompts.save"), 0);

    harness.core->reply("team.prompts.save",
                        FakeReply::failure("These saved prompts were changed elsewhere."));
    // Plain Return saves, where Shift+Return above only added a line. The core refuses this first
    // attempt, and the same editor is used again for the second.
    QTest::keyClick(editor->field(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return !editor->saving(); }));
    EXPECT_EQ(editor->errorView()->text(), QStringLiteral("These saved prompts were changed elsewhere."));
    const QJsonArray sent = harness.core->paramsOf("team.prompts.save").last().value("prompts").toArray();
    // A save sends the whole list and not just the change. The member had no prompts, so the new
    // one is the only entry.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first()["text"], "Review\nthe diff");
    // The id is made on this side, before the core has answered. fromString() gives a null id for
    // text that is not a UUID, so this checks its form.
    EXPECT_FALSE(QUuid::fromString(sent.first()["id"].toString()).isNull());

    harness.core->reply("team.prompts.save", FakeReply::ok("{}"));
    // Closing may hide the editor or delete it. The guarded pointer turns null in the second case,
    // so the wait can ask about either without touching a deleted object.
    QPointer<TeamSavedPromptEditor> open(editor);
    QTest::keyClick(editor->field(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return !open || !open->isVisible(); }));
    // The refused save and the accepted one: Return sent one request each time.
    EXPECT_EQ(harness.core->count("team.prompts.save"), 2);
}

TEST_F(TeamComposerScreenTest, RenamingWaitsForTheCoreAndCannotBeDismissedMeanwhile) {
    TeamConversation conversation = team().state()->conversations.first();
    // This state brings no title revision, which is the case the request below covers: it then has
    // to send 1 as the expected one.
    ASSERT_FALSE(conversation.titleRevision);
    // The answer is held, so the sheet can be examined while it saves. Without this the refusal
    // could arrive before the attempts to close it.
    harness.core->hold("team.conversation.rename");
    harness.core->reply("team.conversation.rename",
                        FakeReply::failure("The title changed since you opened it."));
    TeamConversationRenameSheet sheet(team(), conversation);
    sheet.show();
    EXPECT_EQ(sheet.field()->text(), "Conversation");
    sheet.field()->setText("   ");
    EXPECT_FALSE(sheet.renameButton()->isEnabled());
    sheet.field()->setText("  Release plan ");
    QTest::keyClick(sheet.field(), Qt::Key_Return);
    EXPECT_TRUE(sheet.saving());
    // Escape and a direct reject() are both tried, as a dialog can be closed from the keyboard or
    // by code, and each has to be refused while the save is open.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    sheet.reject();
    EXPECT_TRUE(sheet.isVisible()) << "no dismissal while saving";
    // Cancel waits with the sheet, the keyboard staying where it is: a click on it does nothing meanwhile.
    EXPECT_TRUE(ui::isBusy(sheet.cancelButton()));
    QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet.isVisible()) << "Cancel dismissed the sheet while saving";
    ASSERT_TRUE(spinUntil([&] { return harness.core->heldCount() == 1; }));
    const QJsonObject params = harness.core->paramsOf("team.conversation.rename").last();
    // The whole object is compared, so an extra or missing field fails too. The title goes out as
    // it was typed, with its spaces.
    EXPECT_EQ(params, (QJsonObject{{"memberId", "m1"},
                                   {"conversationId", "c1"},
                                   {"title", "  Release plan "},
                                   {"expectedTitleRevision", 1}}));
    // The refusal arrives now. The sheet has to stay open with the title still in it, so that the
    // rename can be tried again from the same sheet.
    harness.core->releaseNext();
    ASSERT_TRUE(spinUntil([&] { return !sheet.saving(); }));
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.errorLabel()->text(), "The title changed since you opened it.");

    harness.core->hold("team.conversation.rename", false);
    harness.core->reply("team.conversation.rename", FakeReply::ok("{}"));
    // Counted just before the click, because the set-up has already refreshed the list. Only a
    // request made after this point shows that the rename caused one.
    const int refreshes = harness.core->count("team.list");
    sheet.renameButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !sheet.isVisible(); }));
    EXPECT_GT(harness.core->count("team.list"), refreshes) << "closed after the Team refresh";
    // Closing alone could also come from a dismissal. The result tells that the sheet ended as
    // accepted.
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

} // namespace
