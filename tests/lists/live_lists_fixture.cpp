/*
 * Puts nine long lists on their real screens over a fake core and gives tests one way to push new
 * records into each. A constructor scripts the core's replies and builds the model and the view.
 * For most lists publish() then rewrites the data that a reply handler reads and awaits a refresh;
 * Work publishes through its harness, and the transcript sets a new reply and loads it. Each
 * publish replaces the whole set but keeps the ids of the base records, so publish(0) takes
 * earlier newcomers away again. Call showList() first, then publish, scroll and ask recordAt()
 * what is in sight.
 */
#include "live_lists.h"

#include "../schedules/schedule_json.h"
#include "../storage/storage_json.h"
#include "../team/team_json.h"
#include "../work/work_view_fixture.h"

#include "knowledge/knowledge_document_list.h"
#include "knowledge/views/knowledge_library_view.h"
#include "projects/organization_team_list.h"
#include "projects/organization_team_view.h"
#include "storage/storage_model.h"
#include "storage/storage_view.h"
#include "team/conversation/team_approval_view.h"
#include "team/conversation/team_transcript_panel.h"
#include "team/conversation/team_transcript_view.h"
#include "team/dock/dock_unread_replies.h"
#include "team/dock/session_attention_view.h"
#include "team/dock/team_activity_dock.h"
#include "team/dock/team_activity_panel.h"
#include "team/dock/team_dock_chip.h"
#include "team/dock/workspace_problem_sheet.h"
#include "team/model/team_model.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

namespace kelm::test {

// Truncates to whole pixels: in an area 801 wide, 0.25 along gives x = 200. Keep `along` below 1,
// as 1.0 gives the width or height itself, one pixel past the last one inside the area.
QPoint LiveList::at(double along) {
    const QSize size = area().size();
    if (orientation() == Qt::Horizontal)
        return {int(size.width() * along), size.height() / 2};
    return {size.width() / 2, int(size.height() * along)};
}

// `point` is in the viewport's coordinates, as indexAt takes them. Both texts are joined so that a
// row whose accessible text and shown text no longer belong together compares as a different
// record.
QString itemRecord(QAbstractItemView &view, QPoint point) {
    const QModelIndex index = view.indexAt(point);
    if (!index.isValid())
        return QStringLiteral("(no row)");
    return index.data(Qt::AccessibleTextRole).toString() + QStringLiteral(" | ") +
           index.data(Qt::DisplayRole).toString();
}

// Returns null when the area holds no enabled control that takes the focus, so callers must check.
QWidget *controlAt(LiveList &list, QPoint point) {
    // The nearest, as the point may fall between two.
    QWidget *nearest = nullptr;
    int distance = 0;
    for (QWidget *widget : list.area().findChildren<QWidget *>()) {
        // isVisibleTo asks only whether a widget would show if the area did. Controls scrolled out
        // of sight therefore still count and can be the nearest.
        if (widget->focusPolicy() == Qt::NoFocus || !widget->isEnabled() ||
            !widget->isVisibleTo(&list.area()))
            continue;
        const QRect frame = frameInArea(list, *widget);
        // The distance across plus the distance down to the frame, 0 when the point is inside. For
        // a frame over x 10 to 49 and y 0 to 19, the point (55, 25) is 6 + 6 = 12 away. QRect's
        // right() and bottom() are the last pixels inside, so no extra 1 is taken off.
        const int away = std::max({frame.left() - point.x(), point.x() - frame.right(), 0}) +
                         std::max({frame.top() - point.y(), point.y() - frame.bottom(), 0});
        // The first candidate is taken whatever its distance, so the starting 0 is never compared.
        // On a tie the earlier one stays, as only a smaller distance replaces it.
        if (!nearest || away < distance) {
            nearest = widget;
            distance = away;
        }
    }
    return nearest;
}

QRect frameInArea(LiveList &list, const QWidget &widget) {
    // mapTo needs the area to be an ancestor of the widget. The result moves as the list scrolls,
    // and its top or left is negative once the widget starts before the visible part.
    return QRect(widget.mapTo(&list.area(), QPoint(0, 0)), widget.size());
}

// The ASSERTs return from this function only. A test that must not go on with a list that failed
// to show has to check for the fatal failure itself.
void showList(LiveList &list) {
    // Published before the window is shown, so the first layout in sight already starts from the
    // base records with none above them.
    list.publish(0);
    list.screen().resize(1000, 650);
    list.screen().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list.screen()));
    // The records come over the core's path, from another thread on a busy machine.
    ASSERT_TRUE(spinUntil([&] { return list.rowCount() > 10 && list.bar().maximum() > 0; }))
        << "the list never showed the rows it needs to scroll: " << list.rowCount() << " rows";
}

