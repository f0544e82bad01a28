// Main-thread time from an overview update that changes one open tab's unread count to the activity dock's
// bar painted into a QImage (BM_DockOverviewUpdate), beside painting the same bar unchanged
// (BM_DockPaintUnchanged, the floor). Decoding the overview and freeing the one it replaces are the Team
// model's and stay out of the figure. The organization has 300 members of 5 conversations, two of each
// with activity; 40 are open tabs and 500 of the others were dismissed, so about 100 chips show.
#include "bench_main.h"
#include "idle_core.h"
#include "platform/defaults.h"
#include "state/app_model.h"
#include "team/dock/team_activity_dock.h"
#include "team/dock/team_dock_rules.h"
#include "team/model/team_model.h"
#include "team/model/team_tabs.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

using namespace kelm;

namespace kelm {
class TeamModelProbe {
public:
    // Returns the overview it replaced, so that the caller decides when it is freed.
    static QList<TeamOverviewMember> setOverview(TeamModel &team, QList<TeamOverviewMember> members) {
        std::swap(team.m_overviewMembers, members);
        emit team.overviewMembersChanged();
        return members;
    }
};
} // namespace kelm

namespace {

QString benchID(int prefix, int index) {
    return QStringLiteral("%1-3d4b-4c5d-8e9f-%2")
        .arg(prefix, 8, 10, QLatin1Char('0'))
        .arg(index, 12, 10, QLatin1Char('0'));
}

QList<TeamOverviewMember> organization() {
    QList<TeamOverviewMember> members;
    for (int m = 0; m < 300; ++m) {
        TeamOverviewMember member;
        member.id = benchID(1, m);
        member.name = QStringLiteral("Member %1").arg(m);
        member.projectId = QStringLiteral("project-%1").arg(m % 12);
        member.status = QStringLiteral("ready");
        for (int c = 0; c < 5; ++c) {
            TeamOverviewConversation conversation;
            conversation.id = benchID(2, m * 5 + c);
            conversation.title = QStringLiteral("Conversation %1 of member %2").arg(c).arg(m);
            conversation.updatedAt = QStringLiteral("2025-01-01T00:00:00Z");
            conversation.status = QStringLiteral("ready");
            if (c == 0) {
                conversation.unreadCount = 1;
                conversation.replyKey = QStringLiteral("reply-%1").arg(m);
            } else if (c == 1) {
                conversation.needsInput = true;
                conversation.inputKey = QStringLiteral("input-%1").arg(m);
                conversation.inputReasons = {QStringLiteral("Question")};
                member.needsInputCount = 1;
            }
            member.unreadCount += conversation.unreadCount;
            member.conversations.append(conversation);
        }
        members.append(member);
    }
    return members;
}

struct Fixture {
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json")), std::chrono::hours(1)};
    std::unique_ptr<AppModel> model;
    std::unique_ptr<TeamActivityDock> dock;
    QList<TeamOverviewMember> members = organization();
    QList<TeamOverviewMember> changed = members;

    Fixture() {
        AppModelSettings settings;
        settings.defaults = &defaults;
        settings.workspace = QStringLiteral("normal");
        model = std::make_unique<AppModel>(std::make_shared<bench::IdleCore>(), nullptr, settings);
        TeamTabs &tabs = model->conversationTabs();
        for (int m = 0; m < 40; ++m) {
            const TeamOverviewMember &member = members.at(m);
            tabs.open(TeamTab{member.id, member.conversations.first().id, member.name,
                              member.conversations.first().title, member.projectId,
                              QStringLiteral("Project")},
                      true);
        }
        int dismissed = 0;
        for (int m = 40; m < 300 && dismissed < 500; ++m) {
            for (int c = 0; c < 2 && dismissed < 500; ++c, ++dismissed) {
                const TeamOverviewConversation &conversation = members.at(m).conversations.at(c);
                tabs.dismissActivity(members.at(m).id + QLatin1Char('/') + conversation.id,
                                     TeamActivityPresentation::fingerprint(conversation));
            }
        }
        // One open tab's conversation gains an unread reply.
        changed[5].conversations[0].unreadCount = 2;
        changed[5].unreadCount = 2;
        TeamModelProbe::setOverview(model->team(), members);
        dock = std::make_unique<TeamActivityDock>(*model, model->team(), tabs);
        dock->resize(1400, dock->sizeHint().height());
        dock->show();
        QCoreApplication::processEvents();
    }

    void paint() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QImage image(dock->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        dock->QWidget::render(&image); // the dock's own render() draws its state, not pixels
        benchmark::DoNotOptimize(image.constBits());
    }
};

void BM_DockOverviewUpdate(benchmark::State &state) {
    Fixture fixture;
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        // The copy stands for the decoded overview, which a refresh moves in.
        QList<TeamOverviewMember> next = flip ? fixture.members : fixture.changed;
        next.detach();
        flip = !flip;
        state.ResumeTiming();
        QList<TeamOverviewMember> previous =
            TeamModelProbe::setOverview(fixture.model->team(), std::move(next));
        fixture.paint();
        // Freeing the replaced overview is the Team model's work, not the dock's.
        state.PauseTiming();
        previous.clear();
        state.ResumeTiming();
    }
    state.counters["chips"] = double(fixture.dock->chips().size());
}
BENCHMARK(BM_DockOverviewUpdate)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DockPaintUnchanged(benchmark::State &state) {
    Fixture fixture;
    for (auto _ : state)
        fixture.paint();
    state.counters["chips"] = double(fixture.dock->chips().size());
}
BENCHMARK(BM_DockPaintUnchanged)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    return kelm::bench::runWidgetBenchmarks(argc, argv);
}
