// Markdown blocks as a styled text document, and the selectable view that shows it.
#include "markdown/team_markdown.h"
#include "ui/markdown/team_selectable_prose.h"
#include "ui/markdown/team_selectable_prose_text_view.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>
#include <QVBoxLayout>

#include <cmath>

using namespace kelm;

namespace {

// A 13-point body, the size the heading sizes are given against.
TeamProseStyle style13() {
    QFont body = QApplication::font();
    body.setPointSizeF(13);
    return TeamProseStyle{body, QApplication::palette()};
}

std::unique_ptr<QTextDocument> documentOf(const QString &markdown, const TeamProseStyle &style = style13()) {
    return TeamSelectableProse::attributed(TeamMarkdown::blocks(markdown), style);
}

// The paragraph holding the text.
QTextBlock blockWith(QTextDocument &document, const QString &needle) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (block.text().contains(needle))
            return block;
    return {};
}

// The character format of the needle's first character.
QTextCharFormat formatOf(QTextDocument &document, const QString &needle) {
    const QTextCursor found = document.find(needle);
    EXPECT_FALSE(found.isNull()) << needle.toStdString();
    QTextCursor at(&document);
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
}

bool isMonospaced(const QFont &font) {
    return font.families().value(0, font.family()) ==
           QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QTextTable *firstTable(QTextDocument &document) {
    for (QTextFrame *frame : document.rootFrame()->childFrames())
        if (auto *table = qobject_cast<QTextTable *>(frame))
            return table;
    return nullptr;
}

struct FontCase {
    const char *name;
    QString markdown;
    QString needle;
    qreal pointSize;
    int weight;
    bool italic = false;
    bool monospaced = false;
    bool strikeOut = false;
};

class TeamProseFontTest : public ::testing::TestWithParam<FontCase> {};

TEST_P(TeamProseFontTest, SizesAndTraits) {
    const FontCase &c = GetParam();
    const std::unique_ptr<QTextDocument> document = documentOf(c.markdown);
    const QFont font = formatOf(*document, c.needle).font();
    EXPECT_DOUBLE_EQ(font.pointSizeF(), c.pointSize);
    EXPECT_EQ(font.weight(), c.weight);
    EXPECT_EQ(font.italic(), c.italic);
    EXPECT_EQ(isMonospaced(font), c.monospaced);
    EXPECT_EQ(font.strikeOut(), c.strikeOut);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TeamProseFontTest,
    ::testing::Values(FontCase{"Heading1", "# Top", "Top", 22, QFont::DemiBold},
                      FontCase{"Heading2", "## Second", "Second", 19, QFont::DemiBold},
                      FontCase{"Heading3", "### Third", "Third", 16, QFont::DemiBold},
                      FontCase{"Heading5", "##### Fifth", "Fifth", 16, QFont::DemiBold},
                      FontCase{"Paragraph", "plain words", "plain", 13, QFont::Normal},
                      FontCase{"Strong", "a **strong** b", "strong", 13, QFont::Bold},
                      FontCase{"Emphasis", "a *soft* b", "soft", 13, QFont::Normal, true},
                      FontCase{"BothTraits", "a ***both*** b", "both", 13, QFont::Bold, true},
                      FontCase{"CodeSpan", "a `span` b", "span", 13, QFont::Normal, false, true},
                      FontCase{"CodeInAHeading", "# Title `code`", "code", 22, QFont::Normal, false, true},
                      FontCase{"StrongCode", "**`hot`**", "hot", 13, QFont::Bold, false, true},
                      FontCase{"Strikethrough", "~~gone~~", "gone", 13, QFont::Normal, false, false, true},
                      FontCase{"CodeBlock", "```json\n{\"a\": 1}\n```", "{", 13, QFont::Normal, false, true},
                      FontCase{"HeaderCell", "| head |\n|---|\n| body |", "head", 13, QFont::DemiBold},
                      FontCase{"BodyCell", "| head |\n|---|\n| body |", "body", 13, QFont::Normal}),
    [](const ::testing::TestParamInfo<FontCase> &info) { return std::string(info.param.name); });

TEST(TeamProseDocumentTest, HeadingsScaleWithTheBodyFont) {
    TeamProseStyle style = style13();
    style.body.setPointSizeF(10);
    const std::unique_ptr<QTextDocument> document = documentOf("# Top\n\nbody", style);
    EXPECT_NEAR(formatOf(*document, "Top").font().pointSizeF(), 10.0 * 22 / 13, 0.01);
    EXPECT_DOUBLE_EQ(formatOf(*document, "body").font().pointSizeF(), 10);
}

TEST(TeamProseDocumentTest, ParagraphsAreSpacedButTheLastIsNot) {
    const std::unique_ptr<QTextDocument> document = documentOf("one\n\ntwo\n\nthree");
    EXPECT_EQ(document->blockCount(), 3);
    EXPECT_EQ(blockWith(*document, "one").blockFormat().bottomMargin(), 10);
    EXPECT_EQ(blockWith(*document, "two").blockFormat().bottomMargin(), 10);
    EXPECT_EQ(blockWith(*document, "three").blockFormat().bottomMargin(), 0);
}

TEST(TeamProseDocumentTest, HardBreaksAndCodeLinesStayInTheirParagraph) {
    const std::unique_ptr<QTextDocument> document = documentOf("one  \ntwo\n\n```\nx\ny\n```");
    EXPECT_EQ(document->blockCount(), 2);
    EXPECT_EQ(document->begin().text(), QString("one\u2028two"));
    EXPECT_EQ(document->lastBlock().text(), QString("x\u2028y"));
}

TEST(TeamProseDocumentTest, LinksCarryTheirAddressUnderlinedInTheLinkColour) {
    const std::unique_ptr<QTextDocument> document =
        documentOf("see [the site](https://example.com/a%20b) now");
    const QTextCharFormat link = formatOf(*document, "the site");
    EXPECT_TRUE(link.isAnchor());
    EXPECT_EQ(QUrl(link.anchorHref()), QUrl("https://example.com/a%20b"));
    EXPECT_TRUE(link.fontUnderline());
    EXPECT_EQ(link.foreground().color(), QApplication::palette().color(QPalette::Link));
    EXPECT_FALSE(formatOf(*document, "now").isAnchor());
}

struct IndentCase {
    const char *name;
    QString markdown;
    QString needle;
    QString startsWith;
    qreal firstLine; // where the first line starts
    qreal wrapped;   // where the following lines start
};

class TeamProseIndentTest : public ::testing::TestWithParam<IndentCase> {};

TEST_P(TeamProseIndentTest, MarkersHangAndNestedItemsIndent) {
    const IndentCase &c = GetParam();
    const std::unique_ptr<QTextDocument> document = documentOf(c.markdown);
    document->setTextWidth(220);
    document->size(); // lays it out
    const QTextBlock block = blockWith(*document, c.needle);
    ASSERT_TRUE(block.isValid());
    EXPECT_TRUE(block.text().startsWith(c.startsWith)) << block.text().toStdString();
    const QTextBlockFormat format = block.blockFormat();
    EXPECT_EQ(format.leftMargin() + format.textIndent(), c.firstLine);
    EXPECT_EQ(format.leftMargin(), c.wrapped);
    // And as laid out.
    QTextLayout *layout = block.layout();
    ASSERT_GE(layout->lineCount(), 2);
    EXPECT_EQ(layout->lineAt(0).x(), c.firstLine);
    EXPECT_EQ(layout->lineAt(1).x(), c.wrapped);
}

const QString longWords = "words that wrap onto a second line at this narrow width for sure";

INSTANTIATE_TEST_SUITE_P(
    Cases, TeamProseIndentTest,
    ::testing::Values(IndentCase{"TopLevelItem", "- " + longWords, "words", "•  words", 0, 22},
                      IndentCase{"NestedItem", "- a\n  - " + longWords, "words", "•  words", 18, 40},
                      IndentCase{"NestedOrderedItem", "- a\n  1. " + longWords, "words", "1.  words", 18, 40},
                      IndentCase{"SecondParagraphOfANestedItem", "- a\n\n  - b\n\n    " + longWords, "words",
                                 "words", 18, 40},
                      IndentCase{"PlainParagraph", longWords, "words", "words", 0, 0}),
    [](const ::testing::TestParamInfo<IndentCase> &info) { return std::string(info.param.name); });

TEST(TeamProseDocumentTest, QuotesShowABarUnlessTheyHoldAListItem) {
    const std::unique_ptr<QTextDocument> document = documentOf("> quoted\n\n> - item\n>\n>   more");
    EXPECT_EQ(blockWith(*document, "quoted").text(), QString("\u258E quoted"));
    EXPECT_EQ(blockWith(*document, "item").text(), QString("•  item"));
    EXPECT_EQ(blockWith(*document, "more").text(), QString("more"));
    const QColor bar = formatOf(*document, "\u258E").foreground().color();
    EXPECT_LT(bar.alphaF(), 1.0);
    EXPECT_GT(bar.alphaF(), 0.3);
    EXPECT_LT(formatOf(*document, "•").foreground().color().alphaF(), 1.0);
}

TEST(TeamProseDocumentTest, TablesBecomeTextTablesWithStyledCells) {
    const std::unique_ptr<QTextDocument> document =
        documentOf("before\n\n| a | b | c |\n|:--|:-:|--:|\n| 1 | 2 | 3 |\n| 4 |  | 6 |\n\nafter");
    QTextTable *table = firstTable(*document);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(table->columns(), 3);
    const QStringList expected{"a", "b", "c", "1", "2", "3", "4", "", "6"};
    for (int i = 0; i < 9; ++i) {
        const QTextTableCell cell = table->cellAt(i / 3, i % 3);
        QTextCursor cursor = cell.firstCursorPosition();
        cursor.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
        EXPECT_EQ(cursor.selectedText(), expected[i]) << i;
    }
    const QTextTableFormat format = table->format();
    EXPECT_TRUE(format.borderCollapse());
    EXPECT_EQ(format.width(), QTextLength(QTextLength::PercentageLength, 100));
    EXPECT_EQ(format.columnWidthConstraints().size(), 3);

    const QTextTableCellFormat header = table->cellAt(0, 0).format().toTableCellFormat();
    const QTextTableCellFormat body = table->cellAt(1, 0).format().toTableCellFormat();
    EXPECT_NEAR(header.background().color().alphaF(), 0.1, 0.01);
    EXPECT_NEAR(body.background().color().alphaF(), 0.035, 0.01);
    EXPECT_EQ(header.topPadding(), 8);
    EXPECT_EQ(header.verticalAlignment(), QTextCharFormat::AlignTop);

    EXPECT_FALSE(table->cellAt(1, 0).firstCursorPosition().blockFormat().alignment() & Qt::AlignRight);
    EXPECT_TRUE(table->cellAt(1, 1).firstCursorPosition().blockFormat().alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(table->cellAt(1, 2).firstCursorPosition().blockFormat().alignment() & Qt::AlignRight);
    EXPECT_EQ(document->toPlainText().left(7), QString("before\n"));
    EXPECT_TRUE(document->toPlainText().endsWith("\nafter"));
}

TEST(TeamProseDocumentTest, ATableWithoutColumnsHasOne) {
    TeamMarkdownBlock cell = TeamMarkdown::blocks("| x |\n|---|\n| y |").last();
    for (TeamMarkdownIntent &intent : cell.intents)
        intent.columns.clear();
    const std::unique_ptr<QTextDocument> document = TeamSelectableProse::attributed({cell}, style13());
    QTextTable *table = firstTable(*document);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->columns(), 1);
    EXPECT_EQ(table->rows(), 1);
}

TEST(TeamProseSizeTest, HeightForAWidthIsTheLaidOutHeightRoundedUp) {
    const QList<TeamMarkdownBlock> blocks = TeamMarkdown::blocks(
        "# Title\n\nA paragraph long enough to wrap at three hundred pixels, and then some "
        "more words.\n\n- one\n- two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nend");
    TeamSelectableProse prose(blocks);
    const std::optional<QSize> size = prose.sizeFor(300);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width(), 300);

    const std::unique_ptr<QTextDocument> document =
        TeamSelectableProse::attributed(blocks, TeamProseStyle{prose.font(), prose.palette()});
    document->setTextWidth(300);
    const qreal laidOut = document->size().height();
    EXPECT_EQ(size->height(), int(std::ceil(laidOut)));
    EXPECT_GT(size->height(), 100);
    EXPECT_EQ(prose.heightForWidth(300), size->height());
    EXPECT_GT(prose.heightForWidth(150), size->height());

    EXPECT_FALSE(prose.sizeFor(std::nullopt));
    EXPECT_FALSE(prose.sizeFor(0));
    EXPECT_EQ(TeamSelectableProse().sizeFor(300), QSize(300, 0));
}

