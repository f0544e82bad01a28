// The dock's strip of chips: the current conversation's chip is brought into view when it opens or is
// selected, whatever was scrolled before, and a chip draws its member's emoji.
#include "../team/team_json.h"
#include "app_model_fixture.h"

#include "team/dock/team_activity_dock.h"
#include "team/dock/team_dock_chip.h"
#include "team/model/team_model.h"
#include "team/model/team_tabs.h"

#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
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

    // The chip's frame in the strip's visible part, once the strip has settled.
    QRect shown(int index) {
        TeamDockChip *chip = dock->chip(memberID + "/" + ids.at(index));
        if (!chip)
            return {};
        const QWidget *strip = dock->chipScroll()->viewport();
        spinFor(30ms);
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
    spinFor(30ms);
    EXPECT_EQ(bar->value(), scrolled);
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
