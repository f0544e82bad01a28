// The conversation switcher's menu: each conversation reads "dd MMM yyyy | title", its creation day in
// the user's time zone with an English month whatever the locale, or the title alone when the time
// cannot be read; choosing an entry names its conversation.
#include "chat_records.h"
#include "team/conversation/team_conversation_bar.h"
#include "zone_and_locale.h"

#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

using namespace kelm;
using namespace kelm::test;

namespace {

// Reads the labels from the bar's actual menu in the order they are listed, so the tests compare
// order as well as wording. The text is the stored action text, in which Qt takes a single
// ampersand as the mark of a shortcut letter; a literal one therefore reads back doubled.
QStringList menuTexts(const TeamConversationBar &bar) {
    QStringList texts;
    for (QAction *action : bar.switcher()->menu()->actions())
        texts.append(action->text());
    return texts;
}

TEST(TeamConversationBarTest, SwitcherMenuDatesEachConversationInTheUsersZone) {
    struct Case {
        const char *name;
        const char *zone;
        const char *createdAt;
        const char *title;
        const char *expected;
    };
    // Tokyo is nine hours ahead, so 20:00 UTC on the 5th is already 05:00 on the 6th; Los Angeles
    // is eight behind in early March, so 03:00 UTC is still 19:00 on the 4th. 23:30 at -02:00 is
    // 01:30 UTC the next day, which turns the year too. The last four rows lack a time, a zone or
    // both, and no date is guessed for them.
    const std::vector<Case> cases{
        {"whole seconds", "UTC", "2026-03-05T10:20:30Z", "Release plan", "05 Mar 2026 | Release plan"},
        {"fractional seconds", "UTC", "2026-03-05T10:20:30.123Z", "Release plan",
         "05 Mar 2026 | Release plan"},
        {"next day east of UTC", "Asia/Tokyo", "2026-03-05T20:00:00Z", "Release plan",
         "06 Mar 2026 | Release plan"},
        {"previous day west of UTC", "America/Los_Angeles", "2026-03-05T03:00:00Z", "Release plan",
         "04 Mar 2026 | Release plan"},
        {"offset written in the time", "UTC", "2026-12-31T23:30:00-02:00", "Release plan",
         "01 Jan 2027 | Release plan"},
        {"ampersand shown as written", "UTC", "2026-03-05T10:20:30Z", "R&D", "05 Mar 2026 | R&&D"},
        {"empty time", "UTC", "", "Release plan", "Release plan"},
        {"bare date", "UTC", "2026-03-05", "Release plan", "Release plan"},
        {"time without a zone", "UTC", "2026-03-05T10:20:30", "Release plan", "Release plan"},
        {"not a time", "UTC", "yesterday", "Release plan", "Release plan"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A German default would write "März"; the menu keeps the English month.
        const ZoneAndLocale zone(c.zone, QLocale(QLocale::German, QLocale::Germany));
        // The record is changed before show() reads it. The expected list has one entry, so this
        // relies on chatContext() supplying exactly one conversation.
        TeamChatContext context = chatContext();
        context.state->conversations.first().createdAt = QString::fromUtf8(c.createdAt);
        context.state->conversations.first().title = QString::fromUtf8(c.title);
        TeamConversationBar bar;
        bar.show(context);
        EXPECT_EQ(menuTexts(bar), QStringList{QString::fromUtf8(c.expected)});
    }
}

TEST(TeamConversationBarTest, ChoosingAnEntryNamesItsConversation) {
    const ZoneAndLocale zone("UTC", QLocale::c());
    TeamChatContext context = chatContext();
    // A copy keeps every other field of the record valid; the id is what tells the two apart
    // below.
    TeamConversation older = context.state->conversations.first();
    older.id = QStringLiteral("c0");
    older.title = QStringLiteral("Kick-off");
    older.createdAt = QStringLiteral("2025-11-09T08:00:00Z");
    context.state->conversations.append(older);

    TeamConversationBar bar;
    bar.show(context);
    EXPECT_EQ(menuTexts(bar), (QStringList{QStringLiteral("01 Jan 2025 | Release plan"),
                                           QStringLiteral("09 Nov 2025 | Kick-off")}));
    // The size is asserted because the lines below index the list.
    const QList<QAction *> entries = bar.switcher()->menu()->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_FALSE(entries[0]->icon().isNull()) << "the open conversation is checked";
    EXPECT_TRUE(entries[1]->icon().isNull());

    // The spy has to be connected before the trigger, since it records just what is emitted
    // afterwards. The signal's first argument is the id, not the title or the position.
    QSignalSpy chosen(&bar, &TeamConversationBar::conversationChosen);
    entries[1]->trigger();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.first().first().toString(), "c0");
}

} // namespace
