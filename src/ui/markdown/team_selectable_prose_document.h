// Markdown blocks as one styled QTextDocument: heading sizes, inline emphasis and code, list markers
// and hanging indents, quote bars, and tables as QTextTables. A prose view shows it; the transcript can
// also lay it out for a width and paint it itself.
#pragma once

#include "markdown/team_markdown_block.h"

#include <QFont>
#include <QList>
#include <QPalette>

class QTextDocument;

namespace kelm {

// What the conversion reads of the desktop: the body font (headings and code are sized from it) and
// the colours of secondary text, separators, links and table backgrounds.
struct TeamProseStyle {
    QFont body;
    QPalette palette;

    static TeamProseStyle application();
};

namespace TeamProseDocument {

// Geometry of the conversion, in device-independent pixels.
inline constexpr qreal ParagraphSpacing = 10;
inline constexpr qreal NestedListIndent = 18;
inline constexpr qreal MarkerIndent = 22;
inline constexpr qreal CellPadding = 8;
inline constexpr qreal CellBorder = 0.5;

// Replaces the document's content with the blocks.
void build(QTextDocument &document, const QList<TeamMarkdownBlock> &blocks, const TeamProseStyle &style);

// Point size of a block's text: headings 22, 19 and 16 against a body of 13, scaled to the real body.
qreal pointSize(const TeamMarkdownBlock &block, const QFont &body);

// The laid-out height at a width, rounded up to a whole pixel; nothing for a width of 0 or less. Leaves
// the document laid out at that width.
std::optional<int> heightForWidth(QTextDocument &document, int width);

} // namespace TeamProseDocument

} // namespace kelm
