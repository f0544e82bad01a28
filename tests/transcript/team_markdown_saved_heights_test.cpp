// The heights of long texts kept across runs: the file read back by the next run, its limits, a file or an
// entry that does not read as one, and a long text made again after a restart taking its rows and whole
// height at once.
#include "ui/markdown/team_markdown_saved_heights.h"

#include "test_support.h"
#include "ui/markdown/team_markdown_view.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace kelm {
namespace {

using test::spinUntil;
using Measure = TeamMarkdownSavedHeights::Measure;
using AtWidth = TeamMarkdownSavedHeights::AtWidth;

constexpr std::chrono::minutes layoutDone{2};

const Measure keptWith{"Sans Serif,9", 54, 3, false, 4000};

// Attached to a file for the test's length; what the next run finds is read again with attach().
struct HeightsFile {
    QString path;
    explicit HeightsFile(QString file)
        : path(std::move(file)) {
        TeamMarkdownSavedHeights::attach(path);
    }
    ~HeightsFile() { TeamMarkdownSavedHeights::detach(path); }
    // As the next run: memory forgotten, the file read again.
    [[nodiscard]] bool restart() const {
        if (!spinUntil(TeamMarkdownSavedHeights::idle))
            return false;
        TeamMarkdownSavedHeights::detach(path);
        TeamMarkdownSavedHeights::attach(path);
        return spinUntil(TeamMarkdownSavedHeights::loaded);
    }
};

TEST(TeamMarkdownSavedHeights, TheNextRunReadsWhatWasKeptTheNewestFirstWithinTheLimits) {
    QTemporaryDir dir;
    const HeightsFile file(dir.filePath("text-heights.json"));
    ASSERT_TRUE(spinUntil(TeamMarkdownSavedHeights::loaded)) << "a missing file was never taken as empty";
    for (int width = 100; width < 100 + TeamMarkdownSavedHeights::widthLimit + 1; ++width)
        TeamMarkdownSavedHeights::save("text", keptWith, {width, {width, 2, 3}});
    for (int n = 0; n < TeamMarkdownSavedHeights::textLimit; ++n)
        TeamMarkdownSavedHeights::save(QString("other %1").arg(n), keptWith, {300, {n}});
    ASSERT_TRUE(file.restart());

    EXPECT_TRUE(TeamMarkdownSavedHeights::find("text", keptWith).isEmpty())
        << "the oldest text stayed past the limit";
    EXPECT_EQ(TeamMarkdownSavedHeights::find("other 0", keptWith), (QList<AtWidth>{{300, {0}}}));
    Measure bigger = keptWith;
    bigger.font = "Sans Serif,12";
    EXPECT_TRUE(TeamMarkdownSavedHeights::find("other 0", bigger).isEmpty()) << "heights of another font";

    TeamMarkdownSavedHeights::save("other 0", keptWith, {400, {1}});
    for (int width = 500; width < 500 + TeamMarkdownSavedHeights::widthLimit; ++width)
        TeamMarkdownSavedHeights::save("other 1", keptWith, {width, {width}});
    ASSERT_TRUE(file.restart());
    EXPECT_EQ(TeamMarkdownSavedHeights::find("other 0", keptWith), (QList<AtWidth>{{400, {1}}, {300, {0}}}));
    EXPECT_EQ(TeamMarkdownSavedHeights::find("other 1", keptWith).size(),
              TeamMarkdownSavedHeights::widthLimit)
        << "a text keeps its last few widths";
    EXPECT_EQ(TeamMarkdownSavedHeights::find("other 1", keptWith).first().width, 502) << "the newest first";
}

// These are measurements, made again when missing: a file that does not read is taken as empty and written
// anew, and an entry that does not read is left out alone.
TEST(TeamMarkdownSavedHeights, WhatDoesNotReadIsLeftOut) {
    const QByteArray good =
        R"({"key":"good","font":"Sans Serif,9","codeBox":54,"divider":3,"diagrams":false,"pieceLength":4000,)"
        R"("widths":[{"width":300,"heights":[5,6]}]})";
    struct Case {
        const char *name;
        QByteArray file;
        bool goodRead;
    };
    const Case cases[] = {
        {"not JSON", "{\"texts\":[", false},
        {"no list", R"({"texts":5})", false},
        {"a number for a text", R"({"texts":[5,)" + good + "]}", true},
        {"no key", R"({"texts":[{"font":"x"},)" + good + "]}", true},
        {"a negative height",
         R"({"texts":[{"key":"bad","font":"Sans Serif,9","codeBox":54,"divider":3,"diagrams":false,)"
         R"("pieceLength":4000,"widths":[{"width":300,"heights":[5,-6]}]},)" +
             good + "]}",
         true},
        {"a width of nothing",
         R"({"texts":[{"key":"bad","font":"Sans Serif,9","codeBox":54,"divider":3,"diagrams":false,)"
         R"("pieceLength":4000,"widths":[{"width":0,"heights":[5]}]},)" +
             good + "]}",
         true},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("text-heights.json");
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::WriteOnly));
        written.write(c.file);
        written.close();
        const HeightsFile file(path);
        ASSERT_TRUE(spinUntil(TeamMarkdownSavedHeights::loaded)) << c.name;
        EXPECT_TRUE(TeamMarkdownSavedHeights::find("bad", keptWith).isEmpty()) << c.name;
        EXPECT_EQ(TeamMarkdownSavedHeights::find("good", keptWith).isEmpty(), !c.goodRead) << c.name;

