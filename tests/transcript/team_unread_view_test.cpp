// The unread replies sheet over a scripted core: pages, marks, and never "No unread replies." beside a
// failure.
#include "team/conversation/team_unread_view.h"

#include "../team/team_json.h"
#include "fake_core_fixture.h"
#include "team/model/team_model.h"
#include "test_support.h"
#include "ui/markdown/team_markdown_view.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QPointer>
#include <QPushButton>

namespace kelm {
namespace {

using namespace kelm::test;

// Each test gets its own core, model and view. The members are built in declaration order, so the
// core exists before the model that takes it and the model before the view that refers to it. Keep
// that order when adding members.
struct TeamUnreadViewTest : ::testing::Test {
    // SetUp runs after the members are built, so these replies are scripted only once the view
    // exists. No team.unread reply is set here: each test must script its own before it loads.
    void SetUp() override {
        core->reply("team.list", FakeReply::ok(compact(teamMembersJson({teamMemberJson("m1", "p1")}))));
        core->reply("team.overview", FakeReply::ok(R"({"members":[]})"));
        core->reply("team.state", FakeReply::ok(compact(teamStateJson("m1", "c1"))));
        core->reply("team.read", FakeReply::ok("{}"));
    }

    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    TeamModel team{core};
    TeamUnreadView view{team, "m1", "c1", TeamLinkActions{}};
};

TEST(TeamUnreadPage, ReadsRepliesAndTheCursor) {
    struct Case {
        const char *name;
        QByteArray reply;
        int messages;
        // No value means the reply offers no further page.
        std::optional<qint64> next;
        // True when parse must throw an exception derived from std::exception.
        bool fails;
    } cases[] = {
        {"empty object", "{}", 0, std::nullopt, false},
        {"array", "[]", 0, std::nullopt, false},
        {"cursor as text", R"({"messages":[],"nextAfter":"5"})", 0, std::nullopt, false},
        {"cursor", R"({"nextAfter":5})", 0, 5, false},
        {"cursor written with a fraction", R"({"nextAfter":5.0})", 0, 5, false},
        {"cursor not whole", R"({"nextAfter":5.5})", 0, std::nullopt, false},
        {"messages null", R"({"messages":null})", 0, std::nullopt, true},
        {"a bare value", "true", 0, std::nullopt, true},
        {"not JSON", "{", 0, std::nullopt, true},
        {"messages not a list", R"({"messages":3})", 0, std::nullopt, true},
        {"a bad message", R"({"messages":[{"seq":"x"}]})", 0, std::nullopt, true},
        {"one reply", compact(QJsonObject{{"messages", QJsonArray{teamMessageJson(4, "i4")}}}), 1,
         std::nullopt, false},
    };
    // A missing "messages" key reads as no replies, while null, a number or a malformed message in
    // its place throws. The cursor is more lenient: text or 5.5 counts as no cursor, and 5.0 is
    // read as 5.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const TeamUnreadPage page = TeamUnreadPage::parse(c.reply);
            // Reached only when parse returned, so a case that ought to throw is reported here,
            // and one that ought not to is reported in the catch.
            EXPECT_FALSE(c.fails);
            EXPECT_EQ(page.messages.size(), c.messages);
            EXPECT_EQ(page.nextAfter, c.next);
        } catch (const std::exception &) {
            EXPECT_TRUE(c.fails);
        }
    }
}

TEST_F(TeamUnreadViewTest, AFirstEmptyPageSaysSoWithoutLoadMore) {
    core->reply("team.unread", FakeReply::ok("{}"));
    view.show();
    // Showing the view starts the load. Both conditions are needed: the count alone holds while
    // the reply is still being handled, and an idle view alone could be one that has not asked
    // yet.
    ASSERT_TRUE(spinUntil([&] { return core->count("team.unread") == 1 && !view.busy(); }))
        << "the unread replies were never asked for, or their load never ended";
    EXPECT_EQ(core->paramsOf("team.unread").first(),
              (QJsonObject{{"memberId", "m1"}, {"conversationId", "c1"}, {"after", 0}}));
    EXPECT_TRUE(view.showsEmptyText());
    EXPECT_TRUE(view.loadMoreButton()->isHidden());
}

TEST_F(TeamUnreadViewTest, AFailedLoadShowsTheErrorAndNotTheEmptyText) {
    core->reply("team.unread", FakeReply::failure("The core stopped."));
    await(view.load(0));
    EXPECT_EQ(view.error(), QString("The core stopped."));
    EXPECT_FALSE(view.showsEmptyText());
    // Takes the place of the scripted failure, so the second load succeeds on the same view.
    core->reply("team.unread", FakeReply::ok("{}"));
    await(view.load(0));
    EXPECT_FALSE(view.error()) << "a new load clears the old error";
    EXPECT_TRUE(view.showsEmptyText());
}

