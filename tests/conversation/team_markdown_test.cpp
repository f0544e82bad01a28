// Markdown to blocks: intent chains, identities, spans, the link filter and the parse cache.
#include "markdown/team_markdown.h"
#include "markdown/team_markdown_cache.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <optional>

using namespace kelm;
using Kind = TeamMarkdownIntent::Kind;

namespace {

// Turns one element of a chain into a short name with the value that sets it apart, so whole
// chains can be compared as text. The switch has no default, which lets a compiler warn when a new
// kind is added; the "?" at the end is reached just by a value none of the cases name.
QString intentName(const TeamMarkdownIntent &intent) {
    switch (intent.kind) {
    case Kind::Paragraph:
        return "paragraph";
    case Kind::Header:
        return QString("header(%1)").arg(intent.level);
    case Kind::OrderedList:
        return "orderedList";
    case Kind::UnorderedList:
        return "unorderedList";
    case Kind::ListItem:
        return QString("listItem(%1)").arg(intent.ordinal);
    case Kind::BlockQuote:
        return "blockQuote";
    case Kind::CodeBlock:
        // "none" means the hint is absent. A hint that is present but empty would print as
        // "codeBlock()", so the two cannot be confused.
        return QString("codeBlock(%1)").arg(intent.languageHint ? *intent.languageHint : "none");
    case Kind::ThematicBreak:
        return "thematicBreak";
    case Kind::Table: {
        // One letter per column in order, so left, centre and right give "LCR". Whatever is
        // neither left nor centre counts as right.
        QString alignments;
        for (const TeamMarkdownColumn &column : intent.columns)
            alignments += column.alignment == TeamMarkdownColumn::Alignment::Left     ? 'L'
                          : column.alignment == TeamMarkdownColumn::Alignment::Center ? 'C'
                                                                                      : 'R';
        return QString("table(%1)").arg(alignments);
    }
    case Kind::TableHeaderRow:
        return "tableHeaderRow";
    case Kind::TableRow:
        return QString("tableRow(%1)").arg(intent.row);
    case Kind::TableCell:
        return QString("tableCell(%1)").arg(intent.column);
    }
    return "?";
}

// "paragraph < listItem(1) < unorderedList: text", line breaks shown as "⏎".
QString describe(const TeamMarkdownBlock &block) {
    // The chain is kept in the order the block stores it, innermost element first, so the joined
    // text reads outwards from the paragraph or cell to the outermost list or quote.
    QStringList chain;
    for (const TeamMarkdownIntent &intent : block.intents)
        chain.append(intentName(intent));
    // The replacement works on a copy, so the block stays as it was. A marker in place of the line
    // break keeps each block on one line of a failure report.
    QString text = block.text;
    text.replace('\n', QStringLiteral("⏎"));
    return chain.join(" < ") + ": " + text;
}

QStringList describe(const QList<TeamMarkdownBlock> &blocks) {
    QStringList lines;
    for (const TeamMarkdownBlock &block : blocks)
        lines.append(describe(block));
    return lines;
}

// "flags@start+length" and "->link" when linked.
QStringList describeSpans(const TeamMarkdownBlock &block) {
    // The flags are printed as their number, and combined styles add up: 2 for bold and 4 for code
    // give 6 for code inside bold. Start and length count characters of the block's text, after
    // the Markdown marks are gone.
    QStringList spans;
    for (const TeamMarkdownSpan &span : block.spans)
        spans.append(QString("%1@%2+%3").arg(span.flags).arg(span.start).arg(span.length) +
                     (span.link.isEmpty() ? QString() : "->" + span.link.toString()));
    return spans;
}

// One row of the table below. The name becomes part of the test's name, so it has to be unique and
// made of letters and digits.
struct BlocksCase {
    const char *name;
    QString source;
    QStringList blocks;
};

// In the nested list, "b" has five elements: its paragraph, its own item and list, then the item
// and list of "a" around them. In the ordered list the source numbers 3, 4 and 7 come out as 3, 4
// and 5, because the first number sets the start and the others are counted on from it.
class TeamMarkdownBlocksTest : public ::testing::TestWithParam<BlocksCase> {};

// A paragraph comes out even for a tight list item, where HTML would have none, so text inside a
// list starts its chain the same way whether or not blank lines separate the items.
TEST_P(TeamMarkdownBlocksTest, BuildsEachBlocksChainInnermostFirst) {
    EXPECT_EQ(describe(TeamMarkdown::blocks(GetParam().source)), GetParam().blocks);
}

// Cells count from 0 and body rows from 1, with the header as a row kind of its own. An empty cell
// yields no block, so in the row holding just "2" the column number 1 is what tells its place. A
// code block loses one final newline and no more: a line followed by a blank line keeps one break.
// Headings, rules and code are elements themselves and are not wrapped in a paragraph.
INSTANTIATE_TEST_SUITE_P(
    Cases, TeamMarkdownBlocksTest,
    ::testing::Values(
        BlocksCase{"SpansStayInOneParagraph",
                   "Plain **bold** and `code` here.",
                   {"paragraph: Plain bold and code here."}},
        BlocksCase{"TwoParagraphs", "one\n\ntwo", {"paragraph: one", "paragraph: two"}},
        BlocksCase{"SoftBreakIsASpace", "one\ntwo", {"paragraph: one two"}},
        BlocksCase{"HardBreakIsALineBreak", "one  \ntwo\\\nthree", {"paragraph: one⏎two⏎three"}},
        BlocksCase{"Headings", "# Top\n### Third", {"header(1): Top", "header(3): Third"}},
        BlocksCase{"NestedList",
                   "- a\n  - b\n- c",
                   {"paragraph < listItem(1) < unorderedList: a",
                    "paragraph < listItem(1) < unorderedList < listItem(1) < unorderedList: b",
                    "paragraph < listItem(2) < unorderedList: c"}},
        BlocksCase{"OrdinalsFollowTheListsStart",
                   "3. x\n4. y\n7. z",
                   {"paragraph < listItem(3) < orderedList: x", "paragraph < listItem(4) < orderedList: y",
                    "paragraph < listItem(5) < orderedList: z"}},
        BlocksCase{"OrderedInsideUnordered",
                   "- a\n  1. b\n  2. c",
                   {"paragraph < listItem(1) < unorderedList: a",
                    "paragraph < listItem(1) < orderedList < listItem(1) < unorderedList: b",
                    "paragraph < listItem(2) < orderedList < listItem(1) < unorderedList: c"}},
        BlocksCase{"TwoParagraphItem",
                   "1. a\n\n   b\n2. c",
                   {"paragraph < listItem(1) < orderedList: a", "paragraph < listItem(1) < orderedList: b",
                    "paragraph < listItem(2) < orderedList: c"}},
        BlocksCase{"TightItemAroundACodeBlock",
                   "- x\n  ```\n  k\n  ```\n  y",
                   {"paragraph < listItem(1) < unorderedList: x",
                    "codeBlock(none) < listItem(1) < unorderedList: k",
                    "paragraph < listItem(1) < unorderedList: y"}},
        BlocksCase{"QuotedList",
                   "> - q\n> - r",
                   {"paragraph < listItem(1) < unorderedList < blockQuote: q",
                    "paragraph < listItem(2) < unorderedList < blockQuote: r"}},
        BlocksCase{"OrderedListInAQuote",
                   "> 1. a\n> 2. b",
                   {"paragraph < listItem(1) < orderedList < blockQuote: a",
                    "paragraph < listItem(2) < orderedList < blockQuote: b"}},
        BlocksCase{"QuoteParagraphs",
                   "> one\n>\n> two",
                   {"paragraph < blockQuote: one", "paragraph < blockQuote: two"}},
        BlocksCase{
            "TableWithAlignments",
            "| a | b | c |\n|:--|:-:|--:|\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |",
            {"tableCell(0) < tableHeaderRow < table(LCR): a", "tableCell(1) < tableHeaderRow < table(LCR): b",
             "tableCell(2) < tableHeaderRow < table(LCR): c", "tableCell(0) < tableRow(1) < table(LCR): 1",
             "tableCell(1) < tableRow(1) < table(LCR): 2", "tableCell(2) < tableRow(1) < table(LCR): 3",
             "tableCell(0) < tableRow(2) < table(LCR): 4", "tableCell(1) < tableRow(2) < table(LCR): 5",
             "tableCell(2) < tableRow(2) < table(LCR): 6"}},
        BlocksCase{"EmptyCellsHaveNoBlock",
                   "| a | b |\n|---|---|\n|  | 2 |",
                   {"tableCell(0) < tableHeaderRow < table(LL): a",
                    "tableCell(1) < tableHeaderRow < table(LL): b",
                    "tableCell(1) < tableRow(1) < table(LL): 2"}},
        BlocksCase{
            "CodeBlockDropsItsFinalNewline", "```json\n{\"a\": 1}\n\n```", {"codeBlock(json): {\"a\": 1}⏎"}},
        BlocksCase{"CodeFenceWithoutInfo", "```\nx\ny\n```", {"codeBlock(none): x⏎y"}},
        BlocksCase{"CodeFenceInfoKeepsItsFirstWord", "```swift title=x\nlet\n```", {"codeBlock(swift): let"}},
        BlocksCase{"IndentedCode", "    a\n    b\n", {"codeBlock(none): a⏎b"}},
        BlocksCase{"EmptyCodeBlockStillShows", "```\n```", {"codeBlock(none): "}},
        BlocksCase{"ThematicBreak", "a\n\n---\n\nb", {"paragraph: a", "thematicBreak: ", "paragraph: b"}},
        BlocksCase{
            "Entities", "&amp; &lt;b&gt; &copy; &#65;&#x42; &bogus;", {"paragraph: & <b> © AB &bogus;"}},
        BlocksCase{
            "ImagesShowTheirAlternativeText", "see ![a chart](x.png) here", {"paragraph: see a chart here"}},
        BlocksCase{"Empty", "", {}}),
    [](const ::testing::TestParamInfo<BlocksCase> &info) { return std::string(info.param.name); });

struct SpansCase {
    const char *name;
    QString source;
    QStringList spans; // of the first block
};

class TeamMarkdownSpansTest : public ::testing::TestWithParam<SpansCase> {};

TEST_P(TeamMarkdownSpansTest, MarksInlineStylesAndLinks) {
    // The spans case looks at the first block alone, so there has to be one; the assertion guards
    // first().
    const QList<TeamMarkdownBlock> blocks = TeamMarkdown::blocks(GetParam().source);
    ASSERT_FALSE(blocks.isEmpty());
    // For "*a **b** c*" the text is "a b c": "a " has flag 1 at 0, "b" has 1 + 2 = 3 at 2, and "
    // c" has 1 again at 3. A nested style thus splits the outer one into pieces that do not
    // overlap. Text with neither style nor link gets no span.
    EXPECT_EQ(describeSpans(blocks.first()), GetParam().spans);
}

// A link that is dropped leaves its words without any span, hence the empty list for three refused
// links. A link with no style has flags 0 but still a span, which carries the address. HTML tags
// stay in the text as written, marked 256: "<b>" takes 2 to 4 and "</b>" 6 to 9, with the "x"
// between them unmarked.
INSTANTIATE_TEST_SUITE_P(
    Cases, TeamMarkdownSpansTest,
    ::testing::Values(
        SpansCase{"BoldAndCode", "Plain **bold** and `code` here.", {"2@6+4", "4@15+4"}},
        SpansCase{"NestedEmphasis", "*a **b** c*", {"1@0+2", "3@2+1", "1@3+2"}},
        SpansCase{"Strikethrough", "~~gone~~ kept", {"32@0+4"}},
        SpansCase{"CodeInsideStrong", "**a `b`**", {"2@0+2", "6@2+1"}},
        SpansCase{"WebLink", "[site](https://example.com/a) x", {"0@0+4->https://example.com/a"}},
        SpansCase{"AutoLink", "<https://example.com>", {"0@0+19->https://example.com"}},
        SpansCase{"MailAutoLink", "<a@b.co>", {"0@0+6->mailto:a@b.co"}},
        SpansCase{"BoldLink", "[**b**](kelm://team/m/c)", {"2@0+1->kelm://team/m/c"}},
        SpansCase{"DroppedLinksLeavePlainText", "[a](ftp://x) [b](docs/readme.md) [c](data:x)", {}},
        SpansCase{
            "PathLinkBecomesAFile", "[n](/nowhere/notes.txt:12:3)", {"0@0+1->file:///nowhere/notes.txt"}},
        SpansCase{"InlineHtmlIsCarried", "a <b>x</b>", {"256@2+3", "256@6+4"}}),
    [](const ::testing::TestParamInfo<SpansCase> &info) { return std::string(info.param.name); });

// The source gives five blocks: "a", "b", then "c" and "d" in one nested item, and "e". The blank
// line and the deeper indent make "d" a second paragraph of the item "1.".
TEST(TeamMarkdownAccessorsTest, ListsGiveDepthMarkerAndItemIdentity) {
    const QList<TeamMarkdownBlock> blocks = TeamMarkdown::blocks("- a\n- b\n  1. c\n\n     d\n  2. e");
    ASSERT_EQ(blocks.size(), 5);
    EXPECT_EQ(blocks[0].listMarker(), QString("•"));
    EXPECT_EQ(blocks[0].listDepth(), 1);
    // Two items of the same list differ in identity, although depth and marker are equal.
    EXPECT_NE(blocks[0].listItemID(), blocks[1].listItemID());
    // Marker and depth come from different ends of the chain: the marker belongs to the innermost
    // item, here numbered, while the depth counts both lists around it.
    EXPECT_EQ(blocks[2].listMarker(), QString("1."));
    EXPECT_EQ(blocks[2].listDepth(), 2);
    // A second paragraph of one item shares its identity and marker.
    EXPECT_EQ(blocks[3].listItemID(), blocks[2].listItemID());
    EXPECT_EQ(blocks[3].listMarker(), QString("1."));
    EXPECT_EQ(blocks[4].listMarker(), QString("2."));
    // Outside a list the marker is absent, while the depth is plainly 0.
    EXPECT_EQ(TeamMarkdown::blocks("plain").first().listMarker(), std::nullopt);
    EXPECT_EQ(TeamMarkdown::blocks("plain").first().listDepth(), 0);
}

TEST(TeamMarkdownAccessorsTest, TableCellsShareTheirTableAndRow) {
    const QList<TeamMarkdownBlock> blocks =
        TeamMarkdown::blocks("| a | b | c |\n|:--|:-:|--:|\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |");
    // Three header cells and two rows of three make nine blocks in reading order, which the index
    // arithmetic below relies on.
    ASSERT_EQ(blocks.size(), 9);
    QSet<qint64> rows;
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(blocks[i].tableID(), blocks[0].tableID());
        // The identity is optional, so it is asserted before it is dereferenced.
        ASSERT_TRUE(blocks[i].rowID());
        rows.insert(*blocks[i].rowID());
        // With three columns, i % 3 is the column and i - i % 3 the first cell of the same row:
        // block 5 is column 2 and is compared with block 3.
        EXPECT_EQ(blocks[i].columnIndex(), i % 3);
        EXPECT_EQ(blocks[i].isTableHeader(), i < 3);
        EXPECT_EQ(blocks[i].tableColumns().size(), 3);
        EXPECT_EQ(blocks[i].rowID(), blocks[i - i % 3].rowID());
    }
    // Three identities for three rows means the header has one of its own and does not share the
    // first body row's.
    EXPECT_EQ(rows.size(), 3);
    EXPECT_EQ(blocks[0].tableColumns()[2].alignment, TeamMarkdownColumn::Alignment::Right);
    EXPECT_FALSE(TeamMarkdown::blocks("plain").first().tableID());
}

