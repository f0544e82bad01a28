/*
 * Answers questions about a block by searching the chain of elements that encloses it. The chain
 * runs from the innermost element outwards, so the first match of a kind is the nearest one.
 * Inside nested lists the answers therefore describe the closest item, while the depth counts them
 * all. A kind missing from the chain gives an absent, empty, zero or false result, not an error.
 */
#include "markdown/team_markdown_block.h"

namespace kelm {

using Kind = TeamMarkdownIntent::Kind;

// The pointer leads into `intents` and holds only while that list is unchanged.
const TeamMarkdownIntent *TeamMarkdownBlock::first(Kind kind) const {
    for (const TeamMarkdownIntent &intent : intents)
        if (intent.kind == kind)
            return &intent;
    return nullptr;
}

std::optional<qint64> TeamMarkdownBlock::tableID() const {
    if (const TeamMarkdownIntent *table = first(Kind::Table))
        return table->identity;
    return std::nullopt;
}

std::optional<qint64> TeamMarkdownBlock::rowID() const {
    for (const TeamMarkdownIntent &intent : intents)
        if (intent.kind == Kind::TableRow || intent.kind == Kind::TableHeaderRow)
            return intent.identity;
    return std::nullopt;
}

QList<TeamMarkdownColumn> TeamMarkdownBlock::tableColumns() const {
    if (const TeamMarkdownIntent *table = first(Kind::Table))
        return table->columns;
    return {};
}

std::optional<int> TeamMarkdownBlock::columnIndex() const {
    if (const TeamMarkdownIntent *cell = first(Kind::TableCell))
        return cell->column;
    return std::nullopt;
}

bool TeamMarkdownBlock::isTableHeader() const {
    return first(Kind::TableHeaderRow) != nullptr;
}

std::optional<int> TeamMarkdownBlock::heading() const {
    if (const TeamMarkdownIntent *header = first(Kind::Header))
        return header->level;
    return std::nullopt;
}

std::optional<QString> TeamMarkdownBlock::codeLanguage() const {
    if (const TeamMarkdownIntent *code = first(Kind::CodeBlock))
        return code->languageHint.value_or(QString());
    return std::nullopt;
}

bool TeamMarkdownBlock::isQuote() const {
    return first(Kind::BlockQuote) != nullptr;
}

// A list inside another list's item puts two ListItem intents in the chain, which makes the depth
// 2; the list elements themselves do not count.
int TeamMarkdownBlock::listDepth() const {
    int depth = 0;
    for (const TeamMarkdownIntent &intent : intents)
        if (intent.kind == Kind::ListItem)
            ++depth;
    return depth;
}

std::optional<qint64> TeamMarkdownBlock::listItemID() const {
    if (const TeamMarkdownIntent *item = first(Kind::ListItem))
        return item->identity;
    return std::nullopt;
}

std::optional<QString> TeamMarkdownBlock::listMarker() const {
    for (qsizetype i = 0; i < intents.size(); ++i) {
        if (intents[i].kind != Kind::ListItem)
            continue;
        // An item's own list is the next element outwards, so that neighbour alone decides: a
        // bullet list nested in an ordered one still shows bullets.
        if (i + 1 < intents.size() && intents[i + 1].kind == Kind::OrderedList)
            return QString::number(intents[i].ordinal) + u'.';
        return QStringLiteral("\u2022");
    }
    return std::nullopt;
}

} // namespace kelm
