// The Markdown view: how blocks group into rows, and what a clicked link does.
#include "ui/markdown/team_markdown_view.h"

#include "markdown/team_markdown.h"
#include "team/conversation/team_mermaid_view.h"
#include "test_support.h"
#include "ui/markdown/team_code_copy_button.h"
#include "ui/markdown/team_selectable_prose.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

namespace kelm {
namespace {

using Kind = TeamMarkdownRow::Kind;

// Flattens a row list into one space-joined string, so a whole grouping is compared in a single
// EXPECT_EQ. A prose row keeps just its block count and a code row its language, so "Intro", a
// swift fence and "Outro" give "prose(1) code[swift] prose(1)". An empty list gives an empty
// string.
QString shape(const QList<TeamMarkdownRow> &rows) {
    QStringList parts;
    for (const TeamMarkdownRow &row : rows) {
        // There is no default case: a row kind not listed here adds nothing to the string, so a
        // new kind needs its own case to be visible to the comparison.
        switch (row.kind) {
        case Kind::Prose:
            parts.append(QStringLiteral("prose(%1)").arg(row.blocks.size()));
            break;
        case Kind::Code:
            parts.append(QStringLiteral("code[%1]").arg(row.language));
            break;
        case Kind::Mermaid:
            parts.append(QStringLiteral("mermaid"));
            break;
        case Kind::Divider:
            parts.append(QStringLiteral("divider"));
            break;
        }
    }
    return parts.join(' ');
}

// Heading, list items and table blocks stay together in one prose row, hence "prose(7)" for the
// third source. The "MerMaid" fence shows that the language is matched whatever its case, a fence
// without a language is labelled "Code", and two fences in a row stay two rows.
TEST(TeamMarkdownViewRows, GroupProseBetweenCodeBreaksAndDiagrams) {
    struct Case {
        const char *source;
        const char *rows;
    } cases[] = {
        {"Intro\n\n```swift\nlet a = 1\n```\n\nOutro", "prose(1) code[swift] prose(1)"},
        {"One\n\n---\n\nTwo", "prose(1) divider prose(1)"},
        {"# Title\n\n- a\n- b\n\n| x | y |\n|---|---|\n| 1 | 2 |", "prose(7)"},
        {"```MerMaid\nflowchart LR\n  A --> B\n```", "mermaid"},
        {"```\nplain\n```", "code[Code]"},
        {"```js\na\n```\n```py\nb\n```", "code[js] code[py]"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(shape(TeamMarkdownView::rows(TeamMarkdown::blocks(QString::fromUtf8(c.source)))),
                  QString::fromUtf8(c.rows));
    }
}

// What a long text shows while its rows are worked out is its end, rendered as the whole text renders it
// there: it never begins inside a code block, which would show as prose, or a table, which would show as
// text.
TEST(TeamMarkdownViewRows, ALongTextsPreviewIsItsEndFromABlocksStart) {
    // 22 characters times 120 plus two newlines make 2642, while the one-paragraph case below
    // expects a preview of 3000. A cut 3000 characters from the end therefore falls 358 characters
    // before the last filler, inside whatever block precedes it, and the preview has to move
    // forward to the filler's start.
    const QString filler = QString(QStringLiteral("Words of a paragraph. ")).repeated(120) + "\n\n";
    const QString code = QStringLiteral("```json\n") + QString(QStringLiteral("{\"a\": 1}\n")).repeated(400) +
                         QStringLiteral("```\n\n");
    const QString table = QStringLiteral("| File | Lines |\n|:--|--:|\n") +
                          QString(QStringLiteral("| src/main.cpp | 1 |\n")).repeated(200) +
                          QStringLiteral("\n");
    // A blank line usually separates blocks, but these 700 lie inside a fence. A preview that
    // began after the nearest blank line would start in the middle of the code.
    const QString blankInCode = QStringLiteral("```\n") + QString(QStringLiteral("line\n\n")).repeated(700) +
                                QStringLiteral("```\n\n");
    struct Case {
        const char *name;
        QString source;
        QString preview;
    };
    const Case cases[] = {
        {"a code block across its start", code + filler, filler},
        {"blank lines inside a code block", blankInCode + filler, filler},
        {"a table across its start", table + filler, filler},
        {"one paragraph", QString(QStringLiteral("word ")).repeated(2000),
         QString(QStringLiteral("word ")).repeated(600)},
        {"paragraphs", filler + filler + filler, filler},
    };
    // Hides the outer shape() within this test. The entries are kind, code and joined block text,
    // in that order; the loop below compares the first two by equality and the last one
    // separately.
    const auto shape = [](const TeamMarkdownRow &row) {
        QString text;
        for (const TeamMarkdownBlock &block : row.blocks)
            text += block.text + QLatin1Char('|');
        return QStringList{QString::number(int(row.kind)), row.code, text};
    };
    for (const Case &c : cases) {
        const QString preview = TeamMarkdownView::previewOf(c.source);
        EXPECT_EQ(preview.size(), c.preview.size()) << c.name;
        // Comparing inside EXPECT_TRUE keeps thousands of characters out of a failure message; the
        // size check above supplies the useful numbers.
        EXPECT_TRUE(preview == c.preview) << c.name;
        const QList<TeamMarkdownRow> shown = TeamMarkdownView::rows(TeamMarkdown::blocks(preview));
        const QList<TeamMarkdownRow> whole = TeamMarkdownView::rows(TeamMarkdown::blocks(c.source));
        ASSERT_FALSE(shown.isEmpty()) << c.name;
        // The end of the whole list is cut at whole.size() - shown.size(), which must not be
        // negative, and last() below needs a row to exist.
        ASSERT_LE(shown.size(), whole.size()) << c.name;
        const QList<TeamMarkdownRow> end = whole.mid(whole.size() - shown.size());
        for (qsizetype i = 0; i < shown.size(); ++i)
            EXPECT_EQ(shape(shown[i]).mid(0, 2), shape(end[i]).mid(0, 2)) << c.name << ": row " << i;
        // The last row is compared by suffix because the whole text's prose row can hold more than
        // the preview's: three paragraphs against one, or 10000 characters of one paragraph
        // against its last 3000.
        EXPECT_TRUE(shape(end.last())[2].endsWith(shape(shown.last())[2])) << c.name;
    }
}

// Row 0 is the "Look:" prose, so the fence is row 1. What is copied is the fence's body, without
// backticks, language or trailing newline.
TEST(TeamMarkdownViewRows, TheCodeBoxCopiesItsPlainCharacters) {
    TeamMarkdownView view("Look:\n\n```sh\necho hi\n```");
    ASSERT_EQ(view.shownRows().size(), 2);
    auto *copy = view.rowWidget(1)->findChild<TeamCodeCopyButton *>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->copyText(), "echo hi");
    EXPECT_EQ(copy->text(), "Copy");
}

TEST(TeamMarkdownViewRows, AGrowingReplyKeepsItsProseWidgetAndSelection) {
    TeamMarkdownView view("First words");
    auto *prose = qobject_cast<TeamSelectableProse *>(view.rowWidget(0));
    ASSERT_TRUE(prose);
    view.setSource("First words and more");
    // Both sources give a single prose row, so the widget's address must not change. The next
    // source adds a code row, which changes the list from one row to two.
    EXPECT_EQ(view.rowWidget(0), prose) << "same kinds of rows update in place";
    view.setSource("First words\n\n```\ncode\n```");
    EXPECT_EQ(view.shownRows().size(), 2);
}

TEST(TeamMarkdownViewRows, DiagramsDrawThroughTheHostOrShowTheirSource) {
    const QString source = "```mermaid\ngraph TD\n  A --> B\n```";
    // Default-constructed actions carry no drawDiagram, which is what selects the fallback to a
    // code box.
    TeamMarkdownView plain(source, TeamLinkActions{});
    auto *copy = plain.rowWidget(0)->findChild<TeamCodeCopyButton *>();
    ASSERT_TRUE(copy) << "without a renderer the diagram is a code box";
    EXPECT_EQ(copy->copyText(), "graph TD\n  A --> B");
    EXPECT_FALSE(plain.findChild<TeamMermaidView *>());

    QStringList redrawn;
    TeamLinkActions drawing;
    // The widget returned here becomes the row's widget itself, as the cast of rowWidget(0) below
    // shows. Giving it the parent passed in leaves its deletion to Qt's parent ownership.
    drawing.drawDiagram = [](const QString &code, QWidget *parent) -> QWidget * {
        auto *label = new QLabel(code, parent);
        label->setObjectName("diagram");
        return label;
    };
    // The static_cast holds because the drawDiagram above creates nothing but QLabels. The list is
    // captured by reference and declared before the view, so it outlives the callback's owner.
    drawing.redrawDiagram = [&redrawn](QWidget *diagram, const QString &code) {
        static_cast<QLabel *>(diagram)->setText(code);
        redrawn.append(code);
    };
    TeamMarkdownView drawn(source, drawing);
    auto *diagram = qobject_cast<QLabel *>(drawn.rowWidget(0));
    ASSERT_TRUE(diagram);
    EXPECT_EQ(diagram->objectName(), "diagram");
    drawn.setSource("```mermaid\ngraph TD\n  A --> C\n```");
    EXPECT_EQ(drawn.rowWidget(0), diagram) << "a changed diagram is redrawn in place";
    // One entry means the first drawing did not pass through redrawDiagram and the change called
    // it once.
    EXPECT_EQ(redrawn, QStringList{"graph TD\n  A --> C"});
    EXPECT_EQ(diagram->text(), "graph TD\n  A --> C");
}

// Stands in for the host: each handler notes what it was given, so a test can tell where a link
// went. The handlers capture this fixture, so a view built from actions() must not outlive it; the
// tests keep their views local. GoogleTest makes a new fixture for each test, so the lists start
// empty.
struct LinkFixture : ::testing::Test {
    QStringList sessions;
    QList<QUrl> opened;
    QList<QUrl> revealed;
    QList<QUrl> external;
    // Read when openFile runs, not when actions() is called, so a test can turn it off after its
    // view is built.
    bool openSucceeds = true;