TEST(TeamProseSizeTest, ALayoutGivesShortProseJustItsHeight) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *prose = new TeamSelectableProse(TeamMarkdown::blocks("one short line"));
    layout->addWidget(prose);
    layout->addStretch();
    window.resize(300, 400);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(prose->width(), 300);
    EXPECT_EQ(prose->height(), prose->heightForWidth(300));
    EXPECT_LT(prose->height(), 40);
    EXPECT_EQ(prose->textView()->geometry(), prose->rect());
}

TEST(TeamProseSizeTest, MeasuringLeavesTheShownLayoutAlone) {
    TeamSelectableProse prose(TeamMarkdown::blocks("some words that wrap when the view is narrow enough"));
    prose.resize(500, prose.heightForWidth(500));
    prose.show();
    QCoreApplication::processEvents();
    const qreal shown = prose.textView()->document()->textWidth();
    prose.sizeFor(120);
    EXPECT_EQ(prose.textView()->document()->textWidth(), shown);
}

// A layout may ask for the height at a width the prose never gets (a window's first pass, a minimum
// size) while it is shown at its own, or while it is hidden: what is drawn is laid out at its own width,
// not cut off at the end of a layout for another.
TEST(TeamProseSizeTest, AMeasureAtAnotherWidthIsNotWhatIsDrawn) {
    struct Case {
        const char *name;
        bool keepsMeasuredLayout;
        bool hiddenWhileMeasured;
        int measuredWidth;
    };
    const Case cases[] = {
        {"shown, measured narrower", false, false, 140},
        {"shown, kept as measured narrower", true, false, 140},
        {"shown, kept as measured wider", true, false, 700},
        {"hidden, measured narrower", false, true, 140},
        {"hidden, kept as measured narrower", true, true, 140},
    };
    const QString text =
        QStringLiteral("A paragraph long enough to wrap several times at a narrow width, "
                       "and to keep going for a line or two more at a wide one, with a good many words after "
                       "that so the wide layout also takes fewer lines than the one at its own "
                       "width does.\n\n"
                       "- one item\n- and another item\n\nThe last words.");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        auto *prose = new TeamSelectableProse(TeamMarkdown::blocks(text), {}, &host);
        prose->setKeepsMeasuredLayout(c.keepsMeasuredLayout);
        host.resize(400, 400);
        prose->setGeometry(0, 0, 400, prose->heightForWidth(400));
        host.show();
        QCoreApplication::processEvents();
        if (c.hiddenWhileMeasured)
            host.hide();
        EXPECT_NE(prose->heightForWidth(c.measuredWidth), prose->height());
        if (c.hiddenWhileMeasured)
            host.show();
        prose->setGeometry(0, 0, 400, prose->heightForWidth(400));
        static_cast<void>(host.grab());
        const QTextDocument *document = prose->textView()->document();
        EXPECT_EQ(document->textWidth(), prose->textView()->viewport()->width());
        EXPECT_EQ(int(std::ceil(document->size().height())), prose->height());
    }
}

