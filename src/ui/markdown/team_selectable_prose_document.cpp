/*
 * Turns a list of Markdown blocks into the content of a QTextDocument and measures the result.
 * build walks the list once with a single cursor: an ordinary block becomes one paragraph, and a
 * run of blocks with the same table ID becomes one QTextTable, sized by tableShape before fillCell
 * fills it. Both paths end in insertBlockContent, which writes the marker or quote bar and then
 * the text, span by span. A Formats object shared by the whole build supplies the character
 * formats. Fonts and colours are stored in the document as fixed values, so a new style shows only
 * after another build.
 */
#include "ui/markdown/team_selectable_prose_document.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <cmath>

namespace kelm {

// A snapshot: a later change of the application's font or palette does not reach a style already
// returned.
TeamProseStyle TeamProseStyle::application() {
    return TeamProseStyle{QApplication::font(), QApplication::palette()};
}

namespace TeamProseDocument {

namespace {

// Replaces the alpha the colour had; it does not scale it.
QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}

QColor labelColour(const TeamProseStyle &style) {
    return style.palette.color(QPalette::Text);
}

QColor secondaryColour(const TeamProseStyle &style) {
    return withAlpha(labelColour(style), 0.62);
}

QColor separatorColour(const TeamProseStyle &style) {
    return withAlpha(labelColour(style), 0.25);
}

// The body's unit decides, not that of the font being sized: QFont reports a point size of -1 when
// it was set in pixels. The number in `points` is then a pixel count, with a floor of 1 because a
// pixel size must be above zero.
QFont sized(QFont font, qreal points, const QFont &body) {
    if (body.pointSizeF() > 0)
        font.setPointSizeF(points);
    else // a body given in pixels scales in pixels
        font.setPixelSize(qMax(1, qRound(points)));
    return font;
}

// The character formats of one conversion. A reply uses only a handful, and building one from a font
// costs far more than looking it up.
class Formats {
public:
    explicit Formats(const TeamProseStyle &style)
        : style(style)
        , m_fixed(QFontDatabase::systemFont(QFontDatabase::FixedFont)) {}

    // Held by reference, so the style must outlive this object, as build's parameter does.
    const TeamProseStyle &style;

    // The block's text with these inline flags; 0 gives the block's base format.
    QTextCharFormat text(const TeamMarkdownBlock &block, int flags) {
        // Other flag bits change nothing in the format; dropping them keeps them from making
        // several cache entries for one look.
        flags &= TeamInlineFlags::Emphasized | TeamInlineFlags::StronglyEmphasized | TeamInlineFlags::Code |
                 TeamInlineFlags::Strikethrough;
        const std::optional<int> level = block.heading();
        // pointSize gives levels 3 and deeper the same size, so they can share class 3.
        const int sizeClass = level ? qBound(1, *level, 3) : 0;
        const bool codeBlock = block.codeLanguage().has_value();
        const bool semibold = level || block.isTableHeader();
        // Holds everything that varies between formats of one conversion: size class in bits 0 and
        // 1, code block in bit 2, semibold in bit 3, inline flags from bit 4 up. A plain level 2
        // heading gives 2 | 8 = 10. Anything new that affects the font must join the key, or
        // blocks will get each other's formats.
        const int key = sizeClass | int(codeBlock) << 2 | int(semibold) << 3 | flags << 4;
        const auto found = m_formats.constFind(key);
        if (found != m_formats.constEnd())
            return found.value();
        const qreal points = pointSize(block, style.body);
        QFont font;
        if (codeBlock || flags & TeamInlineFlags::Code) {
            font = sized(m_fixed, points, style.body);
            // Code keeps the normal weight even in a heading or a table header; strong emphasis
            // below can still make it bold.
            font.setWeight(QFont::Normal);
            font.setStyleHint(QFont::Monospace);
        } else {
            font = sized(style.body, points, style.body);
            font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
        }
        // Must follow the base weight, since each setWeight replaces the one before: a strong span
        // in a heading goes from DemiBold to Bold.
        if (flags & TeamInlineFlags::StronglyEmphasized)
            font.setWeight(QFont::Bold);
        if (flags & TeamInlineFlags::Emphasized)
            font.setItalic(true);
        if (flags & TeamInlineFlags::Strikethrough)
            font.setStrikeOut(true);
        QTextCharFormat format;
        format.setFont(font, QTextCharFormat::FontPropertiesAll);
        m_formats.insert(key, format);
        return format;
    }