TEST(TeamMarkdownAccessorsTest, CodeLanguageIsEmptyForAPlainFenceAndAbsentOutsideCode) {
    EXPECT_EQ(TeamMarkdown::blocks("```json\n{}\n```").first().codeLanguage(), QString("json"));
    // The intent's hint is absent for such a fence, as "codeBlock(none)" above shows, but the
    // accessor still returns a value. A caller can therefore tell code without a language from
    // text that is no code at all.
    EXPECT_EQ(TeamMarkdown::blocks("```\nx\n```").first().codeLanguage(), QString(""));
    EXPECT_EQ(TeamMarkdown::blocks("para").first().codeLanguage(), std::nullopt);
    EXPECT_EQ(TeamMarkdown::blocks("## Title").first().heading(), 2);
    EXPECT_TRUE(TeamMarkdown::blocks("> q").first().isQuote());
}

// The source mixes a paragraph, two list items, a quote and two table cells, so the identities
// come from different kinds of element and still must not collide.
TEST(TeamMarkdownAccessorsTest, IdentitiesAreUniqueWithinOneParse) {
    const QList<TeamMarkdownBlock> blocks =
        TeamMarkdown::blocks("a\n\n- b\n- c\n\n> d\n\n| x |\n|---|\n| y |");
    QSet<qint64> ids;
    for (const TeamMarkdownBlock &block : blocks) {
        ASSERT_FALSE(block.intents.isEmpty());
        EXPECT_EQ(block.id, block.intents.first().identity);
        ids.insert(block.id);
    }
    // A set drops duplicates, so equal sizes mean that no two blocks share an identity.
    EXPECT_EQ(ids.size(), blocks.size());
}

