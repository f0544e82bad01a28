// Application links are judged as written: "kelm" is the scheme exactly, so "KELM://team/…" is an invalid
// conversation link. A URL type folds a scheme's letter case, so every place that reaches the openers hands
// on the text itself. Every site showing a link written outside the application is driven with the link in
// both cases, from the click to what opened; the source lint's link-sites rule names every call of the
// openers, so that a new one is placed in its table or shown to build its link from ids.
#include "../releases/release_fixture.h"
#include "../team/team_json.h"
#include "../work/run_detail_fixture.h"
#include "added_tasks.h"
#include "app_model_fixture.h"
#include "collections/entry_inspector.h"
#include "knowledge/knowledge_document_list.h"
#include "knowledge/knowledge_model.h"
#include "knowledge/views/knowledge_library_view.h"
#include "main_window_fixture.h"
#include "model/knowledge_records.h"
#include "model/work_entry_content.h"
#include "platform/detached_task.h"
#include "projects/team_deliveries_sheet.h"
#include "real_core_fixture.h"
#include "releases/releases_view.h"
#include "services/team_notifications.h"
#include "state/app_model.h"
#include "team/conversation/team_chat_view.h"
#include "team/conversation/team_transcript_panel.h"
#include "team/model/team_model.h"
#include "team/model/team_tabs.h"
#include "ui/markdown/team_link_actions.h"
#include "ui/markdown/team_markdown_view.h"
#include "ui/markdown/team_selectable_prose.h"
#include "ui/markdown/team_selectable_prose_text_view.h"
#include "ui/widgets/task_release_links.h"
#include "work/run_detail.h"
#include "work/task_outputs.h"
#include "work/work_view.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace kelm {
namespace {

using namespace test;

const QString invalidConversation = QStringLiteral("This conversation link is invalid.");

struct LinkWorld : AppModelFixture {
    AppModel *app = nullptr;
    LinkWorld() {
        serve(ProjectJson("R&D").snapshot());
        core->reply("system.resolveLink", FakeReply::failure("No such entry."));
        app = &make();
        await(app->refresh());
    }
};

// Where the first link of a text starts, if it holds one.
std::optional<int> firstLinkPosition(const QTextDocument &document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor())
                return it.fragment().position();
        }
    }
    return std::nullopt;
}

// The shown text of `view` that holds a link.
TeamProseTextView *textWithLink(TeamMarkdownView &view) {
    for (TeamSelectableProse *prose : view.findChildren<TeamSelectableProse *>()) {
        if (prose->isVisible() && firstLinkPosition(*prose->textView()->document()))
            return prose->textView();
    }
    return nullptr;
}

// Clicks the first link of `view` where it is drawn, as a person does.
void clickFirstLink(TeamMarkdownView &view) {
    TeamProseTextView *text = textWithLink(view);
    ASSERT_TRUE(text) << "no link in the view";
    QTextCursor cursor(text->document());
    cursor.setPosition(*firstLinkPosition(*text->document()) + 1);
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, text->cursorRect(cursor).center());
}

TEST(LinkSitesTest, AConversationLinkInCapitalsFromAnAgentsTextIsInvalid) {
    struct Case {
        const char *link;
        QString message;
    };
    const Case cases[] = {
        {"KELM://team/9f0c6c43-54a2-4f1c-9a53-1c2a4a8c1e01/0c1d2e3f-4a5b-4c6d-8e9f-0a1b2c3d4e5f",
         invalidConversation},
        {"Kelm://team/9f0c6c43-54a2-4f1c-9a53-1c2a4a8c1e01/0c1d2e3f-4a5b-4c6d-8e9f-0a1b2c3d4e5f",
         invalidConversation},
    };
    for (const Case &c : cases) {
        LinkWorld world;
        TeamMarkdownView view(QStringLiteral("See [the conversation](") + c.link + QStringLiteral(")."),
                              TeamLinkActions::application());
        view.resize(600, 200);
        view.show();
        QCoreApplication::processEvents();
        clickFirstLink(view);
        ASSERT_TRUE(spinUntil([&] { return world.app->errorMessage().has_value(); })) << c.link;
        EXPECT_EQ(world.app->errorMessage(), c.message) << c.link;
    }
}