// New text while hidden (a reply's next words, the colours of a dark appearance) is built at no width;
// shown again at the same size, it is drawn at the view's width, not a word a line.
TEST(TeamProseSizeTest, TextReplacedWhileHiddenIsDrawnAtTheViewsWidth) {
    QWidget host;
    auto *prose = new TeamSelectableProse(TeamMarkdown::blocks("The first words."), {}, &host);
    host.resize(400, 400);
    prose->setGeometry(0, 0, 400, prose->heightForWidth(400));
    host.show();
    QCoreApplication::processEvents();
    host.hide();
    prose->setBlocks(
        TeamMarkdown::blocks("The first words, and then a good many more of them, enough to wrap "
                             "onto a second line at four hundred pixels."));
    host.show();
    prose->setGeometry(0, 0, 400, prose->heightForWidth(400));
    static_cast<void>(host.grab());
    const QTextDocument *document = prose->textView()->document();
    EXPECT_EQ(document->textWidth(), 400);
    EXPECT_EQ(int(std::ceil(document->size().height())), prose->height());
}

TEST(TeamProseSizeTest, ATrailingTableAddsNoEmptyLine) {
    const std::unique_ptr<QTextDocument> document = documentOf("| a | b |\n|---|---|\n| 1 | 2 |");
    document->setTextWidth(300);
    QTextTable *table = firstTable(*document);
    ASSERT_TRUE(table);
    const qreal tableBottom = document->documentLayout()->frameBoundingRect(table).bottom();
    EXPECT_LE(document->size().height() - tableBottom, 2);
}