TEST_F(TeamUnreadViewTest, MarkingTheLastReplyLeavesLoadMoreWhileACursorRemains) {
    QJsonObject page{{"messages", QJsonArray{teamMessageJson(4, "i4", "Done")}}, {"nextAfter", 4}};
    core->reply("team.unread", FakeReply::ok(compact(page)));
    await(view.load(0));
    ASSERT_EQ(view.messages().size(), 1);
    ASSERT_TRUE(view.markButton(0));
    await(view.mark(view.messages().first()));
    const QJsonObject expected{{"memberId", "m1"},
                               {"conversationId", "c1"},
                               {"messages", QJsonArray{QJsonObject{{"seq", 4}, {"contentRevision", 1}}}}};
    EXPECT_EQ(core->paramsOf("team.read").first(), expected) << "a reply without a revision is marked as 1";
    // The only loaded reply is gone, but the page's cursor of 4 still stands. The empty text
    // speaks for the replies loaded and the button for the cursor, so both show together.
    EXPECT_TRUE(view.messages().isEmpty());
    EXPECT_TRUE(view.showsEmptyText());
    // The view is never shown in this test, so isVisible would be false for any child; isHidden
    // asks only about the button itself.
    EXPECT_FALSE(view.loadMoreButton()->isHidden());
}

TEST_F(TeamUnreadViewTest, RowsShownStayAcrossPagesAndMarks) {
    // Leaves the key out when there is no cursor, which ends the paging.
    const auto page = [](QJsonArray messages, std::optional<qint64> next) {
        QJsonObject reply{{"messages", messages}};
        if (next)
            reply.insert("nextAfter", *next);
        return FakeReply::ok(compact(reply));
    };
    core->reply("team.unread", page({teamMessageJson(4, "i4", "One"), teamMessageJson(6, "i6", "Two")}, 6));
    await(view.load(0));
    // A QPointer turns null when its widget is deleted, so it can prove both that a row is the
    // same widget as before and that a removed row is gone.
    const QPointer<QWidget> one = view.row(0);
    const QPointer<QWidget> two = view.row(1);
    ASSERT_TRUE(one && two);
    // Gives an empty string for a missing row or a row without markdown, so that the comparison
    // fails instead of following a null pointer.
    const auto source = [&](int index) {
        auto *markdown = view.row(index) ? view.row(index)->findChild<TeamMarkdownView *>() : nullptr;
        return markdown ? markdown->source() : QString();
    };

    // The page after cursor 6 adds to the two replies already held, making three, and brings no
    // cursor of its own.
    core->reply("team.unread", page({teamMessageJson(8, "i8", "Three")}, std::nullopt));
    await(view.load(6));
    EXPECT_EQ(core->paramsOf("team.unread").last().value("after"), 6);
    ASSERT_EQ(view.messages().size(), 3);
    EXPECT_EQ(view.row(0), one.data()) << "a new page keeps the rows shown";
    EXPECT_EQ(view.row(1), two.data());
    EXPECT_EQ(source(2), "Three");

    // Index 1 is "Two", so "Three" moves from row 2 to row 1 and row 2 becomes null.
    await(view.mark(view.messages()[1]));
    ASSERT_EQ(view.messages().size(), 2);
    EXPECT_EQ(view.row(0), one.data()) << "a mark removes its own row alone";
    EXPECT_EQ(source(1), "Three");
    EXPECT_FALSE(view.row(2));
    // The row may leave the view before its widget is deleted, so the deletion is waited for and
    // not checked at once.
    ASSERT_TRUE(spinUntil([&] { return two.isNull(); })) << "the row of the reply read elsewhere never went";
    EXPECT_TRUE(one);
}

TEST_F(TeamUnreadViewTest, AFailedMarkKeepsTheReply) {
    core->reply("team.unread",
                FakeReply::ok(compact(QJsonObject{{"messages", QJsonArray{teamMessageJson(4, "i4")}}})));
    // Replaces the success scripted in SetUp. The reply must stay in the list, since it was not
    // marked as read.
    core->reply("team.read", FakeReply::failure("Refused."));
    await(view.load(0));
    await(view.mark(view.messages().first()));
    EXPECT_EQ(view.messages().size(), 1);
    EXPECT_EQ(view.error(), QString("Refused."));
}

} // namespace
} // namespace kelm
