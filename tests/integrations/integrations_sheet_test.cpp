// The Integrations sheet over a scripted core: for the whole Team, assigning from a connection's member
// menu, testing and reloading; for one member, the "Assigned" box; and what each failure leaves on screen.
#include "refresh_storm_fixture.h"
#include "test_support.h"

#include "integrations/integrations_sheet.h"
#include "integrations/model/integration_credential_journal.h"
#include "platform/detached_task.h"
#include "team/model/team_model.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

using namespace kelm;
using namespace kelm::test;

namespace {

// Opens the sheet on a scripted core with two connections. The journal is built in `SetUp` because
// the defaults it refers to come from the harness, after the fixture has started.
class IntegrationsSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture.start();
        journal = std::make_unique<IntegrationCredentialJournal>(*fixture.harness.defaults, "normal");
    }

    // Opens the sheet for the whole Team, or for one member when given, and returns once both
    // connections are loaded and no work is running. The sheet gets a plain pointer to the
    // journal, so it must be destroyed first; the tests hold it in a local variable, which ends
    // before the fixture does.
    std::unique_ptr<IntegrationsSheet> open(std::optional<TeamMember> member = std::nullopt) {
        auto sheet = std::make_unique<IntegrationsSheet>(fixture.app(), fixture.team(), std::move(member),
                                                         nullptr, journal.get());
        // EXPECT is used because ASSERT returns from the function without a value, which does not
        // compile in one that returns the sheet.
        EXPECT_TRUE(spinUntil([&] { return sheet->connections().size() == 2 && !sheet->busy(); }));
        return sheet;
    }

    // Collects the text of the labels at any depth below the row, so the tests do not depend on
    // its layout.
    static QStringList labels(const QWidget &row) {
        QStringList texts;
        for (const QLabel *label : row.findChildren<QLabel *>())
            texts.append(label->text());
        return texts;
    }

    RefreshStormFixture fixture{0, 2};
    // Declared after `fixture`, so it is destroyed before the defaults it refers to.
    std::unique_ptr<IntegrationCredentialJournal> journal;
};

TEST_F(IntegrationsSheetTest, AssignsFromTheMemberMenuTestsAndShowsTheReloadedList) {
    QList<QJsonObject> assigned;
    // Changes the scripted list before answering, so the reload after the assignment finds Grace
    // as a member and revision 2. It does so whatever the request says, which is why the later
    // unassignment is checked by its parameters and not by the list.
    fixture.harness.core->on("team.integrations.assign", [&](const QJsonObject &params) {
        assigned.append(params);
        QList<IntegrationConnection> connections = fixture.connections();
        connections[0].members = {{"m2", "Grace", "Alpha", QStringLiteral("P1")}};
        connections[0].revision = 2;
        fixture.setConnections(connections);
        return FakeReply::ok("{}");
    });
    fixture.harness.core->reply("team.integrations.test", FakeReply::ok(R"({"tools":3,"hasMore":true})"));
    const auto sheet = open();
    // These pointers are used again after the reload, so the sheet has to update its rows in
    // place; rebuilding them would leave the pointers dangling.
    const QList<QWidget *> rows = sheet->findChildren<QWidget *>("integrationRow");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(labels(*rows[0]).contains("No members assigned"));
    auto *menuButton = rows[0]->findChild<QToolButton *>("integrationAssignMenu");
    ASSERT_TRUE(menuButton && menuButton->menu());
    QStringList entries;
    for (const QAction *action : menuButton->menu()->actions())
        entries.append(action->text());
    EXPECT_EQ(entries, (QStringList{QString::fromUtf8("Ada · Alpha"), QString::fromUtf8("Grace · Alpha")}));

    // Entry 1 is Grace, as the order checked above shows.
    menuButton->menu()->actions().at(1)->trigger();
    // The request is recorded before the reload has finished, so the wait also needs the sheet to
    // be idle.
    ASSERT_TRUE(spinUntil([&] { return !assigned.isEmpty() && !sheet->busy(); }));
    // Revision 1 is the one shown when the entry was triggered; the core can refuse the change if
    // the connection has moved on since.
    EXPECT_EQ(
        assigned,
        (QList<QJsonObject>{
            {{"connectionId", "conn0"}, {"expectedRevision", 1}, {"memberId", "m2"}, {"assigned", true}}}));
    EXPECT_EQ(sheet->error(), std::nullopt);
    EXPECT_EQ(sheet->connections().at(0).revision, 2) << "the list is read again after the change";
    EXPECT_TRUE(labels(*rows[0]).contains("Used by Grace (Alpha)"));
    EXPECT_EQ(menuButton->menu()->actions().at(1)->text(), QString::fromUtf8("\u2713 Grace · Alpha"));

    // The mark unassigns: the same entry now sends false, for the connection's new revision.
    menuButton->menu()->actions().at(1)->trigger();
    ASSERT_TRUE(spinUntil([&] { return assigned.size() == 2 && !sheet->busy(); }));
    // The default of true makes a missing or mistyped value fail the check instead of passing as
    // false.
    EXPECT_FALSE(assigned.at(1).value("assigned").toBool(true));
    EXPECT_EQ(assigned.at(1).value("expectedRevision").toInteger(), 2);

    sheet->test(sheet->connections().at(1));
    ASSERT_TRUE(spinUntil([&] { return !sheet->busy(); }));
    EXPECT_EQ(fixture.harness.core->paramsOf("team.integrations.test"),
              (QList<QJsonObject>{{{"connectionId", "conn1"}}}));
    // The count comes from "tools" in the scripted reply, and "on the first page" matches its
    // "hasMore" being true.
    EXPECT_EQ(sheet->notice(), "Connected to Tracker 1. 3 tools discovered on the first page.");
}

