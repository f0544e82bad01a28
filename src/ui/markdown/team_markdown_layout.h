// The widget-free half of a long Markdown text: its rows cut into pieces a frame can lay out, and the
// height of each piece at a width, worked out on a worker thread so the view only places them.
#pragma once

#include "ui/markdown/team_markdown_view.h"
#include "ui/markdown/team_selectable_prose_document.h"

#include <QList>
#include <QString>

#include <optional>

namespace kelm::TeamMarkdownLayout {

// What a row adds around its text, measured once from real widgets on the main thread.
struct Chrome {
    int codeBox = 0;    // a code box with no text: margins, header and spacing
    int codeInset = 24; // the code text is this much narrower than the box
    int divider = 1;
    int diagram = 240; // a guess: a diagram's height is known once it has drawn
    bool drawsDiagrams = false;

    bool operator==(const Chrome &) const = default;
};

// Prose rows longer than `length` characters split between blocks, never inside a table or a list
// item, so each piece lays out within a frame. A text that only grows keeps its earlier pieces.
QList<TeamMarkdownRow> pieces(const QList<TeamMarkdownRow> &rows, qsizetype length);

// The height of one row at a width, its documents built and laid out here (any thread).
int height(const TeamMarkdownRow &row, const TeamProseStyle &style, int width, const Chrome &chrome);

struct Request {
    std::optional<QString> source; // parse this text; otherwise measure `known` again at the width
    qsizetype pieceLength = 4000;
    TeamProseStyle style;
    int width = 0;
    Chrome chrome;
    // The rows shown when the work began and their heights at `width` (-1 where not measured): rows
    // that come out the same keep their height instead of being laid out again.
    QList<TeamMarkdownRow> known;
    QList<int> knownHeights;
    // Heights at `width` an earlier run measured for this very text: taken for its rows when it parses into
    // as many, instead of laying them out.
    QList<int> savedHeights;
};

struct Result {
    bool parsed = false;
    QList<TeamMarkdownRow> rows;
    QList<bool> unchanged; // parsed: whether row i equals the known row i
    int width = 0;
    QList<int> heights; // at `width`; -1 without a width
};

// Runs on a worker thread of WorkPool::TextLayout; rows are measured side by side.
Result run(const Request &request);

} // namespace kelm::TeamMarkdownLayout
