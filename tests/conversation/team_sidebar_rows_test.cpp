// The Team section's rows in the window's sidebar list: members with their icon and working status, and
// the row that adds a member, disabled until a project is selected.
#include "chat_records.h"

#include "shell/sidebar_items.h"

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

const SidebarItem *find(const QList<SidebarItem> &items, const QString &key) {
    for (const SidebarItem &item : items)
        if (item.key == key)
            return &item;
    return nullptr;
}

TEST(TeamSidebarRowsTest, MembersCarryTheirMarksAndAddFollowsThem) {
    Snapshot snapshot;
    SidebarSource source;
    source.snapshot = &snapshot;

    // No project: the section's title over no members, and adding is not possible yet.
    QList<SidebarItem> items = buildSidebarItems(source, QDateTime::currentDateTimeUtc());
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items.at(0).key, "header:team");
    EXPECT_EQ(items.at(0).title, "Team");
    EXPECT_EQ(items.at(1).key, "addTeamMember");
    const SidebarItem *add = find(items, "addTeamMember");
    ASSERT_TRUE(add);
    EXPECT_TRUE(add->disabled);
    EXPECT_FALSE(add->selectable()) << "adding is an action, never a selection";
    EXPECT_EQ(add->title, QString::fromUtf8("Add team member…"));

    TeamMember working = chatMember("m1", "working");
    working.emoji = QString::fromUtf8("🦊");
    TeamMember waiting = chatMember("m2", "waiting");
    waiting.name = "Bo";
    source.members = {working, waiting, chatMember("m1")}; // a repeated id is left out
    source.teamProjectSelected = true;
    items = buildSidebarItems(source, QDateTime::currentDateTimeUtc());
    ASSERT_GE(items.size(), 4);
    EXPECT_EQ(items.at(0).key, "header:team");
    EXPECT_EQ(items.at(1).key, "team:m1");
    EXPECT_EQ(items.at(1).memberStatus, "working");
    EXPECT_EQ(items.at(1).emoji, QString::fromUtf8("🦊"));
    EXPECT_TRUE(items.at(1).hasMenu());
    EXPECT_EQ(items.at(2).key, "team:m2");
    EXPECT_EQ(items.at(2).memberStatus, "waiting");
    EXPECT_EQ(items.at(3).key, "addTeamMember");
    EXPECT_FALSE(items.at(3).disabled);
}

} // namespace
