// Application links are judged as written: "kelm" is the scheme exactly, so "KELM://team/…" is an invalid
// conversation link. A URL type folds a scheme's letter case, so every place that reaches the openers hands
// on the text itself. One check reads every call of the openers in the sources (a new one fails until it
// is named here); the others follow a link from the text a person clicks to the message it gets.
#include "app_model_fixture.h"
#include "knowledge/views/knowledge_library_view.h"
#include "model/work_entry_content.h"
#include "services/team_notifications.h"
#include "state/app_model.h"
#include "ui/team_link_actions.h"
#include "ui/team_markdown_view.h"
#include "ui/team_selectable_prose.h"
#include "ui/team_selectable_prose_text_view.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <map>

namespace kelm {
namespace {

using namespace test;

const QString invalidConversation = QStringLiteral("This conversation link is invalid.");

// Every call of the openers outside the navigator, by file, and where its link comes from.
const std::map<QString, int> &linkSites() {
    static const std::map<QString, int> sites = {
        {"src/collections/entry_inspector.cpp", 1},            // release task links, as the record wrote them
        {"src/projects/organization_team_view.cpp", 1},        // built from ids
        {"src/projects/team_deliveries_sheet.cpp", 1},         // the delivery's link as the core wrote it
        {"src/projects/team_input_details.cpp", 1},            // built from ids
        {"src/releases/releases_view.cpp", 1},                 // release task links and notes
        {"src/schedules/maintenance_run_controls.cpp", 1},     // built from ids
        {"src/state/app_model.cpp", 4},                        // notifications as written, tabs and links
        {"src/team/composer/team_dictation_dock.cpp", 1},      // built from ids
        {"src/team/conversation/task_batch_checklist.cpp", 1}, // built from ids
        {"src/team/conversation/team_chat_banners.cpp", 1},    // built from ids
        {"src/team/conversation/team_chat_view.cpp", 1},       // agents' Markdown, as written
        {"src/team/dock/team_activity_dock.cpp", 2},           // built from ids
        {"src/work/run_detail.cpp", 1},                        // release task links
        {"src/work/task_batch_sheet.cpp", 1},                  // built from ids
        {"src/work/task_outputs.cpp", 1},                      // the run's session link
        {"src/work/work_view.cpp", 2},                         // the run's session link, as written
    };
    return sites;
}

TEST(LinkSitesTest, EveryCallOfTheOpenersHandsOnTheTextAsWritten) {
    const QRegularExpression call(QStringLiteral(R"(\b(openKelmLink|openTeamSession)\()"));
    // What a link made through a URL type looks like at the call.
    const QRegularExpression throughUrl(QStringLiteral(R"(toString\(|QUrl|\burl\(\)|->url\b)"));
    std::map<QString, int> found;
    QDirIterator files(QStringLiteral(KELM_SOURCE_DIR "/src"), {QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString path = QDir(QStringLiteral(KELM_SOURCE_DIR)).relativeFilePath(file.fileName());
        if (path.startsWith(QLatin1String("src/state/navigator")))
            continue; // the openers themselves
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = call.globalMatch(text); match.hasNext();) {
            const QRegularExpressionMatch site = match.next();
            // The first argument: up to a comma or the closing parenthesis at its own depth.
            int depth = 0;
            qsizetype end = site.capturedEnd();
            for (; end < text.size(); ++end) {
                const QChar c = text.at(end);
                if (c == u'(')
                    ++depth;
                else if ((c == u')' && depth-- == 0) || (c == u',' && depth == 0))
                    break;
            }
            const QString argument = text.mid(site.capturedEnd(), end - site.capturedEnd()).simplified();
            // A variable passed on is judged by what it was given a few lines before.
            QString given = argument;
            const QString name = QString(argument).remove(QLatin1Char('*'));
            if (static const QRegularExpression word(QStringLiteral(R"(^\w+$)"));
                word.match(name).hasMatch()) {
                const QString before = text.mid(std::max<qsizetype>(0, site.capturedStart() - 800),
                                                std::min<qsizetype>(800, site.capturedStart()));
                const QRegularExpression assigned(QStringLiteral(R"(\b%1\s*=\s*([^;]*);)").arg(name));
                for (auto it = assigned.globalMatch(before); it.hasNext();)
                    given += QLatin1Char(' ') + it.next().captured(1);
            }
            EXPECT_FALSE(throughUrl.match(given).hasMatch())
                << path.toStdString() << ": " << site.captured(1).toStdString() << "("
                << argument.toStdString() << ") hands on a link made through a URL type";
            ++found[path];
        }
    }
    EXPECT_EQ(found, linkSites()) << "a call of the openers was added or removed: name it in the table";
}

struct LinkWorld : AppModelFixture {
    AppModel *app = nullptr;
    LinkWorld() {
        serve(ProjectJson("R&D").snapshot());
        core->reply("system.resolveLink", FakeReply::failure("No such entry."));
        app = &make();
        await(app->refresh());
    }
};

// Clicks the first link of `view` where it is drawn, as a person does.
void clickFirstLink(TeamMarkdownView &view) {
    auto *prose = view.findChild<TeamSelectableProse *>();
    ASSERT_TRUE(prose);
    TeamProseTextView *text = prose->textView();
    QTextDocument *document = text->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (!it.fragment().charFormat().isAnchor())
                continue;
            QTextCursor cursor(document);
            cursor.setPosition(it.fragment().position() + 1);
            const QPoint at = text->cursorRect(cursor).center();
            QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, at);
            return;
        }
    }
    ADD_FAILURE() << "no link in the view";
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

} // namespace
} // namespace kelm