    QTextCharFormat span(const TeamMarkdownBlock &block, const TeamMarkdownSpan &span) {
        // A copy of the cached format. The link's properties belong to one span and are set on the
        // copy, so the cached entry stays free of them.
        QTextCharFormat format = text(block, span.flags);
        if (!span.link.isEmpty()) {
            format.setAnchor(true);
            // The spelling from the text is preferred, because TeamProseTextView::writtenAnchor
            // reads this href back to hand the opener the link as it was written.
            format.setAnchorHref(span.written.isEmpty() ? span.link.toString(QUrl::FullyEncoded)
                                                        : span.written);
            format.setForeground(style.palette.color(QPalette::Link));
            format.setFontUnderline(true);
        }
        return format;
    }

private:
    QFont m_fixed;
    QHash<int, QTextCharFormat> m_formats;
};

// Line breaks inside a block stay inside its paragraph (and its table cell).
QString paragraphText(QStringView text) {
    QString result = text.toString();
    // QTextCursor::insertText would start a new block at either of these characters, while a line
    // separator only breaks the line.
    for (QChar &c : result)
        if (c == u'\n' || c == QChar::ParagraphSeparator)
            c = QChar::LineSeparator;
    return result;
}

// Writes each character of the text once, in order, whatever the spans hold. `at` marks how far
// the text is written, and every span is clamped to start there and to end within the text. With
// 10 characters and spans at 2 to 5 and 4 to 8, the output is 0-2 plain, 2-5 in the first format,
// 5-8 in the second and 8-10 plain. A span that ends before `at` adds nothing.
void insertText(QTextCursor &cursor, const TeamMarkdownBlock &block, Formats &formats) {
    const QTextCharFormat plain = formats.text(block, 0);
    const QStringView text(block.text);
    qsizetype at = 0;
    for (const TeamMarkdownSpan &span : block.spans) {
        const qsizetype start = qBound<qsizetype>(at, span.start, text.size());
        const qsizetype end = qBound<qsizetype>(start, qsizetype(span.start) + span.length, text.size());
        if (start > at)
            cursor.insertText(paragraphText(text.sliced(at, start - at)), plain);
        if (end > start)
            cursor.insertText(paragraphText(text.sliced(start, end - start)), formats.span(block, span));
        at = qMax(at, end);
    }
    if (at < text.size())
        cursor.insertText(paragraphText(text.sliced(at)), plain);
}

// Builds a hanging indent: the left margin places the wrapped lines, and the negative text indent
// pulls the first line back to where the marker stands. A marked block at depth 2 has a first line
// at 18, a margin of 18 + 22 = 40 and an indent of -22. The last block drops its bottom margin so
// that it adds no height below the text.
QTextBlockFormat paragraphFormat(const TeamMarkdownBlock &block, bool last) {
    QTextBlockFormat format;
    format.setBottomMargin(last ? 0 : ParagraphSpacing);
    const qreal firstLine = qMax(block.listDepth() - 1, 0) * NestedListIndent;
    const qreal head = firstLine + (block.listMarker() ? MarkerIndent : 0);
    format.setLeftMargin(head);
    format.setTextIndent(firstLine - head);
    return format;
}

// The marker opens only the first paragraph of a list item; a quote's own paragraphs show its bar.
QString prefix(const QList<TeamMarkdownBlock> &blocks, qsizetype i) {
    const TeamMarkdownBlock &block = blocks[i];
    // Tested before the quote, so a block that is both a list item and a quote shows its marker
    // and no bar.
    if (const std::optional<QString> marker = block.listMarker()) {
        if (i == 0 || blocks[i - 1].listItemID() != block.listItemID())
            return *marker + QStringLiteral("  ");
        return {};
    }
    if (block.isQuote())
        return QStringLiteral("\u258E ");
    return {};
}

// Serves paragraphs and table cells alike. The caller sets the block format first; this only
// inserts text at the cursor and leaves the cursor behind it.
void insertBlockContent(QTextCursor &cursor, const QList<TeamMarkdownBlock> &blocks, qsizetype i,
                        Formats &formats) {
    const TeamMarkdownBlock &block = blocks[i];
    const QString lead = prefix(blocks, i);
    if (!lead.isEmpty()) {
        QTextCharFormat format = formats.text(block, 0);
        format.setForeground(secondaryColour(formats.style));
        cursor.insertText(lead, format);
    }
    insertText(cursor, block, formats);
}

// A row's index in `rows` is its row number in the QTextTable, whatever the row IDs are.
struct TableShape {
    qsizetype end = 0;  // one past the table's last block
    QList<qint64> rows; // in order of first appearance, the header row included
    int columns = 1;
};

// A table's blocks follow one another; its size must be known before it is made.
TableShape tableShape(const QList<TeamMarkdownBlock> &blocks, qsizetype first) {
    TableShape shape;
    const std::optional<qint64> table = blocks[first].tableID();
    shape.columns = int(qMax<qsizetype>(blocks[first].tableColumns().size(), 1));
    qsizetype i = first;
    // The caller has checked that the first block has a table ID and a row ID, so at least one
    // block is taken and build's loop moves forward. A neighbouring table with another ID ends the
    // run.
    for (; i < blocks.size() && blocks[i].tableID() == table && blocks[i].rowID(); ++i) {
        const qint64 row = *blocks[i].rowID();
        if (!shape.rows.contains(row))
            shape.rows.append(row);
        // A cell beyond the declared columns widens the table: 2 declared columns and a cell at
        // index 3 make 4.
        shape.columns = qMax(shape.columns, blocks[i].columnIndex().value_or(0) + 1);
    }
    shape.end = i;
    return shape;
}

QTextTable *insertTable(QTextCursor &cursor, const TableShape &shape, bool last,
                        const TeamProseStyle &style) {
    QTextTableFormat format;
    format.setBorderCollapse(true);
    format.setBorder(CellBorder);
    format.setBorderBrush(separatorColour(style));
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setCellSpacing(0);
    format.setCellPadding(CellPadding);
    format.setMargin(0);
    format.setBottomMargin(last ? 0 : ParagraphSpacing);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    // Equal columns whatever their content, so wide cells wrap instead of pushing others aside.
    format.setColumnWidthConstraints(
        QList<QTextLength>(shape.columns, QTextLength(QTextLength::PercentageLength, 100.0 / shape.columns)));
    // Qt needs at least one row and one column here; tableShape supplies both. The document owns
    // the returned table.
    return cursor.insertTable(int(shape.rows.size()), shape.columns, format);
}

void fillCell(QTextTable *table, int row, const QList<TeamMarkdownBlock> &blocks, qsizetype i,
              Formats &formats) {
    const TeamProseStyle &style = formats.style;
    const TeamMarkdownBlock &block = blocks[i];
    // A block without a column index, or with a negative one, lands in the first column.
    const int column = qBound(0, block.columnIndex().value_or(0), table->columns() - 1);
    QTextTableCell cell = table->cellAt(row, column);
    QTextTableCellFormat cellFormat;
    cellFormat.setPadding(CellPadding);
    cellFormat.setBorder(CellBorder);
    cellFormat.setBorderBrush(separatorColour(style));
    cellFormat.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    cellFormat.setBackground(withAlpha(labelColour(style), block.isTableHeader() ? 0.1 : 0.035));
    cellFormat.setVerticalAlignment(QTextCharFormat::AlignTop);

    QTextBlockFormat paragraph;
    paragraph.setBottomMargin(0);
    const QList<TeamMarkdownColumn> columns = block.tableColumns();
    // tableShape may have made more columns than were declared; those keep the default alignment.
    if (column < columns.size()) {
        switch (columns[column].alignment) {
        case TeamMarkdownColumn::Alignment::Center:
            paragraph.setAlignment(Qt::AlignHCenter);
            break;
        case TeamMarkdownColumn::Alignment::Right:
            paragraph.setAlignment(Qt::AlignRight);
            break;
        case TeamMarkdownColumn::Alignment::Left:
            break;
        }
    }
    QTextCursor cursor = cell.lastCursorPosition();
    // Several blocks can share a cell. They are joined by a line separator into one paragraph, so
    // the alignment of the block written last holds for the whole cell.
    if (cell.firstPosition() != cell.lastPosition())
        cursor.insertText(QString(QChar::LineSeparator));
    cursor.setBlockFormat(paragraph);
    insertBlockContent(cursor, blocks, i, formats);
    // Last: a cell's format lives on its first character, which the text above would replace.
    cell.setFormat(cellFormat);
}

} // namespace

qreal pointSize(const TeamMarkdownBlock &block, const QFont &body) {
    // For a body set in pixels the result is in pixels too, which is how sized reads it: 16 px at
    // level 1 gives 16 * 22 / 13, about 27 px.
    const qreal size = body.pointSizeF() > 0 ? body.pointSizeF() : qreal(qMax(body.pixelSize(), 1));
    const std::optional<int> level = block.heading();
    if (!level)
        return size;
    const qreal heading = *level == 1 ? 22 : *level == 2 ? 19 : 16;
    return size * heading / 13;
}

void build(QTextDocument &document, const QList<TeamMarkdownBlock> &blocks, const TeamProseStyle &style) {
    document.clear();
    document.setDocumentMargin(0);
    document.setDefaultFont(style.body);
    document.setUndoRedoEnabled(false);

    Formats formats(style);
    QTextCursor cursor(&document);
    // One edit: the document rescans its frames once at the end instead of after every table.
    cursor.beginEditBlock();
    // The cursor's block is still empty and unused: at the start, and after a table.
    bool atFreshBlock = true;
    // The body advances the index: by one after a paragraph, to the end of the run after a table.
    for (qsizetype i = 0; i < blocks.size();) {
        const TeamMarkdownBlock &block = blocks[i];
        // A block with a table ID but no row ID has no place in a grid and is written as a
        // paragraph.
        if (block.tableID() && block.rowID()) {
            const TableShape shape = tableShape(blocks, i);
            QTextTable *table = insertTable(cursor, shape, shape.end == blocks.size(), style);
            for (; i < shape.end; ++i)
                fillCell(table, int(shape.rows.indexOf(*blocks[i].rowID())), blocks, i, formats);
            // Steps from the last cell into the empty paragraph Qt keeps after a table. The next
            // block reuses it; inserting another would leave a blank line.
            cursor = table->lastCursorPosition();
            cursor.movePosition(QTextCursor::NextBlock);
            atFreshBlock = true;
            continue;
        }
        const QTextBlockFormat format = paragraphFormat(block, i == blocks.size() - 1);
        const QTextCharFormat blockChar = formats.text(block, 0);
        if (atFreshBlock) {
            cursor.setBlockFormat(format);
            cursor.setBlockCharFormat(blockChar);
        } else {
            cursor.insertBlock(format, blockChar);
        }
        atFreshBlock = false;
        insertBlockContent(cursor, blocks, i, formats);
        ++i;
    }
    // A table that ends the text leaves an empty paragraph after it, which must not add height.
    if (atFreshBlock && !blocks.isEmpty()) {
        QTextBlockFormat empty;
        empty.setLineHeight(0, QTextBlockFormat::FixedHeight);
        cursor.setBlockFormat(empty);
        QTextCharFormat tiny;
        tiny.setFontPointSize(1);
        cursor.setBlockCharFormat(tiny);
    }
    cursor.endEditBlock();
}

std::optional<int> heightForWidth(QTextDocument &document, int width) {
    if (width <= 0)
        return std::nullopt;
    // An empty document still has one block with a line's height, so it is answered here, and its
    // text width stays as it was.
    if (document.isEmpty())
        return 0;
    document.setTextWidth(width);
    return int(std::ceil(document.size().height()));
}

} // namespace TeamProseDocument

} // namespace kelm