TEST(LinkSitesTest, AnEntryLinkInACompanyDocsDocumentOpensInTheApplication) {
    LinkWorld world;
    KnowledgeLibraryView library(world.app->knowledge(), std::nullopt, false);
    auto *body = library.findChild<TeamMarkdownView *>();
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->activateLink(QStringLiteral("kelm://entry/9f0c6c43-54a2-4f1c-9a53-1c2a4a8c1e01")));
    ASSERT_TRUE(spinUntil([&] { return world.core->count("system.resolveLink") == 1; }))
        << "the application resolves the entry; the desktop's opener never sees it";
}

TEST(LinkSitesTest, RecordsAndNotificationsKeepTheLinkAsWritten) {
    const QString link = QStringLiteral(
        "KELM://team/9f0c6c43-54a2-4f1c-9a53-1c2a4a8c1e01/0c1d2e3f-4a5b-4c6d-8e9f-0a1b2c3d4e5f");
    WorkItem item;
    item.run.sessionUrl = link;
    EXPECT_EQ(WorkEntryContent(item, false).sessionText, link) << "a Work row";

    AppModelFixture fixture;
    TeamNotificationsEnvironment environment;
    environment.defaults = fixture.defaults.get();
    environment.fromBundle = [] { return false; };
    environment.applicationActive = [] { return true; };
    TeamNotifications notifications(environment);
    QStringList opened;
    notifications.activate(link); // a click before the first overview waits for it
    notifications.update({}, {}, [&](const QString &written) { opened.append(written); });
    notifications.activate(link);
    EXPECT_EQ(opened, QStringList({link, link})) << "a notification";
}

// ----- Every site that shows a link written outside this code, driven --------------------------------------

// Everything the desktop is asked to open, while it lives: the openers of web pages and files all end in the
// desktop services, and a site with an opener of its own is given `record`.
class DesktopOpeners : public QObject {
    Q_OBJECT
public:
    DesktopOpeners() {
        for (const QString &scheme : schemes())
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~DesktopOpeners() override {
        for (const QString &scheme : schemes())
            QDesktopServices::unsetUrlHandler(scheme);
    }
    Q_INVOKABLE void open(const QUrl &url) { opened.append(url.toString()); }
    std::function<void(const QUrl &)> record() {
        return [this](const QUrl &url) { open(url); };
    }

    QStringList opened;

private:
    // A URL folds a scheme to lower case, so "kelm" is where a "KELM" link would arrive.
    static QStringList schemes() { return {"kelm", "codex", "http", "https", "file", "mailto"}; }
};

// What activating a link did: the conversations the application went to find, what the desktop was asked
// to open, and the messages shown meanwhile.
struct Outcome {
    QStringList located;
    QStringList desktop;
    QStringList messages;
};

// Where a site's link went, once it went somewhere.
class LinkWatch {
public:
    LinkWatch(FakeCore &core, AppModel &app, DesktopOpeners &desktop)
        : m_core(core)
        , m_app(app)
        , m_desktop(desktop) {
        // The application finds the conversation and stops there: the opening is not what is tested.
        core.reply("team.locate", FakeReply::failure("Located."));
        QObject::connect(&app, &AppModel::errorMessageChanged, &m_context, [this] {
            if (m_app.errorMessage())
                m_messages.append(*m_app.errorMessage());
        });
    }

    // What the click led to, once it led to anything; a site that does nothing is read as such when the
    // wait runs out, and the table holds the outcome against what it expects.
    Outcome settle() {
        spinUntilOrTimeout([&] {
            return m_core.count("team.locate") > 0 || !m_desktop.opened.isEmpty() ||
                   m_messages.contains(invalidConversation);
        });
        Outcome outcome;
        for (const QJsonObject &params : m_core.paramsOf("team.locate"))
            outcome.located.append(params.value("memberId").toString() + u'/' +
                                   params.value("conversationId").toString());
        outcome.desktop = m_desktop.opened;
        outcome.messages = m_messages;
        return outcome;
    }

private:
    FakeCore &m_core;
    AppModel &m_app;
    DesktopOpeners &m_desktop;
    QObject m_context;
    QStringList m_messages;
};

// The first view showing Markdown with a link inside `root`, once there is one; null when none comes.
TeamMarkdownView *markdownWithLink(QWidget &root) {
    TeamMarkdownView *found = nullptr;
    const bool shown = spinUntil([&] {
        for (TeamMarkdownView *view : root.findChildren<TeamMarkdownView *>()) {
            if (textWithLink(*view))
                found = view;
        }
        return found != nullptr;
    });
    return shown ? found : nullptr;
}

QString markdownOf(const QString &link) {
    return QStringLiteral("See [the conversation](") + link + QStringLiteral(").");
}

// Clicks a link label's text, as a person does.
void clickLabelLink(QLabel &label) {
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(4, label.height() / 2));
}