        TeamMarkdownSavedHeights::save("new", keptWith, {200, {7}});
        ASSERT_TRUE(file.restart()) << c.name;
        EXPECT_EQ(TeamMarkdownSavedHeights::find("new", keptWith), (QList<AtWidth>{{200, {7}}})) << c.name;
        EXPECT_EQ(TeamMarkdownSavedHeights::find("good", keptWith).isEmpty(), !c.goodRead)
            << c.name << ": what the file held was lost with the next write";
    }
}

QString stepsText(int sections) {
    QString text = QStringLiteral("# Notes\n\n");
    for (int n = 1; n <= sections; ++n)
        text += QStringLiteral("## Step %1\n\nThe **release** job runs the `sign` step.\n\n"
                               "| File | Lines |\n|:--|--:|\n| src/main.cpp | %1 |\n\n"
                               "```json\n{\"step\": %1}\n```\n\n")
                    .arg(n);
    return text;
}

// A long text laid out in full in one run is made again in the next, its view's memory gone: it takes its
// rows and its whole height as it is made, rather than showing its end while it is measured again. Heights
// kept for another width wait for the text to be measured at its own.
TEST(TeamMarkdownSavedHeights, ALongTextLaidOutInAnEarlierRunTakesItsHeightAtOnce) {
    QTemporaryDir dir;
    const HeightsFile file(dir.filePath("text-heights.json"));
    ASSERT_TRUE(spinUntil(TeamMarkdownSavedHeights::loaded));
    const QString source = stepsText(300);
    ASSERT_GE(source.size(), TeamMarkdownView::longLength);
    int height = 0;
    {
        TeamMarkdownView view(source);
        view.resize(600, 300);
        view.show();
        ASSERT_TRUE(spinUntil([&] { return !view.workPending(); }, layoutDone)) << "never laid out";
        height = view.heightForWidth(600);
    } // as at the quit: a view that goes keeps the heights it has not kept yet
    ASSERT_TRUE(file.restart());
    TeamMarkdownView::forgetKeptLayouts();

    TeamMarkdownView again(source);
    EXPECT_EQ(again.preview(), nullptr) << "the text shows its end while it is parsed again";
    EXPECT_FALSE(again.shownRows().isEmpty()) << "the rows were not there as the view was made";
    EXPECT_EQ(again.heightForWidth(600), height);
    again.resize(600, 300);
    EXPECT_FALSE(again.heightProvisional());
    again.show();

    TeamMarkdownView narrower(source);
    narrower.resize(500, 300);
    EXPECT_TRUE(narrower.heightProvisional()) << "heights kept at another width stood for this one";
}

} // namespace
} // namespace kelm
