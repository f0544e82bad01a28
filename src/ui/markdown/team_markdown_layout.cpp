/*
 * Turns Markdown source into rows with heights, measuring as few of them as it can. run() parses
 * the source and cuts long prose with pieces(), or takes the known rows when there is no source;
 * it then carries over the heights it was given and has height() measure the remaining rows side
 * by side. A height of -1 means not measured, which is what the caller gets for a width of zero or
 * less, or for rows not reached before the quit.
 */
#include "ui/markdown/team_markdown_layout.h"

#include "platform/background_pool.h"

#include "markdown/team_markdown.h"

#include <QTextDocument>

namespace kelm::TeamMarkdownLayout {

namespace {

// The 1 counts the end of the block, so blocks with no text still bring a cut nearer.
qsizetype lengthOf(const TeamMarkdownBlock &block) {
    return block.text.size() + 1;
}

// A cut before block i keeps tables and list items whole.
bool canCutBefore(const QList<TeamMarkdownBlock> &blocks, qsizetype i) {
    const TeamMarkdownBlock &before = blocks[i - 1];
    const TeamMarkdownBlock &after = blocks[i];
    if (before.tableID() && before.tableID() == after.tableID())
        return false;
    if (before.listItemID() && before.listItemID() == after.listItemID())
        return false;
    return true;
}

int proseHeight(const QList<TeamMarkdownBlock> &blocks, const TeamProseStyle &style, int width) {
    if (blocks.isEmpty() || width <= 0)
        return 0;
    QTextDocument document;
    TeamProseDocument::build(document, blocks, style);
    return TeamProseDocument::heightForWidth(document, width).value_or(0);
}

} // namespace

QList<TeamMarkdownRow> pieces(const QList<TeamMarkdownRow> &rows, qsizetype length) {
    QList<TeamMarkdownRow> result;
    result.reserve(rows.size());
    for (const TeamMarkdownRow &row : rows) {
        if (row.kind != TeamMarkdownRow::Kind::Prose) {
            result.append(row);
            continue;
        }
        const QList<TeamMarkdownBlock> &blocks = row.blocks;
        qsizetype start = 0;
        qsizetype gathered = 0;
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            // With a length of 100, texts of 60 and 50 characters gather 61 and then 112, so the
            // cut falls before the third block: a piece may run past the length, since blocks are
            // not split. `i > start` prevents an empty piece when the length is 0, and keeps
            // canCutBefore() from reading blocks[-1].
            if (gathered >= length && i > start && canCutBefore(blocks, i)) {
                result.append(
                    TeamMarkdownRow{TeamMarkdownRow::Kind::Prose, blocks.mid(start, i - start), {}, {}});
                start = i;
                gathered = 0;
            }
            gathered += lengthOf(blocks[i]);
        }
        result.append(start == 0 ? row
                                 : TeamMarkdownRow{TeamMarkdownRow::Kind::Prose, blocks.mid(start), {}, {}});
    }
    return result;
}

int height(const TeamMarkdownRow &row, const TeamProseStyle &style, int width, const Chrome &chrome) {
    switch (row.kind) {
    case TeamMarkdownRow::Kind::Divider:
        return chrome.divider;
    case TeamMarkdownRow::Kind::Mermaid:
        // A diagram that is not drawn leaves the switch and is measured as a code box around its
        // source.
        if (chrome.drawsDiagrams)
            return chrome.diagram;
        break;
    case TeamMarkdownRow::Kind::Prose:
        return proseHeight(row.blocks, style, width);
    case TeamMarkdownRow::Kind::Code:
        break;
    }
    // At least 1, because proseHeight() gives 0 for a width of 0 and the code's lines would drop
    // out of the height.
    return chrome.codeBox + proseHeight(row.blocks, style, std::max(width - chrome.codeInset, 1));
}

Result run(const Request &request) {
    Result result;
    result.width = request.width;
    if (request.source) {
        result.parsed = true;
        result.rows =
            pieces(TeamMarkdownView::rows(TeamMarkdown::blocks(*request.source)), request.pieceLength);
        result.unchanged.resize(result.rows.size());
        for (qsizetype i = 0; i < result.rows.size(); ++i)
            result.unchanged[i] = i < request.known.size() && request.known[i] == result.rows[i];
    } else {
        result.rows = request.known;
    }
    result.heights = QList<int>(result.rows.size(), -1);
    if (request.width <= 0 || backgroundWorkEnding())
        return result;
    // Only the count is compared: the caller vouches that these heights belong to the same rows
    // and width.
    if (result.parsed && request.savedHeights.size() == result.rows.size()) {
        result.heights = request.savedHeights;
        return result;
    }
    QList<qsizetype> todo;
    for (qsizetype i = 0; i < result.rows.size(); ++i) {
        const bool same = result.parsed ? result.unchanged[i] : true;
        if (same && i < request.knownHeights.size() && request.knownHeights[i] >= 0)
            result.heights[i] = request.knownHeights[i];
        else
            todo.append(i);
    }
    // Rows are independent: each lays out its own documents.
    int *heights = result.heights.data();
    // Read through a const reference because the list may share its data with request.known: a
    // non-const operator[] could detach it from several threads at once.
    const QList<TeamMarkdownRow> &rows = result.rows;
    sideBySide(todo.size(), [&](qsizetype n) {
        // At the quit the rows stay unmeasured: nobody shows them any more.
        if (!backgroundWorkEnding())
            heights[todo[n]] = height(rows[todo[n]], request.style, request.width, request.chrome);
    });
    return result;
}

} // namespace kelm::TeamMarkdownLayout