// The link filter. "%T" stands for a temporary folder; a case may first create a file there.
struct DestinationCase {
    const char *name;
    QString url;
    // No value means that the link must be dropped.
    std::optional<QString> expected;
    // The default lets rows that need no file leave it out.
    QString existingFile = {};
};

class TeamMarkdownDestinationTest : public ::testing::TestWithParam<DestinationCase> {};

TEST_P(TeamMarkdownDestinationTest, KeepsRewritesOrDrops) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Takes the text by value because replace() changes it in place; the parameters of the case
    // stay untouched.
    const auto expand = [&](QString text) { return text.replace("%T", folder.path()); };
    // Opening for writing is enough to create the file, and its existence is all that counts here.
    // It is closed at the end of this block, before the filter looks for it.
    if (!GetParam().existingFile.isEmpty()) {
        QFile file(expand(GetParam().existingFile));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const std::optional<QUrl> kept = TeamMarkdown::destination(QUrl(expand(GetParam().url)));
    // The failure text dereferences the result safely: it is evaluated just when the expectation
    // failed, which means there is a value.
    if (!GetParam().expected) {
        EXPECT_FALSE(kept) << kept->toString().toStdString();
        return;
    }
    ASSERT_TRUE(kept);
    // toString() shows an escaped space as a plain one, so "/tmp/a%20b.txt" is expected with the
    // space written out.
    EXPECT_EQ(kept->toString(), expand(*GetParam().expected));
}