// A model over the scripted core with project P1 and its collections.
struct SiteWorld {
    WindowHarness harness;
    LinkWatch watch;

    explicit SiteWorld(DesktopOpeners &desktop, const SnapshotJson &snapshot = WindowHarness::alpha())
        : harness(snapshot)
        , watch(*harness.core, *harness.model, desktop) {}
    FakeCore &core() { return *harness.core; }
    AppModel &app() { return *harness.model; }
};

// A release build whose internal notes hold `link`.
QByteArray buildsWithNotes(const QString &link) {
    return listReply({with(buildJson("B1", "1.0"), "internalNotes", markdownOf(link))});
}

// Clicks the link in the notes of the build the sheet of `links` shows.
void openNotesLink(TaskReleaseLinks &links) {
    ASSERT_TRUE(spinUntil([&] { return !links.builds().isEmpty(); }));
    QPushButton *build = links.findChild<QPushButton *>("taskReleaseLink");
    ASSERT_TRUE(build);
    QTest::mouseClick(build, Qt::LeftButton);
    ASSERT_TRUE(links.detailsSheet());
    links.detailsSheet()->show();
    TeamMarkdownView *notes = markdownWithLink(*links.detailsSheet());
    ASSERT_TRUE(notes) << "the build's notes show no link";
    clickFirstLink(*notes);
}

struct DrivenSite {
    const char *name;
    // A KELM link is no application link; some sites hand what is not theirs to the desktop.
    enum class Capitals { Invalid, ToTheDesktop } capitals;
    std::function<Outcome(const QString &link, DesktopOpeners &desktop)> drive;
};