// One way to make the sheet fail. `act` receives both the sheet and the first "Assigned" box, and
// each case uses the one it needs.
struct IntegrationsFailureCase {
    const char *name;
    const char *method; // the call that fails
    std::function<void(IntegrationsSheet &, QCheckBox &)> act;
};

class IntegrationsSheetFailureTest : public IntegrationsSheetTest,
                                     public ::testing::WithParamInterface<IntegrationsFailureCase> {};

// Runs the same checks for a refused assignment, a failed test and a failed reload. They share one
// rule: the error is shown, and the list and the controls stay as they were before.
TEST_P(IntegrationsSheetFailureTest, TheMessageShowsAndTheListStaysAsTheCoreHoldsIt) {
    const IntegrationsFailureCase &c = GetParam();
    // Member 1 is Grace, who is not yet assigned to the first connection, so its box starts
    // unchecked.
    const auto sheet = open(fixture.team().members().at(1));
    ASSERT_EQ(sheet->windowTitle(), QString::fromUtf8("Integrations · Grace"));
    const QList<QCheckBox *> boxes = sheet->findChildren<QCheckBox *>("integrationAssigned");
    ASSERT_EQ(boxes.size(), 2);
    ASSERT_FALSE(boxes[0]->isChecked());
    ASSERT_TRUE(sheet->findChildren<QToolButton *>("integrationAssignMenu").isEmpty())
        << "one member's sheet has no member menu";
    // Set only after the sheet has loaded; in the reload case the failing method is the one that
    // `open` itself depends on.
    fixture.harness.core->reply(c.method, FakeReply::failure("The connection changed elsewhere."));

    c.act(*sheet, *boxes[0]);
    ASSERT_TRUE(spinUntil([&] { return sheet->error().has_value() && !sheet->busy(); }));
    EXPECT_EQ(sheet->error(), "The connection changed elsewhere.");
    EXPECT_EQ(sheet->notice(), std::nullopt);
    EXPECT_EQ(sheet->connections().size(), 2) << "the last good list stays";
    // A click checks the box at once, before the core answers, so after a refusal the sheet has to
    // put it back.
    EXPECT_FALSE(boxes[0]->isChecked()) << "the box shows what the core holds, not the refused click";
    EXPECT_TRUE(boxes[0]->isEnabled()) << "the sheet is usable again";
}

// The cases enter at different points: a click on the box, a direct call to `test`, and a reload
// without any click.
INSTANTIATE_TEST_SUITE_P(Failures, IntegrationsSheetFailureTest,
                         ::testing::Values(IntegrationsFailureCase{"Assign", "team.integrations.assign",
                                                                   [](IntegrationsSheet &, QCheckBox &box) {
                                                                       box.click();
                                                                   }},
                                           IntegrationsFailureCase{"Test", "team.integrations.test",
                                                                   [](IntegrationsSheet &sheet, QCheckBox &) {
                                                                       sheet.test(sheet.connections().at(0));
                                                                   }},
                                           IntegrationsFailureCase{"Reload", "team.integrations.list",
                                                                   [](IntegrationsSheet &sheet, QCheckBox &) {
                                                                       // `refresh` returns a task that nobody awaits here,
                                                                       // so its failure can be seen only through the
                                                                       // sheet's `error`.
                                                                       detach(sheet.refresh(), "reload");
                                                                   }}),
                         [](const ::testing::TestParamInfo<IntegrationsFailureCase> &info) {
                             // The name becomes part of the test's name, so it must be unique and
                             // made of letters, digits or underscores.
                             return std::string(info.param.name);
                         });

} // namespace
