// The dock's strip of chips: the current conversation's chip is brought into view when it opens or is
// selected, whatever was scrolled before, and kept there as chips go and the bar beside it widens; no chip
// shows cut at the strip's left; a chip that arrives shows whole beside it; and a chip draws its member's
// emoji.
#include "../team/team_json.h"
#include "app_model_fixture.h"
#include "quiet_core.h"
#include "screen_settled.h"

#include "team/dock/team_activity_dock.h"
#include "team/dock/team_dock_chip.h"
#include "team/model/team_model.h"
#include "team/model/team_tabs.h"

#include <QCursor>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;
using namespace std::chrono_literals;

namespace {

class DockChipStripTest : public ::testing::Test, public AppModelFixture {
protected:
    void SetUp() override {
        QJsonArray conversations;
        for (int i = 0; i < 8; ++i) {
            ids.append(newID());
            conversations.append(QJsonObject{{"id", ids.last()},
                                             {"title", QString("Conversation %1 about the long plan").arg(i)},
                                             {"updatedAt", "2025-01-01T00:00:00Z"},
                                             {"unreadCount", 0},
                                             {"needsInput", false},
                                             {"inputReasons", QJsonArray{}}});
        }
        overview = QJsonArray{QJsonObject{{"id", memberID},
                                          {"projectId", alpha.id},
                                          {"name", "Ada"},
                                          {"status", "ready"},
                                          {"revoked", false},
                                          {"unreadCount", 0},
                                          {"needsInputCount", 0},
                                          {"conversations", conversations}}};
        serve(alpha.snapshot());
        core->on("team.list", [this](const QJsonObject &) {
            return FakeReply::ok(compact(teamMembersJson(QJsonArray{teamMemberJson(memberID, alpha.id)})));
        });
        core->on("team.overview", [this](const QJsonObject &) {
            return FakeReply::ok(compact(QJsonObject{{"members", overview}}));
        });
        core->on("team.state", [this](const QJsonObject &params) {
            return FakeReply::ok(compact(teamStateJson(params.value("memberId").toString(),
                                                       params.value("conversationId").toString())));
        });
        core->reply("team.unread", FakeReply::ok(R"({"messages":[]})"));
        core->reply("team.feedback", FakeReply::ok(R"({"questions":[]})"));
        core->reply("team.locate", FakeReply::ok(compact(QJsonObject{{"projectId", alpha.id}})));
        app = &make();
        await(app->refresh());
        await(app->team().refresh());
        window.resize(1000, 600);
        auto *layout = new QVBoxLayout(&window);
        layout->addStretch(1);
        dock = new TeamActivityDock(*app, app->team(), app->conversationTabs(), &window);
        layout->addWidget(dock);
        window.show();
    }

    void openSession(int index) {
        std::optional<bool> opened;
        app->openTeamSession("kelm://team/" + memberID + "/" + ids.at(index), true,
                             [&](bool result) { opened = result; });
        ASSERT_TRUE(spinUntil([&] { return opened.has_value(); }));
        ASSERT_TRUE(*opened);
    }

    QString tabID(int index) const { return memberID + "/" + ids.at(index); }

    // What is wrong with the strip as it shows now, where the chip `current` is to show whole.
    QStringList stripFaults(int current) {
        EXPECT_TRUE(settleLayout(window)) << "the strip kept changing";
        QStringList faults;
        const QWidget *strip = dock->chipScroll()->viewport();
        const QRect view = strip->rect();
        for (TeamDockChip *chip : dock->chips()) {
            const QRect at(chip->mapTo(strip, QPoint(0, 0)), chip->size());
            const QString name = chip->state().title;
            if (at.left() < 0 && at.right() >= 0)
                faults << QString("\"%1\" is cut at the strip's left (x %2..%3)")
                              .arg(name)
                              .arg(at.left())
                              .arg(at.right());
            if (chip->tabID() == tabID(current) && !view.contains(at))
                faults << QString("the current chip \"%1\" shows at x %2..%3 of a strip 0..%4")
                              .arg(name)
                              .arg(at.left())
                              .arg(at.right())
                              .arg(view.right());
        }
        // The strip and the buttons beside it side by side, never over each other.
        const int stripRight = strip->mapTo(dock, QPoint(strip->width(), 0)).x();
        const int overviewLeft = dock->overviewButton()->mapTo(dock, QPoint(0, 0)).x();
        if (stripRight > overviewLeft)
            faults << QString("the strip runs to x %1, under the \"!\" menu from x %2")
                          .arg(stripRight)
                          .arg(overviewLeft);
        return faults;
    }