const QList<DrivenSite> &drivenSites() {
    static const QList<DrivenSite> sites = {
        {"a reply in a conversation", DrivenSite::Capitals::Invalid,
         [](const QString &link, DesktopOpeners &desktop) {
             SiteWorld world(desktop);
             FakeCore &core = world.core();
             core.reply("team.list", FakeReply::ok(compact(teamMembersJson({teamMemberJson("m1", "P1")}))));
             core.reply("team.overview", FakeReply::ok(R"({"members":[]})"));
             core.reply("team.state",
                        FakeReply::ok(compact(teamStateJson(
                            "m1", "c1", QJsonArray{teamMessageJson(2, "i2", markdownOf(link))}))));
             for (const char *method : {"team.connect", "team.workspace.display", "team.read"})
                 core.reply(method, FakeReply::ok("{}"));
             world.harness.start();
             TeamModel &team = world.app().team();
             team.selectProject(QStringLiteral("P1"));
             await(team.refreshMembers());
             await(team.openConversation("m1", "c1", true));
             TeamChatView view(world.app(), team, team.members().first());
             view.resize(1000, 700);
             view.show();
             TeamMarkdownView *reply = markdownWithLink(*view.transcript());
             EXPECT_TRUE(reply) << "the transcript shows no link";
             if (reply)
                 clickFirstLink(*reply);
             return world.watch.settle();
         }},
        {"a Company Docs document", DrivenSite::Capitals::Invalid,
         [](const QString &link, DesktopOpeners &desktop) {
             SiteWorld world(desktop);
             FakeCore &core = world.core();
             const QJsonObject library{{"id", "org"},
                                       {"scope", "organization"},
                                       {"name", "Organization library"},
                                       {"revision", 1},
                                       {"grants", QJsonArray()}};
             core.reply("team.knowledge.spaces",
                        FakeReply::ok(compact({{"spaces", QJsonArray{library}}, {"members", QJsonArray()}})));
             QJsonObject document{{"id", "d1"},
                                  {"spaceId", "org"},
                                  {"title", "Handover"},
                                  {"folder", ""},
                                  {"sourceUrl", ""},
                                  {"createdAt", "2026-01-01T10:00:00Z"},
                                  {"updatedAt", "2026-01-02T10:00:00Z"},
                                  {"updatedBy", "You"},
                                  {"revision", 1},
                                  {"body", markdownOf(link)}};
             core.reply("team.knowledge.read", FakeReply::ok(compact(document)));
             document.remove("body");
             core.reply("team.knowledge.search",
                        FakeReply::ok(compact({{"documents", QJsonArray{document}}})));
             world.harness.start();
             KnowledgeLibraryView docs(world.app().knowledge(), std::nullopt, false);
             docs.resize(1085, 700);
             docs.show();
             EXPECT_TRUE(spinUntil([&] { return docs.documentRows()->rowCount() > 0; }));
             const QModelIndex last = docs.documentRows()->index(docs.documentRows()->rowCount() - 1);
             if (!world.app().knowledge().selected())
                 QTest::mouseClick(docs.documentList()->viewport(), Qt::LeftButton, {},
                                   docs.documentList()->visualRect(last).center());
             TeamMarkdownView *body = markdownWithLink(*docs.detailPane());
             EXPECT_TRUE(body) << "the document shows no link";
             if (body)
                 clickFirstLink(*body);
             return world.watch.settle();
         }},
        {"a notification", DrivenSite::Capitals::Invalid,
         [](const QString &link, DesktopOpeners &desktop) {
             SiteWorld world(desktop);
             world.harness.start();
             emit world.app().team().overviewUpdated();
             // What the desktop's notification service hands back when the notification is clicked.
             world.app().team().notifications().activate(link);
             return world.watch.settle();
         }},
        {"a delivery of the Chief of Staff", DrivenSite::Capitals::Invalid,
         [](const QString &link, DesktopOpeners &desktop) {
             SiteWorld world(desktop);
             const QJsonObject delivery{{"requestId", "r1"},     {"sourceMemberId", "s"},
                                        {"targetMemberId", "t"}, {"targetConversationId", "c"},
                                        {"text", "Message"},     {"status", "delivered"},
                                        {"detail", ""},          {"sessionUrl", link}};
             world.core().reply("team.deliveries",
                                FakeReply::ok(compact(QJsonObject{{"deliveries", QJsonArray{delivery}}})));
             world.harness.start();
             TeamMember member;
             member.id = QStringLiteral("t");
             TeamDeliveriesSheet sheet(world.app(), world.app().team(), member);
             sheet.show();
             EXPECT_TRUE(spinUntil([&] { return sheet.deliveries().size() == 1; }));
             QPushButton *open = sheet.findChild<QPushButton *>("open");
             EXPECT_TRUE(open);
             if (open)
                 QTest::mouseClick(open, Qt::LeftButton);
             return world.watch.settle();
         }},
        {"the notes of a build on Releases", DrivenSite::Capitals::Invalid,
         [](const QString &link, DesktopOpeners &desktop) {
             SiteWorld world(desktop);
             world.core().reply("release.list", FakeReply::ok(buildsWithNotes(link)));
             world.core().reply("release.history", FakeReply::ok(R"({"history":[]})"));
             world.harness.start();
             ReleasesView view(world.app(), QStringLiteral("P1"));
             view.resize(1000, 800);
             view.show();
             EXPECT_TRUE(spinUntil([&] { return !view.loading(); }));
             view.select(QStringLiteral("B1"));
             TeamMarkdownView *notes = markdownWithLink(view);
             EXPECT_TRUE(notes) << "the build's notes show no link";
             if (notes)
                 clickFirstLink(*notes);
             return world.watch.settle();
         }},
        {"the notes of a task's build in the entry inspector", DrivenSite::Capitals::Invalid,
         [](const QString &link, DesktopOpeners &desktop) {
             SnapshotJson snapshot = WindowHarness::alpha();
             QJsonObject task = entryJson("e1", "C1", "Ship it");
             task.insert("isTask", true);
             snapshot.entries = {task};
             SiteWorld world(desktop, snapshot);
             world.core().reply("release.list", FakeReply::ok(buildsWithNotes(link)));
             world.core().reply("release.history", FakeReply::ok(R"({"history":[]})"));
             world.harness.start();
             EntryInspector inspector(world.app());
             inspector.setEntryID(QStringLiteral("e1"));
             inspector.show();
             EXPECT_TRUE(spinUntil([&] { return inspector.findChild<TaskReleaseLinks *>(); }));
             if (auto *links = inspector.findChild<TaskReleaseLinks *>())
                 openNotesLink(*links);
             return world.watch.settle();
         }},
        {"the notes of a run's build in its details", DrivenSite::Capitals::Invalid,
         [](const QString &link, DesktopOpeners &desktop) {
             RunDetailHarness harness;
             LinkWatch watch(harness.core(), harness.model(), desktop);
             harness.core().reply("release.list", FakeReply::ok(buildsWithNotes(link)));
             harness.core().reply("release.history", FakeReply::ok(R"({"history":[]})"));
             harness.setWork(summaryWork({runJson("r1", 1)}, {stepJson("s1", "r1", 0, "active")}, false));
             RunDetail detail(harness.model(), "r1", std::nullopt);
             detail.show();
             EXPECT_TRUE(spinUntil([&] { return detail.findChild<TaskReleaseLinks *>(); }));
             if (auto *links = detail.findChild<TaskReleaseLinks *>())
                 openNotesLink(*links);
             return watch.settle();
         }},
        {"a run's session link in its details", DrivenSite::Capitals::ToTheDesktop,
         [](const QString &link, DesktopOpeners &desktop) {
             RunDetailHarness harness;
             LinkWatch watch(harness.core(), harness.model(), desktop);
             harness.core().reply("release.list", FakeReply::ok(listReply({})));
             QJsonObject run = runJson("r1", 1);
             run.insert("sessionUrl", link);
             harness.setWork(summaryWork({run}, {stepJson("s1", "r1", 0, "active")}, false));
             RunDetail detail(harness.model(), "r1", std::nullopt);
             detail.show();
             TaskLinks *links = nullptr;
             EXPECT_TRUE(spinUntil([&] { return (links = detail.findChild<TaskLinks *>()) != nullptr; }));
             if (!links)
                 return watch.settle();
             // "Open conversation" for the application's own link, "Open session" for the desktop's.
             if (auto *button = links->findChild<QPushButton *>())
                 QTest::mouseClick(button, Qt::LeftButton);
             else if (auto *label = links->findChild<QLabel *>())
                 clickLabelLink(*label);
             return watch.settle();
         }},
        {"a run's row on Work", DrivenSite::Capitals::ToTheDesktop,
         [](const QString &link, DesktopOpeners &desktop) {
             WorkViewHarness harness;
             LinkWatch watch(*harness.fixture.core, harness.model(), desktop);
             harness.start();
             WorkSnapshot work;
             work.collections = {workCollection("c1", "p1", "Backlog", 0)};
             work.runs = {workRun("run", "active")};
             work.runs[0].sessionUrl = link;
             harness.publish(work, {workProject("p1", "Website")});
             auto view = std::make_unique<WorkView>(harness.model(), std::nullopt, std::nullopt, false,
                                                    nullptr, desktop.record());
             view->resize(1200, 800);
             view->show();
             QListView *list = view->listView();
             const int row = view->listModel()->indexOfKey(QStringLiteral("r:run"));
             EXPECT_GE(row, 0) << "no row for the run";
             if (row < 0)
                 return watch.settle();
             list->setFocus();
             list->setCurrentIndex(view->listModel()->index(row));
             QTest::keyClick(list, Qt::Key_Return);
             return watch.settle();
         }},
    };
    return sites;
}

