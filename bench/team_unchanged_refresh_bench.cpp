// Main-thread time of a Team refresh whose records are all unchanged, with the window a person works in
// open: the Team model's member list, overview and open conversation read again, the activity dock, the
// sidebar and an open "Codex accounts" sheet, then all of it painted into a QImage
// (BM_UnchangedTeamRefresh); beside painting the same window with no refresh (BM_RepaintFloor). The core
// answers at once from prepared bytes: 300 members of 5 conversations each in the organization, 40 of
// them open as tabs, and 8 Codex accounts on the open conversation.
#include "bench_main.h"
#include "core/core_calling.h"
#include "core/core_error.h"
#include "platform/defaults.h"
#include "shell/sidebar_view.h"
#include "state/app_model.h"
#include "team/dock/team_activity_dock.h"
#include "team/members/codex_accounts_sheet.h"
#include "team/model/team_model.h"
#include "team/model/team_tabs.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

using namespace kelm;

namespace {

// Both list replies loop to this bound, so team.list and team.overview name the same member ids.
// Keep it at 40 or more, or some tabs opened below would name members that neither reply lists.
constexpr int refreshBenchMembers = 300;
// At least one is needed: conversation 0 is the one each tab names and the one the window opens.
constexpr int refreshBenchConversations = 5;

// Padding to four digits keeps text order equal to number order up to 9999: 7 gives "member-0007",
// 123 gives "member-0123".
QString refreshBenchMember(int m) {
    return QStringLiteral("member-%1").arg(m, 4, 10, QLatin1Char('0'));
}

// Both numbers are unpadded: member 12, conversation 3 gives "conversation-12-3".
QString refreshBenchConversation(int m, int c) {
    return QStringLiteral("conversation-%1-%2").arg(m).arg(c);
}

QByteArray refreshBenchBytes(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Every seventh member is "working": 0, 7 and so on to 294, which makes 43 of 300. Names and
// statuses must agree with the overview reply, since both describe the same members.
QByteArray refreshBenchMembersReply() {
    QJsonArray members;
    for (int m = 0; m < refreshBenchMembers; ++m) {
        members.append(QJsonObject{{"id", refreshBenchMember(m)},
                                   {"credentialId", "k"},
                                   {"name", QStringLiteral("Member %1").arg(m)},
                                   {"instructions", "Keep the release notes current."},
                                   {"repositoryPath", "/src/app"},
                                   {"model", ""},
                                   {"createdAt", "2025-01-01T00:00:00Z"},
                                   {"updatedAt", "2025-01-01T00:00:00Z"},
                                   {"networkAccess", false},
                                   {"revoked", false},
                                   {"revision", 1},
                                   {"capabilities", QJsonArray{"project.read"}},
                                   {"status", m % 7 == 0 ? "working" : "ready"}});
    }
    return refreshBenchBytes({{"members", members}});
}

// The per-member totals are written by hand to fit the nested conversations: one unread in
// conversation 0 and none elsewhere adds up to the member's unreadCount of 1. Change them
// together.
QByteArray refreshBenchOverviewReply() {
    QJsonArray members;
    for (int m = 0; m < refreshBenchMembers; ++m) {
        QJsonArray conversations;
        for (int c = 0; c < refreshBenchConversations; ++c) {
            // Only conversation 0 of a working member is "working", which is where that member's
            // own status comes from; the other four stay "ready".
            conversations.append(QJsonObject{{"id", refreshBenchConversation(m, c)},
                                             {"title", QStringLiteral("Conversation %1").arg(c)},
                                             {"updatedAt", "2025-01-01T00:00:00Z"},
                                             {"status", c == 0 && m % 7 == 0 ? "working" : "ready"},
                                             {"unreadCount", c == 0 ? 1 : 0},
                                             {"needsInput", false},
                                             {"inputReasons", QJsonArray{}}});
        }
        members.append(QJsonObject{{"id", refreshBenchMember(m)},
                                   {"name", QStringLiteral("Member %1").arg(m)},
                                   {"status", m % 7 == 0 ? "working" : "ready"},
                                   {"conversationId", refreshBenchConversation(m, 0)},
                                   {"revoked", false},
                                   {"unreadCount", 1},
                                   {"needsInputCount", 0},
                                   {"conversations", conversations}});
    }
    return refreshBenchBytes({{"members", members}});
}

// One fixed state, for member 0 with conversation 0 open. It fits only that pair, because the core
// below returns it whatever parameters are asked for.
QByteArray refreshBenchStateReply() {
    QJsonArray profiles;
    QJsonArray preferences;
    for (int i = 0; i < 8; ++i) {
        // The first id must be "default", since the policy's defaultAccountId and the
        // conversation's codexAccountId both name it. The rest are "account-1" to "account-7".
        const QString id = i == 0 ? QStringLiteral("default") : QStringLiteral("account-%1").arg(i);
        profiles.append(
            QJsonObject{{"id", id},
                        {"name", QStringLiteral("Account %1").arg(i)},
                        {"createdAt", "2025-01-01T00:00:00Z"},
                        {"revision", 1},
                        {"preferred", false},
                        {"checked", true},
                        {"signingIn", false},
                        {"account", QJsonObject{{"type", "chatgpt"}, {"email", id + "@example.com"}}}});
        // Each profile gets one preference under the same id and in the same order, so the policy
        // covers all eight accounts.
        preferences.append(QJsonObject{{"accountId", id}, {"useAutomatically", true}});
    }
    const QJsonObject policy{{"scope", "global"},       {"revision", 1},
                             {"useGlobal", false},      {"automaticSwitch", false},
                             {"accounts", preferences}, {"defaultAccountId", "default"}};
    // Ids and titles repeat what the overview reply says of member 0, so the two replies agree on
    // these conversations.
    QJsonArray conversations;
    for (int c = 0; c < refreshBenchConversations; ++c)
        conversations.append(QJsonObject{{"id", refreshBenchConversation(0, c)},
                                         {"memberId", refreshBenchMember(0)},
                                         {"title", QStringLiteral("Conversation %1").arg(c)},
                                         {"createdAt", "2025-01-01T00:00:00Z"},
                                         {"updatedAt", "2025-01-01T00:00:00Z"}});
    return refreshBenchBytes({{"codexExecutable", "codex"},
                              {"conversations", conversations},
                              {"conversationId", refreshBenchConversation(0, 0)},
                              {"messages", QJsonArray{}},
                              {"status", "ready"},
                              {"models", QJsonArray{}},
                              {"approvals", QJsonArray{}},
                              {"codexAccounts", profiles},
                              {"accountPolicies", QJsonObject{{"global", policy}}},
                              {"codexAccountId", "default"},
                              {"accountRevision", 1}});
}

// Answers the Team area's reads at once with the same bytes every time.
class UnchangedTeamCore : public DesktopCoreCalling {
public:
    // The body never suspends, so the reply involves no waiting on a process or a timer. The
    // parameters are ignored, and repeated reads of one method get identical bytes.
    QCoro::Task<QByteArray> call(QString method, QJsonObject) override {
        if (method == QLatin1String("team.list"))
            co_return m_members;
        if (method == QLatin1String("team.overview"))
            co_return m_overview;
        if (method == QLatin1String("team.state"))
            co_return m_state;
        // These calls succeed with an empty JSON object, so they add no data of their own.
        if (method == QLatin1String("team.connect") || method == QLatin1String("team.accounts.list") ||
            method == QLatin1String("team.workspace.display"))
            co_return QByteArray("{}");
        // Thrown inside a coroutine, the error is held by the task and surfaces where the task is
        // awaited, not at the call itself.
        throw CoreError(QStringLiteral("The local core is unavailable."));
    }
    // The callbacks are dropped, so this core never reports a change and cannot set off extra work
    // in the middle of a timed round.
    void setOnChange(Callback) override {}
    void setOnTeamChange(Callback) override {}
    void setOnExit(ExitCallback) override {}
    void stop() override {}

private:
    // The replies are built once, with the object. Returning a QByteArray shares its data, so the
    // timed calls include no JSON building.
    QByteArray m_members = refreshBenchMembersReply();
    QByteArray m_overview = refreshBenchOverviewReply();
    QByteArray m_state = refreshBenchStateReply();
};

// Blocks until the task is done. Waiting can run a nested event loop, so other queued events may
// be handled inside this call.
void refreshBenchWait(QCoro::Task<void> &&task) {
    QCoro::waitFor(std::move(task));
}

// Member order matters, because destruction runs in reverse: the widgets go before the model they
// refer to, the model before the defaults it was given by pointer, and the defaults before the
// folder that holds their file.
struct RefreshBenchWindow {
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json")), std::chrono::hours(1)};
    std::unique_ptr<AppModel> model;
    std::unique_ptr<QWidget> window;
    CodexAccountsSheet *sheet = nullptr;

    // Fills the model first, then builds the widgets on it, then lets everything settle, so that
    // first-time work stays out of the timed loops.
    RefreshBenchWindow() {
        AppModelSettings settings;
        settings.defaults = &defaults;
        settings.workspace = QStringLiteral("normal");
        model = std::make_unique<AppModel>(std::make_shared<UnchangedTeamCore>(), nullptr, settings);
        TeamModel &team = model->team();
        refreshBenchWait(team.refresh());
        TeamTabs &tabs = model->conversationTabs();
        // Opens conversation 0 of members 0 to 39. The ids and titles repeat those in the replies,
        // so a refresh finds nothing to change in a tab.
        for (int m = 0; m < 40; ++m)
            tabs.open(TeamTab{refreshBenchMember(m), refreshBenchConversation(m, 0),
                              QStringLiteral("Member %1").arg(m), QStringLiteral("Conversation 0"),
                              std::nullopt, QStringLiteral("Organization")},
                      true);
        refreshBenchWait(team.openConversation(refreshBenchMember(0), refreshBenchConversation(0, 0), true));
        window = std::make_unique<QWidget>();
        auto *layout = new QHBoxLayout(window.get());
        layout->addWidget(new SidebarView(*model, window.get()));
        auto *dock = new TeamActivityDock(*model, team, tabs, window.get());
        // The stretch of 1 gives the dock the width left over by the sidebar, which has no
        // stretch.
        layout->addWidget(dock, 1);
        window->resize(1600, 900);
        window->show();
        sheet = new CodexAccountsSheet(team, window.get());
        sheet->show();
        // Handling events can queue more of them, such as layout requests after a show, so one
        // pass may not be enough.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        // A first refresh with the widgets in place, so the first timed one is not also the first
        // they see.
        refreshBenchWait(team.refresh());
        QCoreApplication::processEvents();
    }

    void paint() {
        // Delivers pending layout requests to all receivers first, because the image sizes below
        // are read from the widgets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The cast gives both entries the same type, which the braced list needs.
        for (QWidget *shown : {window.get(), static_cast<QWidget *>(sheet)}) {
            // A new image per widget and per call: its allocation and fill are part of the
            // measured time, equally in both benchmarks.
            QImage image(shown->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            shown->render(&image);
            // Keeps the compiler from treating the painted pixels as unused.
            benchmark::DoNotOptimize(image.constBits());
        }
    }
};

void BM_UnchangedTeamRefresh(benchmark::State &state) {
    RefreshBenchWindow bench;
    for (auto _ : state) {
        // The refresh only brings the model up to date; events it posts to widgets are delivered
        // by the next line, so their cost is counted too.
        refreshBenchWait(bench.model->team().refresh());
        QCoreApplication::sendPostedEvents();
        bench.paint();
    }
    // Read after the loop to show the size the run really had; the prepared data asks for 300
    // members and 40 tabs.
    state.counters["members"] = double(bench.model->team().members().size());
    state.counters["tabs"] = double(bench.model->conversationTabs().tabs().size());
}
BENCHMARK(BM_UnchangedTeamRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same loop without the refresh. Subtracting its time from BM_UnchangedTeamRefresh leaves what
// the refresh itself costs, so the two must keep the same painting steps.
void BM_RepaintFloor(benchmark::State &state) {
    RefreshBenchWindow bench;
    for (auto _ : state) {
        QCoreApplication::sendPostedEvents();
        bench.paint();
    }
}
BENCHMARK(BM_RepaintFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    return kelm::bench::runWidgetBenchmarks(argc, argv);
}