    // The chip's frame in the strip's visible part, once the strip has settled.
    QRect shown(int index) {
        TeamDockChip *chip = dock->chip(memberID + "/" + ids.at(index));
        if (!chip)
            return {};
        const QWidget *strip = dock->chipScroll()->viewport();
        EXPECT_TRUE(settleLayout(window)) << "the strip kept changing";
        return QRect(chip->mapTo(strip, QPoint(0, 0)), chip->size());
    }

    const ProjectJson alpha{"Alpha"};
    const QString memberID = newID();
    QStringList ids;
    QJsonArray overview;
    AppModel *app = nullptr;
    QWidget window;
    TeamActivityDock *dock = nullptr;
};

TEST_F(DockChipStripTest, TheCurrentChipIsBroughtIntoViewWhenItOpensOrIsSelected) {
    // Opened one after another, each the newest chip at the end of a row wider than the strip.
    for (int i = 0; i < 8; ++i) {
        openSession(i);
        const QRect strip = dock->chipScroll()->viewport()->rect();
        EXPECT_TRUE(strip.contains(shown(i))) << "chip " << i << " at x " << shown(i).x() << ".."
                                              << shown(i).right() << " of a strip 0.." << strip.right();
    }
    QScrollBar *bar = dock->chipScroll()->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "eight chips are wider than the strip";

    // Selected again from anywhere the strip was scrolled to.
    for (const int i : {0, 7, 3, 6, 1}) {
        bar->setValue(i < 4 ? bar->maximum() : 0);
        openSession(i);
        const QRect strip = dock->chipScroll()->viewport()->rect();
        EXPECT_TRUE(strip.contains(shown(i))) << "chip " << i << " at x " << shown(i).x() << ".."
                                              << shown(i).right() << " of a strip 0.." << strip.right();
    }

    // Where the owner scrolls the strip, a refresh leaves it.
    bar->setValue(0);
    QWheelEvent wheel(QPointF(5, 5), dock->chipScroll()->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(dock->chipScroll()->viewport(), &wheel);
    const int scrolled = bar->value();
    overview[0] = [&] {
        QJsonObject member = overview[0].toObject();
        member.insert("name", "Ada Lovelace");
        return member;
    }();
    await(app->team().refresh());
    ASSERT_TRUE(quiesce(*app, *core)) << "the refresh left work running";
    ASSERT_TRUE(settleLayout(window)) << "the strip kept changing";
    EXPECT_EQ(bar->value(), scrolled);
}

TEST_F(DockChipStripTest, TheCurrentChipShowsWholeAndNoChipShowsCutAtTheLeft) {
    // As wide as the main window's content beside the sidebar at its smallest, and wider.
    for (const int width : {765, 1000, 1600}) {
        window.resize(width, 600);
        for (const int i : {0, 1, 2, 3, 4, 5, 6, 7, 2, 6, 0}) {
            openSession(i);
            const QStringList faults = stripFaults(i);
            EXPECT_TRUE(faults.isEmpty()) << "window " << width << " wide, conversation " << i
                                          << " opened: " << faults.join("; ").toStdString();
        }
    }

    // Conversations are archived, so their chips go, before and after the current one; then the current one
    // waits on the owner, which gives it a mark and the "!" menu its count.
    struct Case {
        int current;
        QList<int> archived;
    };
    window.resize(1000, 600);
    const QJsonArray quiet = overview;
    for (const Case &c : {Case{7, {2}}, Case{4, {2, 6, 7}}, Case{5, {6, 7}}, Case{6, {7}}}) {
        overview = quiet;
        await(app->team().refresh());
        for (int i = 0; i < 8; ++i)
            openSession(i);
        openSession(c.current);
        for (const int gone : c.archived)
            app->closeConversationTab(tabID(gone));
        ASSERT_TRUE(spinUntil([&] { return !dock->chip(tabID(c.archived.last())); }));
        const std::string place = "conversation " + std::to_string(c.current) + " current";
        EXPECT_TRUE(stripFaults(c.current).isEmpty())
            << place << ", after chips went: " << stripFaults(c.current).join("; ").toStdString();
        QJsonObject member = overview[0].toObject();
        QJsonArray conversations = member.value("conversations").toArray();
        QJsonObject waiting = conversations[c.current].toObject();
        waiting.insert("needsInput", true);
        waiting.insert("inputReasons", QJsonArray{"Question"});
        conversations[c.current] = waiting;
        member.insert("conversations", conversations);
        member.insert("needsInputCount", 1);
        overview[0] = member;
        await(app->team().refresh());
        ASSERT_TRUE(spinUntil(
            [&] { return dock->chip(tabID(c.current))->state().mark == TeamDockChipState::Mark::Input; }));
        ASSERT_FALSE(dock->overviewButton()->text().isEmpty()) << "the \"!\" menu shows its count";
        const QStringList faults = stripFaults(c.current);
        EXPECT_TRUE(faults.isEmpty()) << place << ", once it waits: " << faults.join("; ").toStdString();
    }
}

// A conversation not open as a tab that gets a reply comes as a chip at the strip's end. It shows whole
// where the current chip stays whole beside it; a pointer resting on the strip holds every chip still, and
// where both cannot show the current one stays.
TEST_F(DockChipStripTest, AChipThatArrivesShowsWholeBesideTheCurrentOne) {
    struct Case {
        const char *name;
        QList<int> open; // the last one current
        bool pointerOnStrip;
        bool arrivalShows; // else the strip does not move
    };
    // Three chips show whole in the strip of a window 1000 px wide.
    const Case cases[] = {
        {"the current chip last", {0, 1, 2, 3}, false, true},
        {"the current chip one before the last", {0, 1, 2, 3, 2}, false, true},
        {"the pointer resting on the strip", {0, 1, 2, 3}, true, false},
        {"no room for both", {0, 1, 2, 3, 1}, false, false},
    };
    window.resize(1000, 600);
    const QJsonArray quiet = overview;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        overview = quiet;
        await(app->team().refresh());
        for (int i = 0; i < 8; ++i)
            app->closeConversationTab(tabID(i));
        ASSERT_TRUE(spinUntil([&] { return dock->chips().isEmpty(); }));
        for (const int i : c.open)
            openSession(i);
        const int current = c.open.last();
        ASSERT_TRUE(stripFaults(current).isEmpty()) << stripFaults(current).join("; ").toStdString();
        QScrollBar *bar = dock->chipScroll()->horizontalScrollBar();
        const int before = bar->value();
        QWidget *strip = dock->chipScroll()->viewport();
        QCursor::setPos(c.pointerOnStrip ? strip->mapToGlobal(strip->rect().center())
                                         : window.mapToGlobal(QPoint(500, 20)));

        QJsonObject member = overview[0].toObject();
        QJsonArray conversations = member.value("conversations").toArray();
        QJsonObject replied = conversations[7].toObject();
        replied.insert("unreadCount", 1);
        conversations[7] = replied;
        member.insert("conversations", conversations);
        member.insert("unreadCount", 1);
        overview[0] = member;
        await(app->team().refresh());
        ASSERT_TRUE(spinUntil([&] { return dock->chip(tabID(7)); })) << "the replied conversation's chip";
        ASSERT_GT(bar->maximum(), 0) << "the chips overflow the strip";
        const QRect view = strip->rect();
        const QRect arrived = shown(7);
        EXPECT_TRUE(view.contains(shown(current))) << "the current chip at x " << shown(current).x() << ".."
                                                   << shown(current).right() << " of 0.." << view.right();
        if (c.arrivalShows)
            EXPECT_TRUE(view.contains(arrived)) << "the new chip at x " << arrived.x() << ".."
                                                << arrived.right() << " of 0.." << view.right();
        else
            EXPECT_EQ(bar->value(), before) << "the strip moved";
        EXPECT_TRUE(stripFaults(current).isEmpty()) << stripFaults(current).join("; ").toStdString();
    }
}

TEST_F(DockChipStripTest, AChipDrawsItsMembersEmoji) {
    TeamDockChipState state;
    state.tab = TeamTab{memberID, ids.first(), "Chief", "Plans", std::nullopt, "Organization"};
    state.title = "Plans";
    state.subtitle = "Chief · Organization";
    state.current = true; // the state that leaves the painter without a pen
    TeamDockChip chip(state);
    chip.resize(chip.sizeHint());
    // The icon's square, left of the title.
    const QRect icon(6, chip.height() / 2 - 10, 20, 20);
    auto inkIn = [&](TeamDockChip &painted) {
        const QImage image = painted.grab().toImage();
        const QColor background = image.pixelColor(icon.left(), 2);
        int ink = 0;
        for (int y = icon.top(); y <= icon.bottom(); ++y)
            for (int x = icon.left(); x <= icon.right(); ++x)
                if (image.pixelColor(x, y) != background)
                    ++ink;
        return ink;
    };
    const int person = inkIn(chip);
    ASSERT_GT(person, 20) << "the person symbol stands in without an emoji";
    state.emoji = QString::fromUtf8("🦊");
    chip.setState(state);
    EXPECT_GT(inkIn(chip), 40) << "the emoji is drawn in the icon's place";
}

} // namespace
