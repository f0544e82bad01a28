// A document's rows are laid out at the width they are shown at: a one-line code block is one line tall
// plus its box, and no blank band opens above it, whether the document was just chosen, chosen again or
// the window resized.
#include "knowledge/knowledge_document_list.h"
#include "knowledge/views/knowledge_library_view.h"
#include "knowledge_fake_fixture.h"
#include "test_support.h"
#include "ui/markdown/team_markdown_view.h"
#include "ui/markdown/team_selectable_prose.h"
#include "ui/markdown/team_selectable_prose_text_view.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QJsonArray>
#include <QListView>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <functional>
#include <vector>

namespace kelm {
namespace {

using namespace test;

// Four Markdown blocks but three rows: the heading and the first paragraph share row 0, the code
// is row 1 and the last paragraph row 2. The test relies on these indexes.
const QString shortCode = QStringLiteral(
    "# Short code\n\nA line before the code.\n\n```\nmake test\n```\n\nA line after the code.\n");

class KnowledgeCodeBlockLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Answers by method name, and for reads by id as well. A request that matches nothing gets
        // nullopt.
        transport.rule = [](const QString &method, const QJsonObject &params) -> std::optional<QByteArray> {
            if (method == "team.knowledge.spaces")
                return knowledgeJson(
                    QJsonObject{{"spaces", QJsonArray{QJsonObject{{"id", "org"},
                                                                  {"scope", "organization"},
                                                                  {"name", "Organization library"},
                                                                  {"revision", 1},
                                                                  {"grants", QJsonArray()}}}},
                                {"members", QJsonArray()}});
            QJsonObject code = knowledgeDocumentJson("code", "org");
            code.insert("title", "Short code");
            QJsonObject other = knowledgeDocumentJson("other", "org");
            other.insert("title", "Other");
            if (method == "team.knowledge.search") {
                // Search results carry no body, so a document has one only after its read is
                // answered. That lets the test tell a listed document from a loaded one.
                code.remove("body");
                other.remove("body");
                return knowledgePageJson({code, other});
            }
            if (method == "team.knowledge.read" && params.value("id").toString() == "code") {
                code.insert("body", shortCode);
                return knowledgeJson(code);
            }
            if (method == "team.knowledge.read" && params.value("id").toString() == "other")
                return knowledgeJson(other);
            return std::nullopt;
        };
    }
    // GoogleTest runs this before the fixture's members are destroyed, so outstanding requests end
    // while the model still exists.
    void TearDown() override { transport.failAll(); }

    // Must stay declared before the model, which is built from its request function: members are
    // constructed in this order and destroyed in reverse.
    KnowledgeFakeTransport transport;
    KnowledgeModel model{transport.request()};
};

// What a person sees of the rows: where each begins and ends in the document's column, and how tall
// its text is at the width it is shown at.
struct ShownRow {
    int top = 0;
    int height = 0;
    int textHeight = 0; // the text's own height at the row's width, its box around it for code
    int textLines = 0;
};

// Measures the rows as they stand, without forcing a layout, so the caller must let pending layout
// work finish first.
std::vector<ShownRow> shownRows(TeamMarkdownView &body) {
    std::vector<ShownRow> rows;
    for (int i = 0; i < body.shownRows().size(); ++i) {
        QWidget *row = body.rowWidget(i);
        // A plain text row is the prose widget itself, while a code row is a box with the prose
        // inside it. That difference also picks the height below: the prose's own for text, the
        // whole box layout's for code.
        auto *prose = qobject_cast<TeamSelectableProse *>(row);
        if (!prose)
            prose = row->findChild<TeamSelectableProse *>();
        QTextDocument *text = prose->textView()->document();
        ShownRow shown{row->y(), row->height(), 0, 0};
        shown.textHeight = prose == row ? prose->heightForWidth(row->width())
                                        : row->layout()->totalHeightForWidth(row->width());
        // Counts lines after wrapping, over all text blocks, so a code line wrapped at too narrow
        // a width counts as two.
        for (QTextBlock block = text->begin(); block.isValid(); block = block.next())
            shown.textLines += block.layout()->lineCount();
        rows.push_back(shown);
    }
    return rows;
}