// At most two trailing numbers are taken as line and column: "/a/b:1:2:3" keeps ":1". A colon with
// nothing after it is no suffix, so "/a/b:12:" stays whole. An existing file wins over the suffix
// rule: the same path keeps ":12:3" when a file of that name is there and loses it otherwise. A
// host is accepted for files just when it is localhost, and is then removed.
INSTANTIATE_TEST_SUITE_P(
    Cases, TeamMarkdownDestinationTest,
    ::testing::Values(
        DestinationCase{"Http", "http://example.com/a?b=c", "http://example.com/a?b=c"},
        DestinationCase{"Https", "https://example.com", "https://example.com"},
        DestinationCase{"Mailto", "mailto:a@b.co", "mailto:a@b.co"},
        DestinationCase{"Kelm", "kelm://team/m1/c1", "kelm://team/m1/c1"},
        DestinationCase{"KelmInCapitals", "KELM://team/m1/c1", "kelm://team/m1/c1"},
        DestinationCase{"Codex", "codex://login", "codex://login"},
        DestinationCase{"Ftp", "ftp://example.com/f", std::nullopt},
        DestinationCase{"Data", "data:text/plain,hi", std::nullopt},
        DestinationCase{"Javascript", "javascript:alert(1)", std::nullopt},
        DestinationCase{"Relative", "docs/readme.md", std::nullopt},
        DestinationCase{"Fragment", "#top", std::nullopt},
        DestinationCase{"LocalhostFile", "file://localhost/tmp/x.txt", "file:///tmp/x.txt"},
        DestinationCase{"FileOnAHost", "file://server/tmp/x.txt", std::nullopt},
        DestinationCase{"PathOnAHost", "//server/tmp/x.txt", std::nullopt},
        DestinationCase{"PathWithLineAndColumn", "/Users/a/notes.txt:12:3", "file:///Users/a/notes.txt"},
        DestinationCase{"PathWithLine", "/Users/a/notes.txt:12", "file:///Users/a/notes.txt"},
        DestinationCase{"FileUrlWithLine", "file:///Users/a/notes.txt:7", "file:///Users/a/notes.txt"},
        DestinationCase{"OnlyTheLastTwoNumbersGo", "/a/b:1:2:3", "file:///a/b:1"},
        DestinationCase{"ANameBeforeTheLineStays", "/a/b:x:5", "file:///a/b:x"},
        DestinationCase{"NoNumberAfterTheColon", "/a/b:12:", "file:///a/b:12:"},
        DestinationCase{"DigitsOfTheNameStay", "/a/12:3", "file:///a/12"},
        DestinationCase{"AFileNamedWithTheSuffixStaysWhole", "%T/notes.txt:12:3", "file://%T/notes.txt:12:3",
                        "%T/notes.txt:12:3"},
        DestinationCase{"WithoutThatFileTheSuffixGoes", "%T/notes.txt:12:3", "file://%T/notes.txt"},
        DestinationCase{"PathWithSpaces", "/tmp/a%20b.txt", "file:///tmp/a b.txt"}),
    [](const ::testing::TestParamInfo<DestinationCase> &info) { return std::string(info.param.name); });

