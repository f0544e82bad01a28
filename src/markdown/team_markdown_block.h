// One innermost block element of a Markdown text (a paragraph, heading, list paragraph, quote paragraph,
// code block, table cell or thematic break): its characters with their inline styles and links, and the
// chain of block elements that enclose it, innermost first. The views read only these values.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace kelm {

// Inline styles of a run of text, as bits.
struct TeamInlineFlags {
    static constexpr int Emphasized = 1;
    static constexpr int StronglyEmphasized = 2;
    static constexpr int Code = 4;
    static constexpr int Strikethrough = 32;
    // Carried along; the views ignore them.
    static constexpr int InlineHTML = 256;
    static constexpr int BlockHTML = 512;
};

// A maximal range of a block's text (UTF-16 units) with one set of flags and one link.
struct TeamMarkdownSpan {
    int start = 0;
    int length = 0;
    int flags = 0;
    QUrl link; // already filtered through TeamMarkdown::destination; empty when none
    // An application link's destination exactly as the text wrote it: QUrl folds the scheme's letter case,
    // which decides whether the link is valid. Empty for other links.
    QString written;

    bool monospaced() const { return flags & TeamInlineFlags::Code; }
    bool operator==(const TeamMarkdownSpan &) const = default;
};

struct TeamMarkdownColumn {
    enum class Alignment { Left, Center, Right };
    Alignment alignment = Alignment::Left;
    bool operator==(const TeamMarkdownColumn &) const = default;
};

// One enclosing block element. `identity` is shared by every run inside the same element and unique
// within one parse; the payload fields mean something only for their kind.
struct TeamMarkdownIntent {
    enum class Kind {
        Paragraph,
        Header,
        OrderedList,
        UnorderedList,
        ListItem,
        BlockQuote,
        CodeBlock,
        ThematicBreak,
        Table,
        TableHeaderRow,
        TableRow,
        TableCell,
    };

    Kind kind = Kind::Paragraph;
    qint64 identity = 0;
    int level = 0;                       // Header: 1 is the top level
    int ordinal = 0;                     // ListItem: the item's number, counted from its list's start
    int row = 0;                         // TableRow: 1 for the first body row
    int column = 0;                      // TableCell: 0-based
    std::optional<QString> languageHint; // CodeBlock: the fence's info word, absent without one
    QList<TeamMarkdownColumn> columns;   // Table

    bool operator==(const TeamMarkdownIntent &) const = default;
};

struct TeamMarkdownBlock {
    qint64 id = 0; // identity of the innermost intent, 0 without one
    QString text;
    QList<TeamMarkdownSpan> spans;     // the styled or linked ranges of `text`, in order; the rest is plain
    QList<TeamMarkdownIntent> intents; // innermost first

    std::optional<qint64> tableID() const;
    std::optional<qint64> rowID() const; // of a body or header row
    QList<TeamMarkdownColumn> tableColumns() const;
    std::optional<int> columnIndex() const;
    bool isTableHeader() const;
    std::optional<int> heading() const;
    // The fence's language, the empty text for a code block without one, absent for anything else.
    std::optional<QString> codeLanguage() const;
    bool isQuote() const;
    int listDepth() const;
    std::optional<qint64> listItemID() const;
    // "N." inside an ordered list, "•" in any other list, absent outside lists.
    std::optional<QString> listMarker() const;

    bool operator==(const TeamMarkdownBlock &) const = default;

private:
    const TeamMarkdownIntent *first(TeamMarkdownIntent::Kind kind) const;
};

} // namespace kelm

// Made of Qt's implicitly shared values, so lists of them can grow by moving bytes.
Q_DECLARE_TYPEINFO(kelm::TeamMarkdownSpan, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(kelm::TeamMarkdownIntent, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(kelm::TeamMarkdownBlock, Q_RELOCATABLE_TYPE);