// Takes one window through several moments and measures the rows after each, so a height left over
// from an earlier width or document shows up as a mismatch.
TEST_F(KnowledgeCodeBlockLayoutTest, RowsAreAsTallAsTheirTextAtTheWidthShownWithNoBlankBandsBetween) {
    KnowledgeLibraryView view(model, std::nullopt, false);
    view.resize(1085, 700);
    view.show();
    ASSERT_TRUE(spinUntil([&] { return view.documentRows()->rowCount() == 3 && !model.loading(); }));
    auto *body = view.detailPane()->findChild<TeamMarkdownView *>();
    ASSERT_NE(body, nullptr);
    const auto choose = [&](int row, const QString &id) {
        // Emits the list's click signal directly, then waits for the body as well as the id, since
        // the selection can be known before the text has arrived.
        emit view.documentList()->clicked(view.documentRows()->index(row));
        return spinUntil(
            [&] { return model.selected() && model.selected()->id == id && model.selected()->body; });
    };
    // The model having the body does not mean the view has drawn it, so this waits on the widget:
    // its source must match and its last row must be visible.
    const auto shown = [&] {
        return body->source() == shortCode && body->isVisible() && body->rowWidget(2) &&
               body->rowWidget(2)->isVisible();
    };

    struct Moment {
        const char *name;
        std::function<bool()> reach;
    };
    // The order matters, because each step starts from the state the one before it left. The two
    // resizes keep the code document chosen and only change its width.
    const Moment moments[] = {
        {"chosen first", [&] { return choose(1, "code"); }},
        {"chosen again after another", [&] { return choose(2, "other") && choose(1, "code"); }},
        {"window narrowed",
         [&] {
             view.resize(900, 700);
             return true;
         }},
        {"window widened",
         [&] {
             view.resize(1300, 760);
             return true;
         }},
    };
    for (const Moment &moment : moments) {
        SCOPED_TRACE(moment.name);
        ASSERT_TRUE(moment.reach());
        ASSERT_TRUE(spinUntil(shown));
        // Layouts settle on posted requests: every one pending is handled before the rows are read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const std::vector<ShownRow> rows = shownRows(*body);
        ASSERT_EQ(rows.size(), 3u);
        // The slack matters to the checks below: in a column no taller than its rows, there would
        // be no spare height for a layout to hand out wrongly.
        EXPECT_LT(rows[2].top + rows[2].height, body->height())
            << "the column is taller than the document: what is left over stays below the last row";
        const int spacing = 10;
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rows[i].height, rows[i].textHeight)
                << "a row is as tall as its text at its width, with nothing blank added";
            if (i > 0) {
                // Checks the exact position: if row 0 starts at 0 and is 60 tall, row 1 must start
                // at 70.
                EXPECT_EQ(rows[i].top, rows[i - 1].top + rows[i - 1].height + spacing)
                    << "no blank band above a row";
            }
        }
        EXPECT_EQ(rows[1].textLines, 1) << "the one-line code block is laid out as one line";
        auto *code = body->rowWidget(1)->findChild<TeamSelectableProse *>();
        // The laid-out height of the first text block, which is a single line here as checked
        // above. It can be fractional while widget heights are whole pixels, so the next check
        // allows one pixel more.
        const int lineHeight = code->textView()->document()->firstBlock().layout()->boundingRect().height();
        EXPECT_LE(code->height(), lineHeight + 1) << "the code text is one line tall";
        EXPECT_LT(rows[1].height, lineHeight + 80) << "the code box is one line plus its header and padding";
    }
}

} // namespace
} // namespace kelm