TEST(TeamMarkdownCacheTest, RepeatedSourcesComeFromTheCacheAtTheirUtf8Cost) {
    // The cache is shared by the whole process, so each test that counts its entries empties it
    // first.
    TeamMarkdownCache &cache = TeamMarkdown::cache();
    cache.clear();
    const QString source = QString("héllo **wörld** %1").arg(QRandomGenerator::global()->generate());
    const QList<TeamMarkdownBlock> first = TeamMarkdown::blocks(source);
    EXPECT_EQ(cache.count(), 1);
    // "é" and "ö" are one character but two bytes each in UTF-8, so the cost is two more than
    // size(). The next line makes sure that the difference is really there.
    EXPECT_EQ(cache.totalCost(), source.toUtf8().size());
    EXPECT_NE(cache.totalCost(), source.size());
    // An equal result with an unchanged count shows that the second call added no entry.
    EXPECT_EQ(TeamMarkdown::blocks(source), first);
    EXPECT_EQ(cache.count(), 1);

    // A text without blocks is cached as well, at no cost: the count rises to 2 and the total
    // stays.
    EXPECT_TRUE(TeamMarkdown::blocks("").isEmpty());
    EXPECT_EQ(cache.count(), 2);
    EXPECT_EQ(cache.totalCost(), source.toUtf8().size());
}