void settle() {
    // Handling one event may queue another, such as a layout after a model change, so one round is
    // not enough. This waits for no condition: work that arrives later from another thread needs
    // spinUntil.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

void scrollList(LiveList &list, double along) {
    // The target comes from the maximum as it is before the scroll: with a maximum of 400, 0.5
    // gives 200. Rows measured afterwards may change the maximum, and the value is not worked out
    // again.
    list.bar().setValue(int(list.bar().maximum() * along));
    settle();
    // Only a list that overrides building() can make this wait. For the others the condition holds
    // from the start.
    EXPECT_TRUE(spinUntil([&] { return !list.building(); }));
}

namespace {

// A list shown by an item view.
class ItemViewList : public LiveList {
public:
    // The one thing a subclass must supply about its widget; the rest is answered through it. It
    // is asked again on each call, so no pointer to the viewport, the bar or the model is kept
    // here.
    virtual QAbstractItemView &view() = 0;
    QWidget &area() override { return *view().viewport(); }
    QScrollBar &bar() override { return *view().verticalScrollBar(); }
    QString recordAt(QPoint point) override { return itemRecord(view(), point); }
    // Counts the model's top-level rows, whatever they show, and not just those in sight.
    int rowCount() override { return view().model()->rowCount(); }
    QAbstractItemView *itemView() override { return &view(); }
};

// ---- Work: runs updated since sort first in their collection.

class WorkList : public ItemViewList {
public:
    WorkList() {
        harness.start();
        work = harness.view();
    }
    QWidget &screen() override { return *work; }
    QAbstractItemView &view() override { return *work->listView(); }
    void publish(int above) override {
        // Base times go down hour by hour: base00 is at 23:00 and base23 at 00:00, then base24 is
        // at 23:00 again, so six pairs share a time.
        WorkSnapshot snapshot;
        snapshot.collections = {workCollection("c1", "p1", "Backlog", 0)};
        for (int i = 0; i < 30; ++i)
            snapshot.runs.append(
                workRun(QStringLiteral("base%1").arg(i, 2, 10, QChar('0')), "active", "c1",
                        QStringLiteral("2025-03-01T%1:00:00Z").arg(23 - i % 24, 2, 10, QChar('0'))));
        for (int i = 0; i < above; ++i)
            snapshot.runs.append(workRun(QStringLiteral("new%1").arg(i), "active", "c1",
                                         QStringLiteral("2025-03-03T1%1:00:00Z").arg(i)));
        harness.publish(snapshot, {workProject("p1", "Website")});
    }

    WorkViewHarness harness;
    std::unique_ptr<WorkView> work;
};

// ---- Work again, where runs also come and go between many of the ones far below those in sight: a change
// too scattered to tell row by row, which the list takes as a reset.

class WorkResetList : public WorkList {
public:
    WorkResetList() {
        // Counts whole-model resets, which publish() compares before and after a change.
        QObject::connect(work->listModel(), &QAbstractItemModel::modelReset, [this] { ++resets; });
    }
    // Base runs sit on even minutes, which leaves a free odd minute after each for a run in
    // between. base340 is at minute 440 and base341 at 438, so between340 at 439 falls between
    // them.
    void publish(int above) override {
        WorkSnapshot snapshot;
        snapshot.collections = {workCollection("c1", "p1", "Backlog", 0)};
        const QDateTime start(QDate(2025, 3, 1), QTime(0, 0), Qt::UTC);
        const auto at = [&](int minutes) {
            return start.addSecs(qint64(minutes) * 60).toString(Qt::ISODate);
        };
        // Listed newest first; each of the last base runs has another after it while more come above.
        for (int i = 0; i < kBase; ++i) {
            snapshot.runs.append(workRun(QStringLiteral("base%1").arg(i, 3, 10, QChar('0')), "active", "c1",
                                         at(2 * (kBase - i))));
            // Only the last 220 of the 560 base runs get a neighbour, from base340 on. The first
            // 340 stay together, so rows near the top move only because of the newcomers, while
            // the model still has 220 separate places to insert at.
            if (above > 0 && i >= kBase - kScattered)
                snapshot.runs.append(workRun(QStringLiteral("between%1").arg(i, 3, 10, QChar('0')), "active",
                                             "c1", at(2 * (kBase - i) - 1)));
        }
        for (int i = 0; i < above; ++i)
            snapshot.runs.append(workRun(QStringLiteral("new%1").arg(i), "active", "c1", at(4 * kBase + i)));
        const int before = resets;
        harness.publish(snapshot, {workProject("p1", "Website")});
        // The in-between runs come or go only when `above` changes between zero and more than
        // zero, so only then is a reset expected. Going from 0 to 5 is checked, going from 5 to 8
        // is not, and the first publish has nothing to compare with. The count is read straight
        // after the harness returns, so the change must have reached the model by then.
        if (published && (above > 0) != (*published > 0)) {
            EXPECT_GT(resets, before) << "Work: the scattered change came row by row, not as the reset this "
                                         "case is for";
        }
        published = above;
    }

    // More ranges than the list tells row by row, all well below what the cases look at.
    static constexpr int kBase = 560;
    // Each scattered run is a range of its own, as a base run stands on either side of it. If the
    // limit up to which the list tells changes row by row is raised, this has to grow too, and
    // kBase with it, to keep these runs out of sight.
    static constexpr int kScattered = 220;
    int resets = 0;
    // The `above` of the last publish, empty before the first.
    std::optional<int> published;
};

// ---- Organization › Team: members in the overview's order, under their project.

QJsonObject overviewMemberJson(const QString &id, const QString &projectID, const QString &name,
                               const QJsonArray &conversations = {}) {
    // The member's own counts stay 0. Where a test needs activity, it comes from the entries in
    // `conversations`, which carry their own unread and input fields.
    return {{"id", id},
            {"projectId", projectID},
            {"name", name},
            {"status", "ready"},
            {"revoked", false},
            {"unreadCount", 0},
            {"needsInputCount", 0},
            {"conversations", conversations}};
}

class OrganizationList : public ItemViewList {
public:
    OrganizationList() {
        fixture.serve(project.snapshot());
        fixture.core->reply("team.list", FakeReply::ok(R"({"members":[]})"));
        // Reads `overview` when the request comes in, not when the handler is set, so publish()
        // only has to change the array and refresh.
        fixture.core->on("team.overview", [this](const QJsonObject &) {
            return FakeReply::ok(compact(QJsonObject{{"members", overview}}));
        });
        AppModelSettings settings = AppModelFixture::fastSettings(*fixture.defaults);
        // An hour is longer than a test runs, so the rows change when publish() refreshes and not
        // under a check in progress.
        settings.periodicRefresh = std::chrono::hours(1);
        AppModel &app = fixture.make(settings);
        await(app.refresh());
        organization = std::make_unique<OrganizationTeamView>(app, app.team(), std::nullopt);
    }
    QWidget &screen() override { return *organization; }
    QAbstractItemView &view() override { return *organization->list(); }
    void publish(int above) override {
        // Newcomers go in front because the view keeps the order of this array; the names play no
        // part in it.
        overview = {};
        for (int i = 0; i < above; ++i)
            overview.append(overviewMemberJson(QStringLiteral("new%1").arg(i), project.id,
                                               QStringLiteral("Newcomer %1").arg(i)));
        for (int i = 0; i < 40; ++i)
            overview.append(overviewMemberJson(QStringLiteral("m%1").arg(i), project.id,
                                               QStringLiteral("Member %1").arg(i, 2, 10, QChar('0'))));
        await(fixture.model->team().refresh());
    }

    // Members are destroyed in reverse order, so the view goes before the fixture whose model it
    // refers to. Keep the view declared last.
    AppModelFixture fixture;
    ProjectJson project{QStringLiteral("Website")};
    QJsonArray overview;
    std::unique_ptr<OrganizationTeamView> organization;
};

// ---- Storage: worktrees in the core's order, the newest first.

class StorageList : public ItemViewList {
public:
    StorageList() {
        core->reply("team.list", FakeReply::ok(compact(teamMembersJson({teamMemberJson("m1", "p1")}))));
        core->reply("team.overview", FakeReply::ok(R"({"members":[]})"));
        // Answers from the current `worktrees`, so each refresh sees what publish() last wrote.
        core->on("team.storage.list", [this](const QJsonObject &) {
            return FakeReply::ok(storageBytes(storageListJson(worktrees)));
        });
        storage = std::make_unique<StorageView>(team, false);
    }
    QWidget &screen() override { return *storage; }
    // Found by object name. The view must keep a QListView called "worktrees", as findChild
    // returns null otherwise and this would dereference it.
    QAbstractItemView &view() override { return *storage->findChild<QListView *>("worktrees"); }
    void publish(int above) override {
        worktrees = {};
        for (int i = 0; i < above; ++i)
            worktrees.append(storedWorktreeJson(QStringLiteral("new%1").arg(i), "2026-01-03T00:00:00Z"));
        for (int i = 0; i < 30; ++i)
            worktrees.append(storedWorktreeJson(QStringLiteral("w%1").arg(i, 2, 10, QChar('0'))));
        // Refreshes the view's own storage model, not the team model, as that is where the
        // worktrees are listed from.
        await(storage->model().refresh(false));
    }

    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    TeamModel team{core};
    QJsonArray worktrees;
    std::unique_ptr<StorageView> storage;
};

// ---- Company Docs: documents under their folder, folders in name order.

QJsonObject documentJson(const QString &id, const QString &folder) {
    return {{"id", id},
            {"spaceId", "org"},
            {"title", QStringLiteral("Document ") + id},
            {"folder", folder},
            {"sourceUrl", ""},
            {"createdAt", "2026-01-01T10:00:00Z"},
            {"updatedAt", "2026-01-02T10:00:00Z"},
            {"updatedBy", "Ada"},
            {"revision", 1},
            {"body", QStringLiteral("Body of ") + id}};
}

class CompanyDocsList : public ItemViewList {
public:
    CompanyDocsList() {
        core->reply("team.list", FakeReply::ok(R"({"members":[]})"));
        core->reply("team.overview", FakeReply::ok(R"({"members":[]})"));
        const QJsonObject space{{"id", "org"},
                                {"scope", "organization"},
                                {"name", "Company"},
                                {"revision", 1},
                                {"grants", QJsonArray{}}};
        core->reply("team.knowledge.spaces", FakeReply::ok(compact(QJsonObject{{"spaces", QJsonArray{space}},
                                                                               {"members", QJsonArray{}},
                                                                               {"projects", QJsonArray{}}})));
        // Returns all the documents whatever the search asks for.
        core->on("team.knowledge.search", [this](const QJsonObject &) {
            return FakeReply::ok(compact(QJsonObject{{"documents", documents}}));
        });
        core->on("team.knowledge.read", [this](const QJsonObject &params) {
            // Looks the document up by id in the set last published, so a document can be opened
            // only while it is in the list. as_const keeps the loop from detaching the shared
            // array.
            for (const QJsonValue &document : std::as_const(documents))
                if (document["id"] == params["id"])
                    return FakeReply::ok(compact(document.toObject()));
            return FakeReply::ok("{}");
        });
        docs = std::make_unique<KnowledgeLibraryView>(team, std::nullopt, false);
    }
    QWidget &screen() override { return *docs; }
    QAbstractItemView &view() override { return *docs->documentList(); }
    void publish(int above) override {
        documents = {};
        // "Agendas" sorts before "Minutes", so the newcomers' folder lands above the base one.
        // With `above` at 0 no document is in it.
        for (int i = 0; i < above; ++i)
            documents.append(documentJson(QStringLiteral("a%1").arg(i), QStringLiteral("Agendas")));
        for (int i = 0; i < 30; ++i)
            documents.append(
                documentJson(QStringLiteral("m%1").arg(i, 2, 10, QChar('0')), QStringLiteral("Minutes")));
        await(docs->model().refresh());
    }
    // Opens the document, which the list highlights.
    bool pick(QPoint point) override {
        const std::optional<KnowledgeDocument> document =
            docs->documentRows()->document(view().indexAt(point).row());
        if (!document)
            return false;
        await(docs->model().select(*document));
        return true;
    }

    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    TeamModel team{core};
    QJsonArray documents;
    std::unique_ptr<KnowledgeLibraryView> docs;
};

// ---- The dock's strip of chips: conversations with activity, member by member in the overview's order.

class DockChipStrip : public LiveList {
public:
    DockChipStrip() {
        fixture.serve(alpha.snapshot());
        fixture.core->reply("team.list",
                            FakeReply::ok(compact(teamMembersJson({teamMemberJson("ada", alpha.id)}))));
        fixture.core->on("team.overview", [this](const QJsonObject &) {
            return FakeReply::ok(compact(QJsonObject{{"members", overview}}));
        });
        // Echoes the ids asked for, so one handler serves whichever conversation is opened.
        fixture.core->on("team.state", [](const QJsonObject &params) {
            return FakeReply::ok(compact(teamStateJson(params.value("memberId").toString(),
                                                       params.value("conversationId").toString())));
        });
        fixture.core->reply("team.unread", FakeReply::ok(R"({"messages":[]})"));
        fixture.core->reply("team.feedback", FakeReply::ok(R"({"questions":[]})"));
        AppModelSettings settings = AppModelFixture::fastSettings(*fixture.defaults);
        settings.periodicRefresh = std::chrono::hours(1);
        AppModel &app = fixture.make(settings);
        await(app.refresh());
        auto *layout = new QVBoxLayout(&window);
        layout->addStretch(1);
        // The window owns the dock as its parent, so `dock` is a plain pointer. The window is
        // declared after the fixture and so destroyed first, taking the dock with it while the app
        // model still exists.
        dock = new TeamActivityDock(app, app.team(), app.conversationTabs(), &window);
        layout->addWidget(dock);
    }
    QWidget &screen() override { return window; }
    QWidget &area() override { return *dock->chipScroll()->viewport(); }
    QScrollBar &bar() override { return *dock->chipScroll()->horizontalScrollBar(); }
    Qt::Orientation orientation() const override { return Qt::Horizontal; }
    bool holdsControls() const override { return true; }
    QString recordAt(QPoint point) override {
        // childAt gives the innermost widget, which may be a label or button inside a chip, so the
        // loop climbs the parents until it meets the chip itself.
        for (QWidget *at = area().childAt(point); at; at = at->parentWidget()) {
            if (auto *chip = qobject_cast<TeamDockChip *>(at))
                return chip->state().title + QStringLiteral(" | ") + chip->tabID();
        }
        return QStringLiteral("(no row)");
    }
    int rowCount() override { return int(dock->chips().size()); }
    void publish(int above) override {
        // Each conversation has one unread message, which gives it the activity that earns a chip.
        // The ids hold the member and the index, such as "Ada-c3", so they stay the same from one
        // publish to the next.
        const auto conversations = [](const QString &member, int count) {
            QJsonArray list;
            for (int i = 0; i < count; ++i)
                list.append(QJsonObject{{"id", QStringLiteral("%1-c%2").arg(member).arg(i)},
                                        {"title", QStringLiteral("%1's plan %2").arg(member).arg(i)},
                                        {"updatedAt", "2025-01-01T00:00:00Z"},
                                        {"unreadCount", 1},
                                        {"needsInput", false},
                                        {"inputReasons", QJsonArray{}}});
            return list;
        };
        overview = {};
        // Bea comes before Ada in the overview, so her chips push Ada's 14 along: publish(3) makes
        // 17 chips. With 0 she is left out altogether.
        if (above > 0)
            overview.append(overviewMemberJson("bea", alpha.id, "Bea", conversations("Bea", above)));
        overview.append(overviewMemberJson("ada", alpha.id, "Ada", conversations("Ada", 14)));
        await(fixture.model->team().refresh());
    }

    AppModelFixture fixture;
    ProjectJson alpha{QStringLiteral("Alpha")};
    QJsonArray overview;
    QWidget window;
    TeamActivityDock *dock = nullptr;
};

// ---- The dock's panel: a conversation's questions, above its unread replies.

class DockPanelReplies : public DockChipStrip {
public:
    // The base constructor has already refreshed with its empty replies and questions. The answers
    // set here serve the requests that follow, once publish() gives the conversation its activity.
    DockPanelReplies() {
        QJsonArray replies;
        for (int seq = 1; seq <= 12; ++seq)
            replies.append(
                withValue(teamMessageJson(seq, QStringLiteral("i%1").arg(seq),
                                          QStringLiteral("Reply %1\n\nIts second paragraph.").arg(seq)),
                          "contentRevision", 1));
        fixture.core->reply("team.unread", FakeReply::ok(compact(QJsonObject{{"messages", replies}})));
        fixture.core->reply("team.read", FakeReply::ok("{}"));
        // Builds as many questions as `questions` says at the time of the request. Ids start at
        // q0, so a larger count adds to the end and keeps the earlier ids.
        fixture.core->on("team.feedback", [this](const QJsonObject &) {
            QJsonArray list;
            for (int i = 0; i < questions; ++i)
                list.append(QJsonObject{
                    {"id", QStringLiteral("q%1").arg(i)},
                    {"kind", "question"},
                    {"title", "Question"},
                    {"detail", ""},
                    {"questions",
                     QJsonArray{QJsonObject{
                         {"id", "q"}, {"header", "Q"}, {"question", QStringLiteral("Which %1?").arg(i)}}}}});
            return FakeReply::ok(compact(QJsonObject{{"questions", list}}));
        });
    }
    QWidget &area() override { return *dock->panel()->scrollArea()->viewport(); }
    QScrollBar &bar() override { return *dock->panel()->scrollArea()->verticalScrollBar(); }
    Qt::Orientation orientation() const override { return Qt::Vertical; }
    QString recordAt(QPoint point) override {
        // Tests a widget's frame in the area's coordinates, so a point in the gap between two
        // records belongs to neither. A null row, for a reply without a widget, is passed over,
        // and so is everything while the window is hidden.
        const auto shows = [&](const QWidget *widget) {
            return widget && widget->isVisible() &&
                   QRect(widget->mapTo(&area(), QPoint(0, 0)), widget->size()).contains(point);
        };
        if (DockUnreadReplies *unread = dock->panel()->unread()) {
            for (const TeamMessage &message : unread->messages())
                if (shows(unread->row(message.seq)))
                    return QStringLiteral("Reply %1").arg(message.seq);
        }
        for (TeamApprovalView *card : dock->panel()->cards())
            if (shows(card))
                return QStringLiteral("Question ") + card->approval().id;
        return QStringLiteral("(no row)");
    }
    int rowCount() override {
        DockUnreadReplies *unread = dock->panel()->unread();
        // The unread part may not exist yet, and its replies then count as none.
        return int(dock->panel()->cards().size()) + (unread ? int(unread->messages().size()) : 0);
    }
    void publish(int above) override {
        // Set before the refresh, as the feedback handler reads it while the refresh and what
        // follows it run.
        questions = above;
        const QJsonObject conversation{{"id", "plans"},
                                       {"title", "Plans"},
                                       {"updatedAt", "2025-01-01T00:00:00Z"},
                                       {"unreadCount", 12},
                                       {"needsInput", true},
                                       {"inputReasons", QJsonArray{"Question"}},
                                       {"inputKey", QStringLiteral("k%1").arg(above)},
                                       {"replyKey", "r12"}};
        overview = {overviewMemberJson("ada", alpha.id, "Ada", {conversation})};
        await(fixture.model->team().refresh());
        // The panel is opened only if it is not showing, so later publishes reach a panel that is
        // already open and scrolled. Before the window is shown isVisible() is false, so
        // showList()'s publish opens it. The overview holds just one member with one conversation,
        // which makes first() the right pick.
        if (!dock->panel()->isVisible()) {
            const TeamOverviewMember member = fixture.model->team().overviewMembers().first();
            dock->choose(member, member.conversations.first());
        }
        // The questions, their cards and the replies need not arrive together, so all of them are
        // awaited. Returning sooner would let a test measure a half-filled panel.
        EXPECT_TRUE(spinUntil([&] {
            DockUnreadReplies *unread = dock->panel()->unread();
            return dock->questions().size() == above && dock->panel()->cards().size() == above && unread &&
                   unread->messages().size() == 12;
        })) << "the panel never showed "
            << above << " questions over 12 replies";
    }

    int questions = 0;
};

} // namespace

// ---- A conversation's transcript: earlier messages load above the ones shown.

TranscriptList::TranscriptList() {
    core->reply("team.list", FakeReply::ok(compact(teamMembersJson({teamMemberJson("m1", "p1")}))));
    core->reply("team.overview", FakeReply::ok(R"({"members":[]})"));
    core->reply("team.read", FakeReply::ok("{}"));
    core->reply("team.workspace.git", FakeReply::ok("{}"));
    // Answers for the application's state, so the panel behaves the same whether or not the test
    // window has the focus.
    panel.applicationActive = [] { return true; };
}

QWidget &TranscriptList::area() {
    return *panel.view()->viewport();
}

QScrollBar &TranscriptList::bar() {
    return *panel.view()->verticalScrollBar();
}

QString TranscriptList::recordAt(QPoint point) {
    // rowAt takes an offset from the top of the whole content, not of the viewport: scrolled by
    // 300, a point at y = 40 asks for 340. The x of the point is not used.
    const QString id = panel.view()->rowAt(panel.view()->scrollOffset() + point.y());
    return id.isEmpty() ? QStringLiteral("(no row)") : id;
}

int TranscriptList::rowCount() {
    return panel.view()->rowCount();
}

void TranscriptList::publish(int above) {
    // The end stays at 129 and only the start moves back: publish(0) shows replies 100 to 129, and
    // publish(5) shows 95 to 129. Up to 99 more keep the sequence numbers above zero.
    show(100 - above, 129);
}

// A message's id and text depend only on its number, so a reply shown before is the same record
// when a wider range is loaded. The order matters: the reply is set, the load is awaited, and only
// then is the team's state handed to the panel.
void TranscriptList::show(int first, int last) {
    QJsonArray messages;
    for (int seq = first; seq <= last; ++seq)
        messages.append(teamMessageJson(seq, QStringLiteral("i%1").arg(seq),
                                        QStringLiteral("Reply %1\n\nIts second paragraph.").arg(seq)));
    core->reply("team.state", FakeReply::ok(compact(teamStateJson("m1", "c1", messages))));
    await(team.load("m1", QStringLiteral("c1")));
    TeamMember member;
    member.id = QStringLiteral("m1");
    member.name = QStringLiteral("Ada");
    panel.showConversation(member, team.state());
    // Waits for the rows the panel builds in idle steps, so that row counts and positions are
    // final when a test reads them.
    EXPECT_TRUE(spinUntil([&] { return !panel.workPending(); }));
}

// ---- Loops › Timeline.

QJsonObject loopsOccurrence(int number, const QString &status, const QString &state) {
    const QString id = QStringLiteral("o%1").arg(number);
    return QJsonObject{{"id", id},
                       {"scheduleId", QStringLiteral("s%1").arg(number)},
                       {"projectId", "p"},
                       {"title", QStringLiteral("Loop %1").arg(number, 2, 10, QChar('0'))},
                       {"notes", ""},
                       {"dueAt", "2026-03-02T09:00:00Z"},
                       {"coveredThrough", "2026-03-02T09:00:00Z"},
                       {"status", status},
                       {"result", ""},
                       {"targets", QJsonArray{}},
                       {"dispatchState", state},
                       {"assignedMemberId", "m1"},
                       {"revision", 1}};
}

LoopsTimeline::LoopsTimeline() {
    snapshot = ProjectJson(QStringLiteral("Website")).snapshot();
    // One loop a day through April, which has just the thirty days needed. The zero-padded titles
    // keep "Loop 02" before "Loop 10" when compared as text.
    for (int i = 1; i <= 30; ++i)
        snapshot.schedules.append(
            scheduleJson(QStringLiteral("s%1").arg(i), QStringLiteral("Loop %1").arg(i, 2, 10, QChar('0')),
                         QStringLiteral("2026-04-%1T09:00:00Z").arg(i, 2, 10, QChar('0'))));
    // Serialises `snapshot` at each request, so changing that member and refreshing is all that
    // publishing takes.
    fixture.core->on("system.snapshot",
                     [this](const QJsonObject &) { return FakeReply::ok(snapshot.bytes()); });
    fixture.core->reply("team.list", FakeReply::ok(R"({"members":[]})"));
    AppModelSettings settings = AppModelFixture::fastSettings(*fixture.defaults);
    settings.periodicRefresh = std::chrono::hours(1);
    fixture.make(settings);
    await(fixture.model->refresh());
    // Built after the first refresh, so the view starts on a model that already holds the loops.
    maintenance = std::make_unique<MaintenanceView>(*fixture.model);
}

QWidget &LoopsTimeline::area() {
    return *maintenance->listView()->viewport();
}

QScrollBar &LoopsTimeline::bar() {
    return *maintenance->listView()->verticalScrollBar();
}

QString LoopsTimeline::recordAt(QPoint point) {
    return itemRecord(*maintenance->listView(), point);
}

int LoopsTimeline::rowCount() {
    return maintenance->listView()->model()->rowCount();
}

QAbstractItemView *LoopsTimeline::itemView() {
    return maintenance->listView();
}

void LoopsTimeline::publish(int above) {
    QJsonArray occurrences;
    // Starts at 1, as the loops do, so each occurrence belongs to an existing schedule. With
    // `above` at 0 the array is empty and earlier occurrences go away.
    for (int i = 1; i <= above; ++i)
        occurrences.append(loopsOccurrence(i, "ready", "queued"));
    publishOccurrences(occurrences);
}

// Replaces all occurrences and leaves the loops as they are. Tests can pass occurrences in other
// states than the queued ones publish() makes.
void LoopsTimeline::publishOccurrences(const QJsonArray &occurrences) {
    snapshot.occurrences = occurrences;
    await(fixture.model->refresh());
}

// The table is built once, on the first call, but each make() creates a new screen with its own
// core, so cases share no state. A new list that takes live changes needs an entry here to be
// covered with the others.
const std::vector<LiveListCase> &liveLists() {
    static const std::vector<LiveListCase> lists{
        {"Loops › Timeline", [] { return std::make_unique<LoopsTimeline>(); }},
        {"Work", [] { return std::make_unique<WorkList>(); }},
        {"Work, reset", [] { return std::make_unique<WorkResetList>(); }},
        {"Organization › Team", [] { return std::make_unique<OrganizationList>(); }},
        {"Storage", [] { return std::make_unique<StorageList>(); }},
        {"Company Docs", [] { return std::make_unique<CompanyDocsList>(); }},
        {"Conversation transcript", [] { return std::make_unique<TranscriptList>(); }},
        {"Dock › chips", [] { return std::make_unique<DockChipStrip>(); }},
        {"Dock › panel", [] { return std::make_unique<DockPanelReplies>(); }},
    };
    return lists;
}

} // namespace kelm::test