    TeamLinkActions actions() {
        TeamLinkActions links;
        links.openSession = [this](const QString &link) { sessions.append(link); };
        links.openFile = [this](const QUrl &url) {
            opened.append(url);
            return openSucceeds;
        };
        links.revealFile = [this](const QUrl &url) { revealed.append(url); };
        links.openExternal = [this](const QUrl &url) { external.append(url); };
        return links;
    }
};

// A true result means the link was acted on. The scheme is matched whatever its case, yet the
// handler receives the original spelling. The two refused links return false and leave the
// external count at 2.
TEST_F(LinkFixture, EachKindOfLinkGoesToItsOwnHandler) {
    TeamMarkdownView view("text", actions());
    EXPECT_TRUE(view.activateLink("kelm://team/m1/c1"));
    EXPECT_TRUE(view.activateLink("KELM://team/m1/c1"));
    EXPECT_EQ(sessions, QStringList({"kelm://team/m1/c1", "KELM://team/m1/c1"})) << "handed on as written";
    EXPECT_TRUE(view.activateLink("https://example.com/a"));
    EXPECT_TRUE(view.activateLink("mailto:ada@example.com"));
    EXPECT_EQ(external.size(), 2);
    EXPECT_FALSE(view.activateLink("javascript:alert(1)")) << "the filter drops it";
    EXPECT_FALSE(view.activateLink("relative/path"));
    EXPECT_EQ(external.size(), 2);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(view.fileDialog());
    EXPECT_FALSE(view.errorAlert());
}

TEST_F(LinkFixture, AFileLinkAsksWhatToDoAndReportsAFileThatWent) {
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.md");
    QFile file(path);
    // Opening for writing creates the empty file. It has to exist, since a link to a missing file
    // leads to the alert instead of the dialog.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    TeamMarkdownView view("text", actions());
    const QUrl url = QUrl::fromLocalFile(path);

    EXPECT_TRUE(view.activateLink(url.toString()));
    ASSERT_TRUE(view.fileDialog());
    EXPECT_EQ(view.fileDialog()->text(), "notes.md");
    EXPECT_EQ(view.fileDialog()->informativeText(), path);
    QStringList buttons;
    // Qt marks a button's keyboard shortcut with '&' in its text, so the marks are removed before
    // the names are compared.
    for (QAbstractButton *button : view.fileDialog()->buttons())
        buttons.append(button->text().remove('&'));
    EXPECT_TRUE(buttons.contains("Open"));
    EXPECT_TRUE(buttons.contains("Show in File Manager"));

    // Takes the dialog's choice directly, without clicking a button: true shows the file in the
    // file manager, false opens it.
    view.performFileAction(url, true);
    EXPECT_EQ(revealed, QList<QUrl>{url});
    openSucceeds = false;
    view.performFileAction(url, false);
    ASSERT_TRUE(view.errorAlert());
    EXPECT_EQ(view.errorAlert()->text(), QString::fromUtf8("Couldn’t open file"));
    EXPECT_EQ(view.errorAlert()->informativeText(), "The system could not open notes.md.");

    QFile::remove(path);
    view.performFileAction(url, false);
    EXPECT_EQ(view.errorAlert()->informativeText(), "The file is no longer at " + path + ".");
    // The one entry comes from the refused opening above, which did reach openFile; the attempt
    // after the removal added none.
    EXPECT_EQ(opened.size(), 1) << "a missing file is never handed to the desktop";
}

TEST_F(LinkFixture, ALinkToAMissingFileShowsTheAlertAtOnce) {
    TeamMarkdownView view("text", actions());
    // The result is still true although nothing opens: showing the alert counts as handling the
    // link.
    EXPECT_TRUE(view.activateLink(QUrl::fromLocalFile("/nonexistent/kelm/file.txt").toString()));
    EXPECT_FALSE(view.fileDialog());
    ASSERT_TRUE(view.errorAlert());
    EXPECT_TRUE(view.errorAlert()->informativeText().startsWith("The file is no longer at "));
}

} // namespace
} // namespace kelm