TEST(TeamMarkdownCacheTest, EvictsTheLeastRecentlyUsedBeyondEitherBound) {
    const QList<TeamMarkdownBlock> none;
    // Three entries at most, with a cost bound far out of reach, so the count alone decides what
    // leaves.
    TeamMarkdownCache byCount(3, 1000);
    byCount.insert("a", none, 1);
    byCount.insert("b", none, 1);
    byCount.insert("c", none, 1);
    // Looking an entry up renews it. That leaves "b" as the oldest, so "b" and not "a" makes room
    // for "d".
    EXPECT_TRUE(byCount.find("a")); // now the most recent
    byCount.insert("d", none, 1);
    EXPECT_EQ(byCount.count(), 3);
    EXPECT_TRUE(byCount.find("a"));
    EXPECT_FALSE(byCount.find("b"));

    // Now the cost decides: 4 + 4 fits into 10, the third entry would make 12, so "a" leaves and 8
    // remain.
    TeamMarkdownCache byCost(100, 10);
    byCost.insert("a", none, 4);
    byCost.insert("b", none, 4);
    byCost.insert("c", none, 4);
    EXPECT_EQ(byCost.totalCost(), 8);
    EXPECT_FALSE(byCost.find("a"));
    // The old cost of 4 is taken off before the new 2 is added: 8 - 4 + 2 = 6.
    byCost.insert("b", none, 2); // replacing an entry replaces its cost
    EXPECT_EQ(byCost.totalCost(), 6);
    // At 11 against a bound of 10 it could not fit even into an empty cache, so evicting others
    // for it would just lose them; "b" and "c" stay.
    byCost.insert("huge", none, 11); // dearer than the whole cache: not kept, nothing evicted
    EXPECT_FALSE(byCost.find("huge"));
    EXPECT_EQ(byCost.count(), 2);
}

