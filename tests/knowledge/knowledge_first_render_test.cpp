// Company Docs draws the document it shows from its left edge, whether the screen was just made again
// (the section left and entered again) or the document is the first chosen.
#include "knowledge/views/knowledge_library_view.h"
#include "knowledge_fake_fixture.h"
#include "test_support.h"
#include "ui/markdown/team_markdown_view.h"
#include "ui/markdown/team_selectable_prose.h"
#include "ui/markdown/team_selectable_prose_text_view.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>

namespace kelm {
namespace {

using namespace test;

const QString checklist = QStringLiteral("# Release checklist\n\nSteps before every release.\n\n"
                                         "| Step | Owner | Done |\n|---|---|---|\n"
                                         "| Tests green | Web Engineer | yes |\n"
                                         "| Notes written | Mobile Engineer | |\n"
                                         "| Tag pushed | Web Engineer | |\n");

// Where the shown document's first row starts: its place in the scroll area, the horizontal scroll of its
// text, and the first character's left edge in the text's viewport.
struct FirstRenderProbe {
    int rowX = -1;
    int textScroll = -1;
    int areaScroll = -1;
    int firstCharacterX = -1;
    bool documentFits = false;
};

std::optional<FirstRenderProbe> firstRenderProbe(KnowledgeLibraryView &view) {
    auto *body = view.detailPane()->findChild<TeamMarkdownView *>();
    auto *area = view.detailPane()->findChild<QScrollArea *>();
    auto *prose = body ? qobject_cast<TeamSelectableProse *>(body->rowWidget(0)) : nullptr;
    if (!prose || !area || !prose->isVisible())
        return std::nullopt;
    TeamProseTextView *text = prose->textView();
    FirstRenderProbe out;
    out.rowX = prose->mapTo(area->viewport(), QPoint(0, 0)).x();
    out.textScroll = text->horizontalScrollBar()->value();
    out.areaScroll = area->horizontalScrollBar()->value();
    out.firstCharacterX = text->cursorRect(QTextCursor(text->document())).left();
    out.documentFits = text->document()->size().width() <= text->viewport()->width();
    return out;
}

class KnowledgeFirstRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        transport.rule = [](const QString &method, const QJsonObject &params) -> std::optional<QByteArray> {
            if (method == "team.knowledge.spaces")
                return knowledgeJson(
                    QJsonObject{{"spaces", QJsonArray{QJsonObject{{"id", "org"},
                                                                  {"scope", "organization"},
                                                                  {"name", "Organization library"},
                                                                  {"revision", 1},
                                                                  {"grants", QJsonArray()}}}},
                                {"members", QJsonArray()}});
            QJsonObject document = knowledgeDocumentJson("r", "org", "Engineering/Process");
            document.insert("title", "Release checklist");
            if (method == "team.knowledge.search") {
                document.remove("body");
                return knowledgePageJson({document});
            }
            if (method == "team.knowledge.read" && params.value("id").toString() == "r") {
                document.insert("body", checklist);
                return knowledgeJson(document);
            }
            return std::nullopt;
        };
    }
    void TearDown() override { transport.failAll(); }

    KnowledgeFakeTransport transport;
    KnowledgeModel model{transport.request()};
};

TEST_F(KnowledgeFirstRenderTest, TheDocumentShownIsDrawnFromItsLeftEdgeFirstAndOnEveryReEntry) {
    // The first round chooses the document on a new screen, as after a start; each later round makes the
    // screen again over the same model, as entering Company Docs again does, and shows it at once.
    for (const char *round : {"chosen on a new screen", "shown on entering again", "and again"}) {
        SCOPED_TRACE(round);
        KnowledgeLibraryView view(model, std::nullopt, false);
        view.resize(1085, 700);
        view.show();
        ASSERT_TRUE(spinUntil([&] { return view.documentRows()->rowCount() == 2 && !model.loading(); }));
        if (!model.selected())
            emit view.documentList()->clicked(view.documentRows()->index(1));
        ASSERT_TRUE(spinUntil([&] { return model.selected() && model.selected()->body == checklist; }));
        std::optional<FirstRenderProbe> probe;
        ASSERT_TRUE(spinUntil([&] { return (probe = firstRenderProbe(view)).has_value(); }));
        EXPECT_TRUE(probe->documentFits) << "the table fits the column: nothing needs scrolling";
        EXPECT_EQ(probe->rowX, 0);
        EXPECT_EQ(probe->areaScroll, 0);
        EXPECT_EQ(probe->textScroll, 0);
        EXPECT_GE(probe->firstCharacterX, 0) << "the heading's first letter is in sight";
    }
}

} // namespace
} // namespace kelm