std::string listed(const QStringList &texts) {
    return texts.join(QStringLiteral(" | ")).toStdString();
}

TEST(LinkSitesTest, EverySiteOpensItsLinkAsWrittenAndNeverAKelmLinkInCapitals) {
    const QString ids = newID() + u'/' + newID();
    const QString written = QStringLiteral("kelm://team/") + ids;
    const QString capitals = QStringLiteral("KELM://team/") + ids;
    for (const DrivenSite &site : drivenSites()) {
        SCOPED_TRACE(site.name);
        {
            DesktopOpeners desktop;
            const Outcome outcome = site.drive(written, desktop);
            EXPECT_EQ(listed(outcome.located), ids.toStdString())
                << site.name << ": \"kelm://team/…\" does not open its conversation in the application";
            EXPECT_EQ(listed(outcome.desktop), "") << site.name << ": the desktop was given the link";
        }
        {
            DesktopOpeners desktop;
            const Outcome outcome = site.drive(capitals, desktop);
            EXPECT_EQ(listed(outcome.located), "")
                << site.name << ": \"KELM://team/…\" opened a conversation: its scheme was folded on the way";
            if (site.capitals == DrivenSite::Capitals::Invalid) {
                EXPECT_TRUE(outcome.messages.contains(invalidConversation))
                    << site.name
                    << ": \"KELM://team/…\" is not called invalid; messages: " << listed(outcome.messages);
                EXPECT_EQ(listed(outcome.desktop), "") << site.name << ": the desktop was given the link";
            } else {
                EXPECT_EQ(outcome.desktop.size(), 1)
                    << site.name << ": a link of another scheme than \"kelm\" goes to the desktop";
            }
        }
    }
}