TEST(TeamMarkdownCacheTest, HugeAndManyInputsStayWithinTheBounds) {
    TeamMarkdownCache &cache = TeamMarkdown::cache();
    cache.clear();
    for (int i = 0; i < 250; ++i)
        TeamMarkdown::blocks(QString("entry %1").arg(i));
    // Short texts cost little, so it is the bound of 200 entries that holds here and the 50 oldest
    // that are gone.
    EXPECT_EQ(cache.count(), 200);

    // A line has 32 characters, so a chunk is 102,400 bytes and sixty of them come to about 6.1
    // MB. The cost bound of 4 MB leaves room for 39. The lower limit below shows that texts of
    // this size are really kept and the cache is not merely empty.
    const QString chunk = QString("- item with `code` and **bold**\n").repeated(3200); // about 100 kB
    for (int i = 0; i < 60; ++i)
        TeamMarkdown::blocks(QString("# %1\n").arg(i) + chunk);
    EXPECT_LE(cache.totalCost(), 4'000'000);
    EXPECT_GT(cache.totalCost(), 3'000'000);

    const QString huge = QString("word ").repeated(1'000'000); // 5 MB
    const QList<TeamMarkdownBlock> blocks = TeamMarkdown::blocks(huge);
    // One paragraph, whose trailing space is trimmed, hence one character less than the source.
    // The text is parsed in full even though its result is too large to keep.
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks.first().text.size(), huge.size() - 1);
    EXPECT_FALSE(cache.find(huge));
    EXPECT_LE(cache.totalCost(), 4'000'000);
    cache.clear();
}

// A long reply streamed in is parsed at every delta, off the main thread; kept, the parses of its last
// deltas held tens of megabytes each long after its conversation closed.
TEST(TeamMarkdownCacheTest, ALongTextsParseIsNotKept) {
    TeamMarkdownCache &cache = TeamMarkdown::cache();
    cache.clear();
    // A section is 57 characters. Dividing the limit by that rounds down and one more section is
    // added, so the reply ends just above the limit: with a limit of 1000 it would be 18 sections,
    // or 1026 characters.
    const QString section = QString("## Step\n\n- a `b` and **c**\n\n| x | y |\n|--|--|\n| 1 | 2 |\n\n");
    // Plain ASCII: as many bytes of UTF-8 as characters.
    const QString reply =
        section.repeated(int(TeamMarkdownCache::DefaultEntryCostLimit / section.size()) + 1);
    EXPECT_GT(TeamMarkdown::blocks(reply).size(), 1000);
    EXPECT_FALSE(cache.find(reply)) << "the parse of a text of " << reply.size() << " characters was kept";
    // Zero after the clear above means that the parse was not stored under any key.
    EXPECT_EQ(cache.totalCost(), 0);
    // The cut may fall in the middle of a section, which does no harm since any text can be
    // parsed. This is the counter-check: without it, a cache that keeps nothing would pass.
    const QString start = reply.left(2000);
    TeamMarkdown::blocks(start);
    EXPECT_TRUE(cache.find(start)) << "a short text's parse is no longer kept";
    cache.clear();
}