TEST(TeamSelectableProseTest, LinksGoToTheOpenerAndNeverNavigate) {
    QList<QUrl> opened;
    TeamSelectableProse prose(TeamMarkdown::blocks("go to [the site](https://example.com/x) now"),
                              [&](const QUrl &url) { opened.append(url); });
    prose.resize(400, prose.heightForWidth(400));
    prose.show();
    QCoreApplication::processEvents();
    TeamProseTextView *view = prose.textView();
    QTextCursor onLink = view->document()->find("the site");
    onLink.setPosition(onLink.selectionStart() + 2);
    const QPoint point = view->cursorRect(onLink).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl("https://example.com/x"));
    EXPECT_TRUE(view->source().isEmpty());
    EXPECT_TRUE(view->toPlainText().startsWith("go to"));
}

TEST(TeamSelectableProseTest, EqualBlocksKeepTheSelection) {
    const QList<TeamMarkdownBlock> blocks = TeamMarkdown::blocks("keep **this** selected");
    TeamSelectableProse prose(blocks);
    TeamProseTextView *view = prose.textView();
    EXPECT_TRUE(view->isReadOnly());
    view->selectAll();
    prose.setBlocks(QList<TeamMarkdownBlock>(blocks.begin(), blocks.end()));
    EXPECT_TRUE(view->textCursor().hasSelection());
    prose.setBlocks(TeamMarkdown::blocks("something else"));
    EXPECT_FALSE(view->textCursor().hasSelection());
    EXPECT_EQ(view->toPlainText(), QString("something else"));
}

