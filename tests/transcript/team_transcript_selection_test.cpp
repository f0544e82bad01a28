// Selecting across a transcript's prose views: drag ranges in both directions, the pointer beyond the
// ends, back into the anchor, and select-all then copy over rows never built.
#include "team/conversation/team_transcript_selection.h"

#include "../team/team_json.h"
#include "fake_core_fixture.h"
#include "team/conversation/team_rtf_writer.h"
#include "team/conversation/team_transcript_panel.h"
#include "team/model/team_model.h"
#include "test_support.h"
#include "ui/markdown/team_selectable_prose_text_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QJsonArray>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

namespace kelm {
namespace {

using namespace kelm::test;

// Runs the range arithmetic alone, with no widgets: given a drag's two ends, which part of view k
// is selected. Views before or after the drag get an empty range, views between the ends are taken
// whole, and the anchor and focus views are cut at their own index.
TEST(TeamTranscriptSelectionRange, EachViewsShareOfADrag) {
    struct Case {
        const char *name;
        // anchor and focus are view numbers in transcript order, and the two indexes are character
        // positions in those views. length belongs to view k alone, so the "between" case gives 7
        // and expects {0, 7}. In the clipping case index 40 in a text of 10 becomes {10, 10}, an
        // empty range at the end.
        int k, anchor, anchorIndex, focus, focusIndex, length;
        std::pair<int, int> expected;
    } cases[] = {
        {"inside the anchor, backwards", 1, 1, 8, 1, 3, 10, {3, 8}},
        {"anchor, dragging down", 0, 0, 4, 2, 5, 10, {4, 10}},
        {"between", 1, 0, 4, 2, 5, 7, {0, 7}},
        {"focus, dragging down", 2, 0, 4, 2, 5, 10, {0, 5}},
        {"outside", 3, 0, 4, 2, 5, 10, {0, 0}},
        {"anchor, dragging up", 2, 2, 6, 0, 3, 10, {0, 6}},
        {"focus, dragging up", 0, 2, 6, 0, 3, 10, {3, 10}},
        {"indexes past the text are clipped", 0, 0, 40, 1, 0, 10, {10, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            TeamTranscriptSelection::range(c.k, c.anchor, c.anchorIndex, c.focus, c.focusIndex, c.length),
            c.expected);
    }
}

// Drives a real transcript panel over a fake core with scripted replies. A test calls load()
// first, since the selection works on views that exist once rows are built.
struct TeamTranscriptSelectionTest : ::testing::Test {
    void SetUp() override {
        core->reply("team.list", FakeReply::ok(compact(teamMembersJson({teamMemberJson("m1", "p1")}))));
        core->reply("team.overview", FakeReply::ok(R"({"members":[]})"));
        core->reply("team.read", FakeReply::ok("{}"));
        // A fixed answer, so the outcome doesn't depend on whether the test window has focus.
        panel.applicationActive = [] { return false; };
        // The size decides how many rows fit in view, and so how many get built. Tests that need
        // unbuilt rows rely on it being small against 60 or 200 replies.
        panel.resize(700, 500);
        panel.show();
    }

    // Scripts the state reply first, because team.load() asks for it, then shows the result and
    // waits for the rows. A second call shows the same conversation c1 with new messages. It
    // returns void because ASSERT_TRUE can't be used in a function that returns a value.
    void load(const QJsonArray &messages) {
        core->reply("team.state", FakeReply::ok(compact(teamStateJson("m1", "c1", messages))));
        await(team.load("m1", QString("c1")));
        TeamMember member;
        member.id = "m1";
        member.name = "Ada";
        panel.showConversation(member, team.state());
        // Rows a busy frame could not build follow when idle.
        ASSERT_TRUE(test::spinUntil([&] { return !panel.workPending(); }))
            << "the conversation's rows were never built";
    }

    // Looked up from the transcript's viewport on each call. The result can be null, which the
    // first drag test asserts against before using it.
    TeamTranscriptSelection *selection() { return TeamTranscriptSelection::find(panel.view()->viewport()); }

    // The result is in the view's own viewport coordinates, as begin() and the mouse events on
    // that view take them. The centre of the cursor rectangle keeps the point inside the text
    // line.
    QPoint pointAt(TeamProseTextView *view, int position) {
        QTextCursor cursor(view->document());
        cursor.setPosition(position);
        return view->cursorRect(cursor).center();
    }
    // extend() takes points in the transcript's viewport, unlike begin(), so a point in a view has
    // to be mapped before it is passed on.
    QPoint inViewport(TeamProseTextView *view, const QPoint &point) {
        return view->viewport()->mapTo(panel.view()->viewport(), point);
    }
    // characterCount() includes the closing paragraph separator, so "alpha beta" counts 11 and has
    // length 10.
    static int lengthOf(TeamProseTextView *view) { return view->document()->characterCount() - 1; }
    // Start never exceeds end, whichever way the drag went. A view with nothing selected gives its
    // cursor position twice, so (0, 0) also says the cursor is back at the start.
    QPair<int, int> selected(TeamProseTextView *view) {
        return {view->textCursor().selectionStart(), view->textCursor().selectionEnd()};
    }

    // Declaration order matters: the model is built from the core and the panel from the model,
    // and they are destroyed in reverse.
    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    TeamModel team{core};
    TeamTranscriptPanel panel{team, TeamLinkActions{}};
};

// The three texts are 10, 11 and 12 characters long, which are the end positions expected below
// for views taken to their end.
TEST_F(TeamTranscriptSelectionTest, DragsDownUpPastTheEndsAndBackIntoTheAnchor) {
    load(QJsonArray{teamMessageJson(1, "i1", "alpha beta"), teamMessageJson(2, "i2", "gamma delta"),
                    teamMessageJson(3, "i3", "epsilon zeta")});
    ASSERT_TRUE(selection());
    const QList<TeamProseTextView *> views = selection()->views();
    ASSERT_EQ(views.size(), 3);

    selection()->begin(views[0], pointAt(views[0], 6));
    selection()->extend(inViewport(views[2], pointAt(views[2], 4)));
    EXPECT_TRUE(selection()->spansViews());
    EXPECT_EQ(selected(views[0]), qMakePair(6, 10));
    EXPECT_EQ(selected(views[1]), qMakePair(0, 11));
    EXPECT_EQ(selected(views[2]), qMakePair(0, 4));

    // The anchor stays at 6 while the focus moves to 2 in the same view, so the range turns round
    // to (2, 6) and the views below are cleared.
    selection()->extend(inViewport(views[0], pointAt(views[0], 2)));
    EXPECT_TRUE(selection()->spansViews()) << "back into the anchor keeps spanning";
    EXPECT_EQ(selected(views[0]), qMakePair(2, 6));
    EXPECT_EQ(selected(views[1]), qMakePair(0, 0));
    selection()->end();

    // Upwards the shares swap sides: the anchor view is taken from its start to 4, and the focus
    // view from 6 to its end.
    selection()->begin(views[2], pointAt(views[2], 4));
    selection()->extend(inViewport(views[0], pointAt(views[0], 6)));
    EXPECT_EQ(selected(views[2]), qMakePair(0, 4));
    EXPECT_EQ(selected(views[1]), qMakePair(0, 11));
    EXPECT_EQ(selected(views[0]), qMakePair(6, 10));

    // Far below the last view the focus becomes the end of that view, which is also the anchor
    // here. The middle view therefore drops out of the selection again.
    selection()->extend(QPoint(10, panel.view()->viewport()->height() + 400));
    EXPECT_EQ(selected(views[2]).second, 12) << "below every view the last is the focus";
    EXPECT_EQ(selected(views[1]), qMakePair(0, 0));
    selection()->end();

    selection()->begin(views[1], pointAt(views[1], 3));
    selection()->extend(inViewport(views[1], pointAt(views[1], 8)));
    EXPECT_FALSE(selection()->spansViews()) << "a drag inside one view is that view's own";
    // The same drag now leaves its view. The anchor lies below the first view, so a focus at the
    // very top takes all 10 of its characters.
    selection()->extend(QPoint(10, -400));
    EXPECT_EQ(selected(views[0]), qMakePair(0, 10)) << "above every view the first is the focus";
    // Collapsing onto one view ends the spanning and clears what the other views showed.
    selection()->collapse(views[1]);
    EXPECT_FALSE(selection()->spansViews());
    EXPECT_EQ(selected(views[0]), qMakePair(0, 0));
}

TEST_F(TeamTranscriptSelectionTest, AMouseDragFromOneReplyIntoAnother) {
    load(QJsonArray{teamMessageJson(1, "i1", "alpha beta"), teamMessageJson(2, "i2", "gamma delta")});
    const QList<TeamProseTextView *> views = selection()->views();
    ASSERT_EQ(views.size(), 2);
    QWidget *start = views[0]->viewport();
    QTest::mousePress(start, Qt::LeftButton, Qt::NoModifier, pointAt(views[0], 6));
    // While the button is held, moves go to the pressed widget, so the target in the second reply
    // is expressed in the first one's coordinates and lies outside it.
    const QPoint target = start->mapFromGlobal(views[1]->viewport()->mapToGlobal(pointAt(views[1], 5)));
    QTest::mouseMove(start, target);
    QTest::mouseRelease(start, Qt::LeftButton, Qt::NoModifier, target);
    EXPECT_TRUE(selection()->spansViews());
    EXPECT_EQ(selected(views[0]), qMakePair(6, 10));
    EXPECT_EQ(selected(views[1]), qMakePair(0, 5));
    ASSERT_TRUE(selection()->spansViews());
    // The key goes to the view where the drag ended, not the one where it began, yet the copy
    // covers both, with a blank line between replies. The clipboard is read straight away: this
    // copy is finished when the key event returns.
    QTest::keyClick(views[1], Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "beta\n\ngamma");
}

TEST_F(TeamTranscriptSelectionTest, SelectAllThenCopyTakesEveryRowBuiltOrNot) {
    QJsonArray messages;
    for (int seq = 1; seq <= 200; ++seq)
        messages.append(teamMessageJson(seq, QString("i%1").arg(seq), QString("Reply **%1**").arg(seq)));
    load(messages);
    // Guards the premise: with all 200 rows built, the checks below would say nothing about
    // unbuilt ones.
    ASSERT_LT(panel.view()->builtRowCount(), 200);
    selection()->selectAll();
    EXPECT_TRUE(selection()->selectsAll());
    // The caller owns the returned data, hence the unique_ptr.
    std::unique_ptr<QMimeData> data(selection()->mimeData());
    const QString text = data->text();
    EXPECT_TRUE(text.startsWith("Reply 1\n\nReply 2\n\n"));
    EXPECT_TRUE(text.endsWith("Reply 200"));
    const QByteArray rtf = data->data("text/rtf");
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    // The bold number comes from the Markdown of the last reply: the plain text drops the
    // asterisks, the RTF keeps the weight as a group.
    EXPECT_TRUE(rtf.contains("{\\b 200}")) << rtf.right(200).toStdString();
}

// Numbers start at 1, and equal counts give equal messages, so two conversations filled from here
// share their row ids.
QJsonArray replies(int count) {
    QJsonArray messages;
    for (int seq = 1; seq <= count; ++seq)
        messages.append(teamMessageJson(seq, QString("i%1").arg(seq), QString("Reply %1").arg(seq)));
    return messages;
}

// The expected copy of replies first to last, both included. It is empty when last is below first.
QString joined(int first, int last) {
    QStringList texts;
    for (int n = first; n <= last; ++n)
        texts.append(QString("Reply %1").arg(n));
    return texts.join("\n\n");
}

// Null when the row has no widget at the moment. Rows far from view are let go, so callers look
// the view up again after scrolling and check the result.
TeamProseTextView *proseOf(TeamTranscriptView *view, int seq) {
    QWidget *row = view->rowWidget(QString("message:%1").arg(seq));
    return row ? row->findChild<TeamProseTextView *>() : nullptr;
}

// Moves the pointer with the button held. The cursor goes there too: the text view's own drag timer
// reads it, as it does in the application.
void dragTo(QWidget *pressed, const QPoint &point) {
    QCursor::setPos(pressed->mapToGlobal(point));
    QTest::mouseMove(pressed, point);
}

// The pointer held past an end of the transcript: the autoscroll steps the timer would take, with the
// idle work between them that builds rows coming into view and lets far ones go.
void holdPastTheEnd(TeamTranscriptSelection *selection, TeamTranscriptView *view, int steps) {
    for (int step = 0; step < steps; ++step) {
        selection->autoscrollStep();
        QCoreApplication::processEvents();
    }
    // Waits for the last idle work too, so callers measure a settled layout. The assertion needs
    // this function to return void.
    ASSERT_TRUE(spinUntil([&] { return !view->idleWorkPending(); })) << "the rows were never all built";
}

TEST_F(TeamTranscriptSelectionTest, CopyingEverythingIsMadeOnAWorkerAndANewerCopyWins) {
    load(replies(200));
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText("before");
    selection()->selectAll();
    selection()->copy(clipboard);
    // The main thread goes on at once; the text of every reply, built or not, follows.
    EXPECT_TRUE(selection()->copyPending());
    EXPECT_EQ(clipboard->text(), "before");
    // Replies that arrive meanwhile are not in a copy made before them.
    load(replies(201));
    // The clipboard is set once the worker's result is back on the main thread, which needs the
    // event loop to run; spinning here lets that happen.
    ASSERT_TRUE(spinUntil([&] { return !selection()->copyPending(); })) << "the copy never ended";
    EXPECT_EQ(clipboard->text(), joined(1, 200));
    EXPECT_TRUE(clipboard->mimeData()->data("text/rtf").startsWith("{\\rtf1"));

    // A copy of a few replies after a whole one still in flight stays on the clipboard.
    selection()->selectAll();
    selection()->copy(clipboard);
    const QList<TeamProseTextView *> views = selection()->views();
    ASSERT_GE(views.size(), 2);
    selection()->begin(views[0], pointAt(views[0], 0));
    // Ends at the last character of the second view, so both replies are whole in the smaller
    // copy.
    selection()->extend(inViewport(views[1], pointAt(views[1], lengthOf(views[1]))));
    selection()->end();
    selection()->copy(clipboard);
    // Read before any waiting, since a partial copy is on the clipboard when copy() returns. The
    // wait that follows gives the older whole copy time to finish, and the text must still be the
    // same afterwards.
    const QString part = clipboard->text();
    EXPECT_TRUE(part.startsWith("Reply ")) << part.toStdString();
    ASSERT_TRUE(spinUntil([&] { return !selection()->copyPending(); })) << "the copy never ended";
    EXPECT_EQ(clipboard->text(), part);
}

TEST_F(TeamTranscriptSelectionTest, ADragFromTheLastReplyToTheFirstCopiesEveryOne) {
    load(replies(60));
    TeamTranscriptView *view = panel.view();
    TeamProseTextView *last = proseOf(view, 60);
    ASSERT_TRUE(last);
    QWidget *pressed = last->viewport();
    QTest::mousePress(pressed, Qt::LeftButton, Qt::NoModifier, pointAt(last, lengthOf(last)));
    // Thirty points above the transcript's top edge, mapped into the pressed view because that is
    // where the moves are delivered.
    dragTo(pressed, pressed->mapFrom(view->viewport(), QPoint(40, -30)));
    ASSERT_TRUE(selection()->tracking());

    // Until the top is reached: about 4,000 points at 40 a step.
    int steps = 0;
    // The limit of 500 steps stops the loop if scrolling stalls, and the assertion on the offset
    // then reports it.
    while (view->scrollOffset() > 0 && steps < 500) {
        holdPastTheEnd(selection(), view, 10);
        steps += 10;
        EXPECT_TRUE(selection()->tracking()) << "the drag goes on however far it scrolls";
    }
    ASSERT_EQ(view->scrollOffset(), 0);
    EXPECT_LT(view->builtRowCount(), 60) << "rows far from view were let go on the way";
    // pressed and last point into this row and are used again for the release and the copy, so it
    // must outlive the scrolling.
    ASSERT_NE(view->rowWidget("message:60"), nullptr) << "the pressed row stays while the button is held";

    TeamProseTextView *first = proseOf(view, 1);
    ASSERT_TRUE(first);
    // The two views sit in different rows, so the point goes through global coordinates. It is
    // worked out after the scrolling, which moved both.
    const QPoint onFirst = pressed->mapFromGlobal(first->viewport()->mapToGlobal(pointAt(first, 0)));
    dragTo(pressed, onFirst);
    QTest::mouseRelease(pressed, Qt::LeftButton, Qt::NoModifier, onFirst);
    EXPECT_FALSE(selection()->tracking());
    EXPECT_EQ(selected(first), qMakePair(0, lengthOf(first)));
    QTest::keyClick(last, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), joined(1, 60)) << "every reply, built or not";

    // Rows built again on the way back down show the selection they are in.
    view->verticalScrollBar()->setValue(view->rowTop("message:30"));
    ASSERT_TRUE(spinUntil([&] { return !panel.workPending(); }))
        << "the rows on the way back down were never built";
    TeamProseTextView *middle = proseOf(view, 30);
    ASSERT_TRUE(middle);
    EXPECT_EQ(selected(middle), qMakePair(0, lengthOf(middle)));
}

// Two seconds held below the transcript: the steps of the 16 ms timer.
TEST_F(TeamTranscriptSelectionTest, ADragHeldBelowForTwoSecondsSelectsFortyRepliesAndMore) {
    load(replies(200));
    TeamTranscriptView *view = panel.view();
    // Starts from the top so that the first reply is built and can be pressed.
    view->verticalScrollBar()->setValue(0);
    ASSERT_TRUE(spinUntil([&] { return !panel.workPending(); })) << "the rows at the top were never built";
    TeamProseTextView *first = proseOf(view, 1);
    ASSERT_TRUE(first);
    QWidget *pressed = first->viewport();
    QTest::mousePress(pressed, Qt::LeftButton, Qt::NoModifier, pointAt(first, 0));
    const QPoint below = pressed->mapFrom(view->viewport(), QPoint(40, view->viewport()->height() + 60));
    dragTo(pressed, below);
    // 2000 / 16 gives 125 steps.
    holdPastTheEnd(selection(), view, 2000 / 16);
    QTest::mouseRelease(pressed, Qt::LeftButton, Qt::NoModifier, below);
    ASSERT_TRUE(selection()->focus());
    // Takes the number off the row id: "message:45" becomes 45.
    const int reached = selection()->focus()->row.mid(QString("message:").size()).toInt();
    EXPECT_GE(reached, 41);
    EXPECT_LT(view->rowIndex("message:1"), view->rowIndex(selection()->focus()->row));
    std::unique_ptr<QMimeData> data(selection()->mimeData());
    const QString text = data->text();
    // The last reply reached is selected up to where the pointer is, the ones before it whole.
    const QString partial = QString("Reply %1").arg(reached).left(selection()->focus()->offset);
    // If the drag reached reply 45 at offset 5, this expects replies 1 to 44 whole, a blank line
    // and "Reply". At offset 0 nothing of the last reply is taken, and no separator trails.
    EXPECT_EQ(text, joined(1, reached - 1) + (partial.isEmpty() ? "" : "\n\n" + partial))
        << text.right(200).toStdString();
}

TEST_F(TeamTranscriptSelectionTest, AnotherConversationDropsTheSelection) {
    load(replies(3));
    const QList<TeamProseTextView *> views = selection()->views();
    ASSERT_EQ(views.size(), 3);
    selection()->begin(views[0], pointAt(views[0], 2));
    selection()->extend(inViewport(views[2], pointAt(views[2], 3)));
    selection()->end();
    ASSERT_TRUE(selection()->spansViews());

    // Same member and same messages under conversation c2, so the row ids match the old ones and
    // can't tell the two apart. The steps of load() are repeated here because it is tied to c1.
    core->reply("team.state", FakeReply::ok(compact(teamStateJson("m1", "c2", replies(3)))));
    await(team.load("m1", QString("c2")));
    TeamMember member;
    member.id = "m1";
    member.name = "Ada";
    panel.showConversation(member, team.state());
    ASSERT_TRUE(spinUntil([&] { return !panel.workPending(); }))
        << "the other conversation's rows were never built";
    EXPECT_FALSE(selection()->spansViews()) << "the same row ids there are other messages";
    for (TeamProseTextView *view : selection()->views())
        EXPECT_FALSE(view->textCursor().hasSelection());
    // With nothing selected there is still a data object, with empty text.
    std::unique_ptr<QMimeData> data(selection()->mimeData());
    EXPECT_EQ(data->text(), "");
}

TEST(TeamRtfWriter, EscapesAndKeepsUnicode) {
    QTextDocument document;
    document.setPlainText(QString::fromUtf8("a{b}\\c — é"));
    const QByteArray rtf = TeamRtfWriter::write(document);
    // Braces and backslash are control characters in RTF and get a backslash. Characters beyond
    // ASCII become a decimal code with "?" as the fallback for readers without Unicode: the dash
    // U+2014 is 8212 and é is 233.
    EXPECT_TRUE(rtf.contains("a\\{b\\}\\\\c \\u8212? \\u233?")) << rtf.toStdString();
    EXPECT_TRUE(rtf.endsWith("}"));
}

} // namespace
} // namespace kelm