TEST(TeamMarkdownCacheTest, ParsesFromManyThreadsAtOnce) {
    TeamMarkdown::cache().clear();
    // The remainders by 40 and 25 repeat together after 200, so the 300 texts are 200 different
    // ones and the last hundred repeat the first. Threads thus meet both new texts and texts that
    // may already be cached.
    QList<QString> sources;
    for (int i = 0; i < 300; ++i)
        sources.append(QString("## %1\n\n- a `b`\n- [c](https://x.io/%2)\n").arg(i % 40).arg(i % 25));
    const QList<QStringList> parallel = QtConcurrent::blockingMapped(
        sources, [](const QString &source) { return describe(TeamMarkdown::blocks(source)); });
    // blockingMapped() keeps the order of its input, so result i belongs to source i and can be
    // compared with a parse made on this thread.
    for (qsizetype i = 0; i < sources.size(); ++i)
        EXPECT_EQ(parallel[i], describe(TeamMarkdown::blocks(sources[i])));
    TeamMarkdown::cache().clear();
}

// Whatever the text, the blocks hold together: spans inside their text and in order, every block under
// at least one element, and every chain's innermost element the block's identity.
void expectSound(const QString &source) {
    // A fatal assertion leaves this helper but not the test calling it, so one bad text does not
    // keep the others from being tried. Such assertions need a function that returns void.
    const QList<TeamMarkdownBlock> blocks = TeamMarkdown::blocks(source);
    for (const TeamMarkdownBlock &block : blocks) {
        ASSERT_FALSE(block.intents.isEmpty()) << source.left(200).toStdString();
        ASSERT_EQ(block.id, block.intents.first().identity);
        // Holds where the previous span ended. A start at or after it rules out overlaps and
        // disorder but allows gaps, which are plain text: 0+2 followed by 2+1 passes, 0+2 followed
        // by 1+1 does not.
        int end = 0;
        for (const TeamMarkdownSpan &span : block.spans) {
            ASSERT_GE(span.start, end);
            ASSERT_GT(span.length, 0);
            end = span.start + span.length;
            // A span may end exactly at the end of the text, hence less or equal.
            ASSERT_LE(end, block.text.size());
        }
    }
}

TEST(TeamMarkdownBadInputTest, MalformedMarkdownNeverBreaksTheBlocks) {
    // Unclosed marks, tables with uneven rows, nesting thousands deep, lone surrogates and
    // references to impossible characters. The text with zero characters is given its length of 5,
    // since it would otherwise end at the first of them. No output is expected in particular; the
    // texts just have to come through expectSound().
    const QList<QString> nasty{
        "```",
        "```json\nunclosed",
        "[",
        "[a](",
        "**",
        "*a **b* c**",
        "|||\n|-|",
        "| a |\n|---|---|---|\n| 1 | 2 | 3 | 4 |",
        QString(">").repeated(5000) + " deep",
        QString("- ").repeated(3000) + "deep",
        QString("[").repeated(5000) + QString("]").repeated(5000),
        QString("*").repeated(10000),
        QString("`").repeated(10000),
        QString("<").repeated(3000) + "a",
        QString::fromUtf8("a\0b\0c", 5),
        QString(QChar(0xD800)) + "lone surrogate" + QChar(0xDC00),
        "&#99999999; &#0; &#xD800; &;",
        "\r\n\r\n# crlf\r\n\r\n- a\r\n- b\r\n",
        "[x](<http://a b>)",
        "1. a\n1) b\n- c\n+ d",
        "<div>\n*raw*\n</div>",
    };
    for (const QString &source : nasty)
        expectSound(source);

    // Random text from Markdown's own characters.
    const QString alphabet = "ab #*_`~[]()<>|-:!\\\n\n>123.&;/";
    // A fixed seed gives the same 1500 texts on every run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (int round = 0; round < 1500; ++round) {
        QString source;
        // The upper bound is exclusive, so a text has 1 to 199 characters. The alphabet lists the
        // line break twice to make it twice as likely, which gives more block structure.
        const int length = random.bounded(1, 200);
        for (int i = 0; i < length; ++i)
            source += alphabet[random.bounded(int(alphabet.size()))];
        expectSound(source);
    }
    // Leaves the shared cache empty for whatever test runs next.
    TeamMarkdown::cache().clear();
}

} // namespace