TEST(TeamSelectableProseTest, FollowsAPaletteChange) {
    TeamSelectableProse prose(TeamMarkdown::blocks("> quoted"));
    QPalette dark = prose.palette();
    dark.setColor(QPalette::Text, QColor(240, 240, 240));
    prose.setPalette(dark);
    const QColor bar = formatOf(*prose.textView()->document(), "\u258E").foreground().color();
    EXPECT_EQ(bar.rgb(), QColor(240, 240, 240).rgb());
}

// Renders a reply of every kind offscreen; set KELM_SCREENSHOT_DIR to keep the picture.
TEST(TeamSelectableProseTest, RendersAReplyOffscreen) {
    const QString reply =
        "# Release plan\n\nThe build is **ready**; see [the notes](https://example.com) and "
        "`build.sh`, *then* ~~wait~~ ship.\n\n## Steps\n\n1. Tag the commit\n2. Upload\n"
        "   - the bundle\n   - its *signature*, which is long enough to wrap onto a second "
        "line\n\n> Ask before uploading.\n> - twice\n\n| Channel | Builds | State |\n"
        "|:--|:-:|--:|\n| beta | 12 | open |\n| stable | 3 | closed |\n\nDone.";
    TeamSelectableProse prose(TeamMarkdown::blocks(reply));
    prose.resize(480, prose.heightForWidth(480));
    prose.show();
    QCoreApplication::processEvents();
    QImage image(prose.size(), QImage::Format_ARGB32);
    image.fill(prose.palette().color(QPalette::Window));
    prose.render(&image);
    if (const QString folder = qEnvironmentVariable("KELM_SCREENSHOT_DIR"); !folder.isEmpty())
        image.save(QDir(folder).filePath("team_selectable_prose.png"));
    int inked = 0;
    const QRgb background = prose.palette().color(QPalette::Window).rgb();
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            inked += image.pixel(x, y) != background;
    EXPECT_GT(inked, 500);
    EXPECT_GT(prose.height(), 300);
}

} // namespace
