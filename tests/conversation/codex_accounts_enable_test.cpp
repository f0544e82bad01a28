// Which controls of the "Codex accounts" sheet are enabled in which state of the open conversation.
#include "refresh_storm_fixture.h"
#include "test_support.h"

#include "team/members/codex_accounts_sheet.h"
#include "team/model/team_model.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QFrame>
#include <QJsonArray>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace kelm;
using namespace kelm::test;

namespace {

// A visible button of the account's row with this text, or null.
QPushButton *accountsButton(QWidget &sheet, const QString &account, const QString &text) {
    auto *row = sheet.findChild<QFrame *>("account_" + account);
    if (!row)
        return nullptr;
    for (QPushButton *button : row->findChildren<QPushButton *>())
        if (button->text() == text && !button->isHidden())
            return button;
    return nullptr;
}

QToolButton *accountsMove(QWidget &sheet, const QString &name, const QString &direction) {
    for (QToolButton *button : sheet.findChildren<QToolButton *>())
        if (button->accessibleName() == "Move " + name + " " + direction)
            return button;
    return nullptr;
}

// Three accounts: "default" (used now), "acct1" and "acct2", all signed in unless a case says otherwise.
struct AccountsEnableCase {
    const char *name;
    std::function<void(QJsonObject &state)> edit;
    QString scope;
    std::function<void(CodexAccountsSheet &)> check;
};

class CodexAccountsEnableTest : public ::testing::TestWithParam<AccountsEnableCase> {};

TEST_P(CodexAccountsEnableTest, ControlsFollowTheState) {
    const AccountsEnableCase &c = GetParam();
    RefreshStormFixture fixture(3, 0);
    fixture.editState = c.edit;
    fixture.start();
    CodexAccountsSheet sheet(fixture.team());
    ASSERT_TRUE(spinUntil([&] { return !sheet.busy(); }));
    sheet.setScope(c.scope);
    c.check(sheet);
}

void accountsSignOut(QJsonObject &state, int index) {
    QJsonArray profiles = state.value("codexAccounts").toArray();
    QJsonObject profile = profiles.at(index).toObject();
    profile.remove("account");
    profiles[index] = profile;
    state.insert("codexAccounts", profiles);
}

INSTANTIATE_TEST_SUITE_P(
    States, CodexAccountsEnableTest,
    ::testing::Values(
        AccountsEnableCase{
            "Idle",
            {},
            "global",
            [](CodexAccountsSheet &sheet) {
                EXPECT_EQ(accountsButton(sheet, "default", "Use for this conversation"), nullptr)
                    << "the account in use offers no switch to itself";
                QPushButton *use = accountsButton(sheet, "acct1", "Use for this conversation");
                ASSERT_TRUE(use);
                EXPECT_TRUE(use->isEnabled());
                ASSERT_TRUE(accountsMove(sheet, "Account 0", "up"));
                EXPECT_FALSE(accountsMove(sheet, "Account 0", "up")->isEnabled());
                EXPECT_TRUE(accountsMove(sheet, "Account 0", "down")->isEnabled());
                EXPECT_TRUE(accountsMove(sheet, "Account 1", "up")->isEnabled());
                EXPECT_FALSE(accountsMove(sheet, "Account 2", "down")->isEnabled());
            }},
        AccountsEnableCase{"WhileTheConversationWorks",
                           [](QJsonObject &state) { state.insert("status", "working"); }, "global",
                           [](CodexAccountsSheet &sheet) {
                               QPushButton *use = accountsButton(sheet, "acct1", "Use for this conversation");
                               ASSERT_TRUE(use);
                               EXPECT_FALSE(use->isEnabled()) << "no switch in the middle of a turn";
                           }},
        AccountsEnableCase{"WhileAnotherSignsIn",
                           [](QJsonObject &state) {
                               accountsSignOut(state, 1);
                               accountsSignOut(state, 2);
                               QJsonArray profiles = state.value("codexAccounts").toArray();
                               QJsonObject signingIn = profiles.at(2).toObject();
                               signingIn.insert("signingIn", true);
                               profiles[2] = signingIn;
                               state.insert("codexAccounts", profiles);
                           },
                           "global",
                           [](CodexAccountsSheet &sheet) {
                               QPushButton *signIn = accountsButton(sheet, "acct1", "Sign in with ChatGPT");
                               ASSERT_TRUE(signIn);
                               EXPECT_FALSE(signIn->isEnabled()) << "one sign-in at a time";
                               EXPECT_TRUE(accountsButton(sheet, "acct2", "Cancel sign-in"));
                               EXPECT_EQ(accountsButton(sheet, "acct2", "Sign in with ChatGPT"), nullptr);
                               sheet.setName("Work");
                               auto *add = sheet.findChild<QPushButton *>("addAccount");
                               ASSERT_TRUE(add);
                               EXPECT_FALSE(add->isEnabled());
                           }},
        AccountsEnableCase{"AnAgentFollowingGlobalSettings",
                           [](QJsonObject &state) {
                               QJsonObject policies = state.value("accountPolicies").toObject();
                               QJsonObject agent = policies.value("agent").toObject();
                               agent.insert("useGlobal", true);
                               policies.insert("agent", agent);
                               state.insert("accountPolicies", policies);
                           },
                           "agent",
                           [](CodexAccountsSheet &sheet) {
                               ASSERT_TRUE(accountsMove(sheet, "Account 1", "up"));
                               EXPECT_FALSE(accountsMove(sheet, "Account 1", "up")->isEnabled());
                               EXPECT_FALSE(accountsMove(sheet, "Account 1", "down")->isEnabled());
                               for (QCheckBox *box : sheet.findChildren<QCheckBox *>()) {
                                   if (box->text() == "Use automatically" ||
                                       box->text() == "Automatically switch on usage limits") {
                                       EXPECT_FALSE(box->isEnabled()) << box->text().toStdString();
                                   }
                                   if (box->text() == "Use global settings") {
                                       EXPECT_TRUE(box->isEnabled() && box->isChecked());
                                   }
                               }
                           }}),
    [](const ::testing::TestParamInfo<AccountsEnableCase> &info) { return std::string(info.param.name); });

} // namespace

