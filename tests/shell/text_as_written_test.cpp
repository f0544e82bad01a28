// Names and titles that are not ours keep every "&" on buttons, actions and menus, and add no Alt key.
#include "../work/run_detail_fixture.h"
#include "integrations/project_access_views.h"
#include "schedules/schedule_editor.h"
#include "team/conversation/team_chat_banners.h"
#include "team/conversation/team_chat_rules.h"
#include "team/members/team_member_sheet.h"
#include "team/model/team_model.h"
#include "ui/text/as_written.h"

#include <QAbstractButton>
#include <QKeySequence>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kelm {
namespace {

using namespace test;

// Tests ui::asWritten first on bare strings, then through four widgets that put a name on a
// button. The string test compares the escaped text and asks QKeySequence::mnemonic whether an Alt
// key is left. The widget test builds each screen, passes its buttons' texts through asDrawn and
// looks for the expected words. An unescaped "R&D" would be drawn as "RD" and take Alt+D, so both
// the look and the key are checked.
TEST(TextAsWrittenTest, EveryAmpersandIsShownAndNoneIsAMnemonic) {
    struct Case {
        QString text;
        QString escaped;
    };
    // Input is taken literally, never as already escaped: the two "&" of "R&&D" become four, so
    // that two are drawn.
    const Case cases[] = {
        {"Q&A page", "Q&&A page"},
        {"R&&D", "R&&&&D"},
        {"Trailing &", "Trailing &&"},
        {"&", "&&"},
        {"&Alpha", "&&Alpha"},
        {"Plain", "Plain"},
        {"", ""},
    };
    for (const Case &c : cases) {
        const QString escaped = ui::asWritten(c.text);
        EXPECT_EQ(escaped, c.escaped) << c.text.toStdString();
        EXPECT_TRUE(QKeySequence::mnemonic(escaped).isEmpty()) << c.text.toStdString();
    }
}

// A button's text as it is drawn: "&&" shows one "&", a single "&" marks the next letter and is not shown.
QString asDrawn(const QString &text) {
    QString drawn;
    // "R&&D" gives R, then the first "&" sees a second, steps onto it and appends one, then D:
    // "R&D". From "R&D" the lone "&" is dropped and "RD" comes out. The size check keeps a
    // trailing "&" from reading past the end.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'&')
            drawn.append(text.at(i));
        else if (i + 1 < text.size() && text.at(i + 1) == u'&')
            drawn.append(text.at(++i));
    }
    return drawn;
}

TEST(TextAsWrittenTest, EverySiteShowsAnRAndDNameAsWrittenWithoutAnAltKey) {
    RunDetailHarness harness;
    harness.start();
    // The snapshot is taken, changed and set back whole, so the rest of what the harness started
    // with stays in place.
    Snapshot snapshot = harness.model().snapshot();
    Collection collection;
    collection.id = QStringLiteral("c1");
    collection.projectId = QStringLiteral("p1");
    collection.name = QStringLiteral("R&D");
    snapshot.collections = {collection};
    snapshot.capabilityDefinitions = {CapabilityDefinition{"research", "R&D", "Research notes", false}};
    harness.model().setSnapshot(std::move(snapshot));
    TeamMember member;
    member.id = QStringLiteral("m1");
    member.projectId = QStringLiteral("p1");
    member.name = QStringLiteral("Ada");

    struct Case {
        const char *site;
        std::function<std::unique_ptr<QWidget>()> make;
        QString shown;
    };
    const Case cases[] = {
        {"loop editor: a collection to bring suggestions into",
         [&] {
             // The request names "c1", the id given to the collection above, which is how its name
             // reaches a button.
             return std::make_unique<ScheduleEditor>(harness.model(),
                                                     ScheduleRequest::make(std::nullopt, QString("c1")));
         },
         "R&D"},
        {"member sheet: an allowed action",
         [&] {
             return std::make_unique<TeamMemberSheet>(harness.model(), harness.model().team(), member, false);
         },
         "R&D"},
        {"conversation banner: the account to switch to",
         [&] {
             auto banners = std::make_unique<TeamAccountBanners>(harness.model(), harness.model().team());
             TeamChatContext context;
             context.member = member;
             TeamState state;
             CodexAccountProfile next;
             next.id = QStringLiteral("a2");
             next.name = QStringLiteral("R&D");
             state.nextCodexAccount = next;
             CodexAccountWarning warning;
             warning.code = QStringLiteral("usage_limit");
             warning.message = QStringLiteral("Usage limit reached");
             state.accountWarning = warning;
             context.state = state;
             banners->show(context);
             return banners;
         },
         "Switch to R&D"},
        {"connection editor: an allowed action",
         [] {
             auto picker = std::make_unique<CapabilitiesPicker>();
             // This picker gets its definitions directly and does not use the harness's model,
             // hence the empty capture.
             picker->setDefinitions({CapabilityDefinition{"research", "R&D", "Research notes", false}});
             return picker;
         },
         "R&D"},
    };
    for (const Case &c : cases) {
        // Owns the buttons examined below, so match stays valid until the end of this pass.
        const std::unique_ptr<QWidget> widget = c.make();
        QStringList drawn;
        const QAbstractButton *match = nullptr;
        for (const QAbstractButton *button : widget->findChildren<QAbstractButton *>()) {
            drawn.append(asDrawn(button->text()));
            if (asDrawn(button->text()) == c.shown)
                match = button;
        }
        // A failure here lists every button as drawn and ends the test, so the sites after it are
        // not tried.
        ASSERT_NE(match, nullptr) << c.site << ": shown as " << drawn.join(" | ").toStdString();
        // The drawn text alone is not enough: "&R&&D" would also be drawn as "R&D" yet take Alt+R.
        EXPECT_TRUE(QKeySequence::mnemonic(match->text()).isEmpty()) << c.site;
    }
}

} // namespace
} // namespace kelm