// Over the stand-in core: a conversation it made, linked from a document a person wrote in Company Docs.
TEST(LinkSitesTest, OverTheStandInCoreADocumentsLinkOpensItsConversationOnlyAsWritten) {
    KELM_NODE_OR_SKIP(node);
    const QStringList earlierWork = runningDetachedTasks();
    QTemporaryDir repositories;
    RealCore core(node);
    AppModel app(core.client, nullptr, core.appSettings());
    await(app.start());
    const WebsiteMember website = addWebsiteMember(*core.client, repositories.path());
    ASSERT_FALSE(website.memberId.isEmpty());
    await(app.refresh());
    KnowledgeModel &knowledge = app.knowledge();
    await(knowledge.refresh());
    await(knowledge.createOrganization());
    ASSERT_TRUE(knowledge.spaceID());
    const QString ids = website.memberId + u'/' + website.conversationId;
    DesktopOpeners desktop;
    const auto clickLinkOf = [&](const QString &title, const QString &link) {
        await(knowledge.save(KnowledgeDraft::newDocument(*knowledge.spaceID(), title, markdownOf(link))));
        ASSERT_TRUE(knowledge.selected());
        ASSERT_EQ(knowledge.selected()->title, title);
        KnowledgeLibraryView docs(knowledge, std::nullopt, false);
        docs.resize(1085, 700);
        docs.show();
        TeamMarkdownView *body = markdownWithLink(*docs.detailPane());
        ASSERT_TRUE(body) << "the document shows no link";
        clickFirstLink(*body);
    };

    const std::optional<QString> before = app.navigation();
    clickLinkOf(QStringLiteral("In capitals"), QStringLiteral("KELM://team/") + ids);
    ASSERT_TRUE(spinUntil([&] { return app.errorMessage() == invalidConversation; }))
        << "a KELM link is no conversation link";
    EXPECT_EQ(app.navigation(), before) << "nothing opened";
    EXPECT_TRUE(app.conversationTabs().tabs().isEmpty());

    app.setErrorMessage(std::nullopt);
    clickLinkOf(QStringLiteral("As written"), QStringLiteral("kelm://team/") + ids);
    ASSERT_TRUE(spinUntil([&] {
        return app.team().state() && app.team().state()->conversationId == website.conversationId &&
               app.conversationTabs().active();
    })) << "the conversation opens in the application";
    EXPECT_EQ(app.navigation(), QStringLiteral("team:") + website.memberId);
    EXPECT_EQ(app.conversationTabs().active()->conversationID, website.conversationId);
    EXPECT_EQ(app.errorMessage(), std::nullopt);
    EXPECT_EQ(listed(desktop.opened), "") << "the desktop was given a link";
    // Opening goes on to connect the conversation, and the libraries shown go on loading: the test ends
    // after them, not while they still wait on the core it is about to stop.
    EXPECT_TRUE(spinUntil([&] { return addedTasks(earlierWork, runningDetachedTasks()).isEmpty(); }))
        << "still running: " << addedTasks(earlierWork, runningDetachedTasks()).join(", ").toStdString();
}

} // namespace
} // namespace kelm

#include "link_sites_test.moc"