namespace {

TEST(CodexAccountsUse, AClickSwitchesToTheAccountAimedAtAndTheListKeepsItsScroll) {
    RefreshStormFixture fixture(8, 0);
    QString using_ = QStringLiteral("default");
    fixture.editState = [&](QJsonObject &state) { state.insert("codexAccountId", using_); };
    fixture.harness.core->on("team.accounts.switch", [&](const QJsonObject &params) {
        using_ = params.value("accountId").toString();
        return FakeReply::ok("{}");
    });
    fixture.start();
    CodexAccountsSheet sheet(fixture.team());
    ASSERT_TRUE(spinUntil([&] { return !sheet.busy(); }));
    sheet.show();
    QScrollBar *scroll = sheet.findChild<QScrollArea *>()->verticalScrollBar();
    ASSERT_TRUE(spinUntil([&] { return scroll->maximum() > 150; }));
    scroll->setValue(150);
    QPushButton *use = accountsButton(sheet, "acct6", "Use for this conversation");
    ASSERT_TRUE(use);
    use->click();
    ASSERT_TRUE(
        spinUntil([&] { return fixture.harness.core->count("team.accounts.switch") == 1 && !sheet.busy(); }));
    EXPECT_EQ(fixture.harness.core->paramsOf("team.accounts.switch").first().value("accountId").toString(),
              "acct6");
    EXPECT_EQ(fixture.team().state()->codexAccountId, "acct6");
    EXPECT_EQ(scroll->value(), 150) << "the list stays where it was";
    EXPECT_EQ(accountsButton(sheet, "acct6", "Use for this conversation"), nullptr);
    EXPECT_TRUE(accountsButton(sheet, "default", "Use for this conversation"));
}

// A screen reader hears on each row what the eye reads there: the account, its badges, its sign-in and its
// usage left; the row is a group, not a bare frame; and the switch button names the account it moves to.
TEST(CodexAccountsReading, EachRowReadsItsStatusAndTheUseButtonNamesItsAccount) {
    RefreshStormFixture fixture(3, 0);
    fixture.editState = [](QJsonObject &state) {
        QJsonArray profiles = state.value("codexAccounts").toArray();
        QJsonObject limited = profiles.at(1).toObject();
        limited.insert("rateLimits", QJsonObject{{"primary", QJsonObject{{"usedPercent", 40},
                                                                         {"windowDurationMins", 300}}}});
        profiles[1] = limited;
        state.insert("codexAccounts", profiles);
        accountsSignOut(state, 2);
        QJsonObject policies = state.value("accountPolicies").toObject();
        QJsonObject global = policies.value("global").toObject();
        QJsonArray preferences = global.value("accounts").toArray();
        preferences[2] = QJsonObject{{"accountId", "acct2"}, {"useAutomatically", false}};
        global.insert("accounts", preferences);
        policies.insert("global", global);
        state.insert("accountPolicies", policies);
    };
    fixture.start();
    CodexAccountsSheet sheet(fixture.team());
    ASSERT_TRUE(spinUntil([&] { return !sheet.busy(); }));
    sheet.show();
    const struct {
        const char *account;
        QString read;
        QString use; // the accessible name of "Use for this conversation", where the row shows it
    } cases[] = {
        {"default", "Account 0, Using now, Default, default@example.com, Usage unavailable", ""},
        {"acct1", QString::fromUtf8("Account 1, acct1@example.com, 5h: 60% remaining"),
         "Use Account 1 for this conversation"},
        {"acct2", "Account 2, Manual only, Signed out", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.account);
        auto *row = sheet.findChild<QFrame *>(QStringLiteral("account_") + c.account);
        ASSERT_TRUE(row);
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(row);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->role(), QAccessible::Grouping) << "read as a role, not a bare frame";
        EXPECT_EQ(read->text(QAccessible::Name).toStdString(), c.read.toStdString());
        QPushButton *use = accountsButton(sheet, c.account, "Use for this conversation");
        EXPECT_EQ((use ? use->accessibleName() : QString()).toStdString(), c.use.toStdString());
    }
}

} // namespace
