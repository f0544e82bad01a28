/*
 * Runs md4c over UTF-8 text and gathers its callbacks into a flat list of blocks. Entering an
 * element usually pushes an intent with a fresh identity onto a stack, and leaving it pops that
 * intent. Text goes to the block whose id matches the top of the stack, created on demand with a
 * copy of the enclosing chain. Inline styles and links are tracked beside that stack and read
 * whenever text arrives. A Builder serves one parse, and its callbacks must arrive properly
 * nested, as md4c delivers them.
 */
#include "markdown/team_markdown_parser.h"

#include "markdown/team_markdown.h"

#include <md4c.h>

#include <QHash>

#include <climits>
#include <vector>

namespace kelm {

namespace {

using Kind = TeamMarkdownIntent::Kind;

// The named references agents actually write; any other stays as typed.
const QHash<QByteArray, char32_t> &namedEntities() {
    static const QHash<QByteArray, char32_t> entities{
        {"amp", U'&'},     {"lt", U'<'},      {"gt", U'>'},      {"quot", U'"'},     {"apos", U'\''},
        {"nbsp", 0xA0},    {"copy", 0xA9},    {"reg", 0xAE},     {"trade", 0x2122},  {"hellip", 0x2026},
        {"mdash", 0x2014}, {"ndash", 0x2013}, {"lsquo", 0x2018}, {"rsquo", 0x2019},  {"ldquo", 0x201C},
        {"rdquo", 0x201D}, {"laquo", 0xAB},   {"raquo", 0xBB},   {"bull", 0x2022},   {"middot", 0xB7},
        {"times", 0xD7},   {"divide", 0xF7},  {"deg", 0xB0},     {"plusmn", 0xB1},   {"micro", 0xB5},
        {"para", 0xB6},    {"sect", 0xA7},    {"euro", 0x20AC},  {"pound", 0xA3},    {"yen", 0xA5},
        {"cent", 0xA2},    {"larr", 0x2190},  {"rarr", 0x2192},  {"uarr", 0x2191},   {"darr", 0x2193},
        {"harr", 0x2194},  {"lArr", 0x21D0},  {"rArr", 0x21D2},  {"hArr", 0x21D4},   {"le", 0x2264},
        {"ge", 0x2265},    {"ne", 0x2260},    {"asymp", 0x2248}, {"infin", 0x221E},  {"minus", 0x2212},
        {"check", 0x2713}, {"cross", 0x2717}, {"star", 0x2606},  {"hearts", 0x2665}, {"zwj", 0x200D},
        {"zwnj", 0x200C},  {"shy", 0xAD},     {"ensp", 0x2002},  {"emsp", 0x2003},   {"thinsp", 0x2009},
        {"alpha", 0x3B1},  {"beta", 0x3B2},   {"gamma", 0x3B3},  {"delta", 0x3B4},   {"lambda", 0x3BB},
        {"mu", 0x3BC},     {"pi", 0x3C0},     {"sigma", 0x3C3},  {"Delta", 0x394},   {"Sigma", 0x3A3},
    };
    return entities;
}

QString fromCodePoint(char32_t code) {
    // Zero, surrogate halves and values past U+10FFFF become the replacement character, so no
    // numeric reference can put a NUL or a lone surrogate into the text.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    return QString::fromUcs4(&code, 1);
}

// md4c has checked the syntax ("&name;", "&#123;", "&#x1F;"), not the name.
QString decodeEntity(const char *text, MD_SIZE size) {
    const QByteArray entity(text, qsizetype(size));
    if (entity.size() >= 4 && entity.startsWith("&#") && entity.endsWith(';')) {
        const bool hex = entity[2] == 'x' || entity[2] == 'X';
        bool ok = false;
        // "&#123;" has 6 bytes: skipping 2 and taking 6 - 3 gives "123". "&#x1F;" skips 3 and
        // takes 6 - 4, giving "1F", which is 31. A number too large for uint fails the conversion
        // and ends as U+FFFD.
        const uint code = entity.mid(hex ? 3 : 2, entity.size() - (hex ? 4 : 3)).toUInt(&ok, hex ? 16 : 10);
        return fromCodePoint(ok ? char32_t(code) : 0xFFFD);
    }
    if (entity.size() >= 3 && entity.startsWith('&') && entity.endsWith(';')) {
        const auto found = namedEntities().constFind(entity.mid(1, entity.size() - 2));
        if (found != namedEntities().constEnd())
            return fromCodePoint(found.value());
    }
    return QString::fromUtf8(entity);
}

// ASCII reads the same in Latin-1 and UTF-8, so a piece without high bytes takes the cheaper
// Latin-1 append; the first high byte sends the whole piece through the UTF-8 decoder.
void appendUtf8(QString &target, const char *text, MD_SIZE size) {
    for (MD_SIZE i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            target.append(QString::fromUtf8(text, qsizetype(size)));
            return;
        }
    }
    target.append(QLatin1StringView(text, qsizetype(size)));
}

// An attribute's text with its entity references decoded.
QString attributeText(const MD_ATTRIBUTE &attribute) {
    QString text;
    if (!attribute.text || attribute.size == 0)
        return text;
    // The offsets hold one more entry than there are pieces, the last equal to the size, which
    // ends the loop and keeps i + 1 readable. For "a&amp;b" they are 0, 1, 6 and 7, and the result
    // is "a&b".
    for (int i = 0; attribute.substr_offsets[i] < attribute.size; ++i) {
        const MD_OFFSET begin = attribute.substr_offsets[i];
        const MD_OFFSET end = attribute.substr_offsets[i + 1];
        const char *part = attribute.text + begin;
        switch (attribute.substr_types[i]) {
        case MD_TEXT_ENTITY:
            text += decodeEntity(part, end - begin);
            break;
        case MD_TEXT_NULLCHAR:
            text += QChar(0xFFFD);
            break;
        default:
            appendUtf8(text, part, end - begin);
            break;
        }
    }
    return text;
}

TeamMarkdownColumn::Alignment alignment(MD_ALIGN align) {
    switch (align) {
    case MD_ALIGN_CENTER:
        return TeamMarkdownColumn::Alignment::Center;
    case MD_ALIGN_RIGHT:
        return TeamMarkdownColumn::Alignment::Right;
    default:
        return TeamMarkdownColumn::Alignment::Left;
    }
}

// Follows md4c's enter and leave callbacks with a stack of open elements, each given its own identity,
// and files every piece of text under the innermost one.
class Builder {
public:
    QList<TeamMarkdownBlock> take() { return std::move(blocks); }

    // Each call adds one entry to m_pushed, whether or not the element gets an intent, so that
    // leaveBlock can match it.
    int enterBlock(MD_BLOCKTYPE type, void *detail) {
        // Ends the text of a tight item before a nested block opens, so a sub-list is enclosed by
        // the item and not by its implicit paragraph.
        closeImplicitParagraph();
        TeamMarkdownIntent intent;
        switch (type) {
        case MD_BLOCK_DOC:
            m_pushed.push_back(false);
            return 0;
        case MD_BLOCK_THEAD:
        case MD_BLOCK_TBODY:
            if (!m_tables.empty())
                m_tables.back().inHead = type == MD_BLOCK_THEAD;
            m_pushed.push_back(false);
            return 0;
        case MD_BLOCK_QUOTE:
            intent.kind = Kind::BlockQuote;
            break;
        case MD_BLOCK_UL:
            intent.kind = Kind::UnorderedList;
            m_lists.push_back(1);
            break;
        case MD_BLOCK_OL:
            intent.kind = Kind::OrderedList;
            // The start is unsigned, so it is limited before the conversion to int. A list
            // starting at 3 numbers its items 3, 4, 5.
            m_lists.push_back(
                int(qMin<unsigned>(static_cast<MD_BLOCK_OL_DETAIL *>(detail)->start, INT_MAX - 1)));
            break;
        case MD_BLOCK_LI:
            intent.kind = Kind::ListItem;
            // The item takes the current number and leaves the next one for its sibling. A nested
            // list has its own counter, so the outer numbering resumes after it.
            intent.ordinal = m_lists.empty() ? 1 : m_lists.back()++;
            break;
        case MD_BLOCK_HR:
            intent.kind = Kind::ThematicBreak;
            break;
        case MD_BLOCK_H:
            intent.kind = Kind::Header;
            intent.level = int(static_cast<MD_BLOCK_H_DETAIL *>(detail)->level);
            break;
        case MD_BLOCK_CODE: {
            intent.kind = Kind::CodeBlock;
            const QString language = attributeText(static_cast<MD_BLOCK_CODE_DETAIL *>(detail)->lang);
            if (!language.isEmpty())
                intent.languageHint = language;
            break;
        }
        case MD_BLOCK_HTML:
            intent.kind = Kind::Paragraph;
            m_inHtmlBlock = true;
            break;
        case MD_BLOCK_P:
            intent.kind = Kind::Paragraph;
            break;
        case MD_BLOCK_TABLE:
            intent.kind = Kind::Table;
            // push() below hands out m_nextIdentity, so reading it here records the identity this
            // table is about to get. No other element may be pushed in between.
            m_tables.push_back(Table{blocks.size(), m_nextIdentity, {}, 0, 0, false});
            break;
        case MD_BLOCK_TR:
            if (!m_tables.empty()) {
                Table &table = m_tables.back();
                // Columns restart with every row. Header rows keep row 0, and body rows count from
                // 1.
                table.column = 0;
                intent.kind = table.inHead ? Kind::TableHeaderRow : Kind::TableRow;
                if (!table.inHead)
                    intent.row = ++table.bodyRows;
            } else {
                intent.kind = Kind::TableRow;
            }
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD:
            intent.kind = Kind::TableCell;
            if (!m_tables.empty()) {
                Table &table = m_tables.back();
                // An empty cell creates no block but still advances the column, so later cells
                // keep their places: in a row of "a", nothing and "c", the last has column 2.
                intent.column = table.column++;
                if (table.inHead)
                    table.columns.append({alignment(static_cast<MD_BLOCK_TD_DETAIL *>(detail)->align)});
            }
            break;
        }
        push(intent);
        m_pushed.push_back(true);
        return 0;
    }

    int leaveBlock(MD_BLOCKTYPE type) {
        // The implicit paragraph has no entry in m_pushed, so it must go first, or the top of
        // m_open would not be the element being left.
        closeImplicitParagraph();
        if (m_pushed.empty())
            return 0;
        const bool pushed = m_pushed.back();
        m_pushed.pop_back();
        if (!pushed)
            return 0;
        const qint64 identity = m_open.last().identity;
        switch (type) {
        case MD_BLOCK_HR:
        case MD_BLOCK_CODE:
            // Dividers and empty code blocks have no text, yet the views still show them.
            if (blocks.isEmpty() || blocks.last().id != identity)
                blocks.append(TeamMarkdownBlock{identity, {}, {}, chain()});
            // md4c ends every code line with a newline. Cutting the final one turns "a\nb\n" into
            // "a\nb", which has no blank last line.
            if (type == MD_BLOCK_CODE)
                dropFinalNewline(identity);
            break;
        case MD_BLOCK_HTML:
            m_inHtmlBlock = false;
            dropFinalNewline(identity);
            break;
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
            if (!m_lists.empty())
                m_lists.pop_back();
            break;
        case MD_BLOCK_TABLE:
            if (!m_tables.empty()) {
                finishTable(m_tables.back());
                m_tables.pop_back();
            }
            break;
        default:
            break;
        }
        // Popped last, because the cases above still need this element's identity and its place in
        // the chain.
        pop();
        return 0;
    }

    // Styles are counted and not just switched on, since emphasis can nest: in "*a *b* c*" the
    // inner end leaves the count at 1, and "c" stays emphasized.
    int enterSpan(MD_SPANTYPE type, void *detail) {
        switch (type) {
        case MD_SPAN_EM:
            ++m_emphasis;
            break;
        case MD_SPAN_STRONG:
            ++m_strong;
            break;
        case MD_SPAN_CODE:
            ++m_code;
            break;
        case MD_SPAN_DEL:
            ++m_strikethrough;
            break;
        case MD_SPAN_A: {
            const QString href = attributeText(static_cast<MD_SPAN_A_DETAIL *>(detail)->href);
            // A refused link still goes on the stack, as an empty QUrl, so that leaveSpan finds
            // its match; the link's text then reads as ordinary text.
            const QUrl link = TeamMarkdown::destination(QUrl(href, QUrl::TolerantMode)).value_or(QUrl());
            // QUrl has lowered the scheme by now, so "KELM:" matches too, while href still has the
            // letter case as written.
            const bool application = link.scheme() == QLatin1String("kelm");
            m_links.push_back({link, application ? href : QString()});
            break;
        }
        default: // images show their alternative text
            break;
        }
        return 0;
    }

    int leaveSpan(MD_SPANTYPE type) {
        switch (type) {
        case MD_SPAN_EM:
            --m_emphasis;
            break;
        case MD_SPAN_STRONG:
            --m_strong;
            break;
        case MD_SPAN_CODE:
            --m_code;
            break;
        case MD_SPAN_DEL:
            --m_strikethrough;
            break;
        case MD_SPAN_A:
            if (!m_links.empty())
                m_links.pop_back();
            break;
        default:
            break;
        }
        return 0;
    }

    // Appends the piece first and then measures it from `start`, so a span counts decoded UTF-16
    // units and not source bytes: "&mdash;" is 7 bytes long in the source but adds 1 unit.
    int text(MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size) {
        TeamMarkdownBlock &block = currentBlock();
        const qsizetype start = block.text.size();
        int extraFlags = 0;
        switch (type) {
        case MD_TEXT_NULLCHAR:
            block.text += QChar(0xFFFD);
            break;
        case MD_TEXT_BR:
            block.text += u'\n';
            break;
        case MD_TEXT_SOFTBR:
            block.text += u' ';
            break;
        case MD_TEXT_ENTITY:
            block.text += decodeEntity(text, size);
            break;
        case MD_TEXT_HTML:
            extraFlags = m_inHtmlBlock ? TeamInlineFlags::BlockHTML : TeamInlineFlags::InlineHTML;
            appendUtf8(block.text, text, size);
            break;
        default:
            appendUtf8(block.text, text, size);
            break;
        }
        // Only code spans raise the Code flag; the text of a code block goes without it and is
        // known by its CodeBlock intent.
        addSpan(block, start, flags() | extraFlags);
        return 0;
    }

private:
    struct Table {
        qsizetype firstBlock = 0;
        qint64 identity = 0;
        QList<TeamMarkdownColumn> columns;
        int bodyRows = 0;
        int column = 0;
        bool inHead = false;
    };

    int flags() const {
        int flags = 0;
        if (m_emphasis > 0)
            flags |= TeamInlineFlags::Emphasized;
        if (m_strong > 0)
            flags |= TeamInlineFlags::StronglyEmphasized;
        if (m_code > 0)
            flags |= TeamInlineFlags::Code;
        if (m_strikethrough > 0)
            flags |= TeamInlineFlags::Strikethrough;
        return flags;
    }

    // The one place that gives out identities, so they rise in the order elements open and none is
    // used twice in a parse.
    void push(TeamMarkdownIntent intent) {
        intent.identity = m_nextIdentity++;
        m_open.append(std::move(intent));
        m_chainValid = false;
    }

    void pop() {
        m_open.removeLast();
        m_chainValid = false;
    }

    // The open elements, innermost first; shared by every block filed under the same elements.
    const QList<TeamMarkdownIntent> &chain() {
        if (!m_chainValid) {
            m_chain = QList<TeamMarkdownIntent>(m_open.crbegin(), m_open.crend());
            m_chainValid = true;
        }
        return m_chain;
    }

    // A tight list item holds its text without a paragraph; give that text one of its own, as a loose
    // item's has, so every list paragraph reads the same.
    TeamMarkdownBlock &currentBlock() {
        if (!m_open.isEmpty() && m_open.last().kind == Kind::ListItem) {
            TeamMarkdownIntent paragraph;
            paragraph.kind = Kind::Paragraph;
            push(paragraph);
            // md4c sends no leave callback for this paragraph, so the flag tells
            // closeImplicitParagraph to pop it at the next block event.
            m_implicitParagraph = true;
        }
        const qint64 identity = m_open.isEmpty() ? 0 : m_open.last().identity;
        // Identities are not reused, so comparing with the last block is enough: the pieces of one
        // paragraph gather in one block, and a new element starts another. The returned reference
        // holds until the next block is appended.
        if (blocks.isEmpty() || blocks.last().id != identity)
            blocks.append(TeamMarkdownBlock{identity, {}, {}, chain()});
        return blocks.last();
    }

    void closeImplicitParagraph() {
        if (m_implicitParagraph) {
            pop();
            m_implicitParagraph = false;
        }
    }

    void addSpan(TeamMarkdownBlock &block, qsizetype start, int flags) {
        const int length = int(block.text.size() - start);
        const ParsedLink link = m_links.empty() ? ParsedLink{} : m_links.back();
        // Plain text gets no span; the gaps between spans stand for it.
        if (length <= 0 || (flags == 0 && link.url.isEmpty()))
            return;
        if (!block.spans.isEmpty()) {
            TeamMarkdownSpan &last = block.spans.last();
            // Text arrives in pieces, split at references and line breaks. In "**a&amp;b**" the
            // pieces "a", "&" and "b" touch and agree in style and link, so they end as one span
            // with start 0, length 3 and flags 2.
            if (last.start + last.length == start && last.flags == flags && last.link == link.url &&
                last.written == link.written) {
                last.length += length;
                return;
            }
        }
        block.spans.append(TeamMarkdownSpan{int(start), length, flags, link.url, link.written});
    }

    void dropFinalNewline(qint64 identity) {
        // An element that produced no text has no block, and the block before it must stay
        // untouched.
        if (blocks.isEmpty() || blocks.last().id != identity)
            return;
        TeamMarkdownBlock &block = blocks.last();
        QString &text = block.text;
        if (!text.endsWith(u'\n'))
            return;
        text.chop(1);
        const int end = int(text.size());
        // Spans are cut to the shortened text: for "<hr>\n" a span of length 5 becomes 4. Walking
        // backwards lets removeAt run without shifting the spans still to be visited.
        for (qsizetype i = block.spans.size() - 1; i >= 0; --i) {
            TeamMarkdownSpan &span = block.spans[i];
            span.length = qMin(span.length, end - span.start);
            if (span.length <= 0)
                block.spans.removeAt(i);
        }
    }

    // A table's column alignments are known only once its header row has been read.
    void finishTable(const Table &table) {
        // Blocks made before the table opened cannot hold its intent, so the search starts at the
        // first one made since. The identity picks out this table's own intent in each chain.
        for (qsizetype b = table.firstBlock; b < blocks.size(); ++b)
            for (TeamMarkdownIntent &intent : blocks[b].intents)
                if (intent.kind == Kind::Table && intent.identity == table.identity)
                    intent.columns = table.columns;
    }

    QList<TeamMarkdownBlock> blocks;
    QList<TeamMarkdownIntent> m_open; // outermost first
    std::vector<bool> m_pushed;       // per element md4c opened: whether it has an intent
    QList<TeamMarkdownIntent> m_chain;
    bool m_chainValid = false;
    bool m_implicitParagraph = false;
    bool m_inHtmlBlock = false;
    // Starts at 1, as 0 is the id of a block with no enclosing element.
    qint64 m_nextIdentity = 1;
    std::vector<int> m_lists; // the next ordinal of each open list
    std::vector<Table> m_tables;
    struct ParsedLink {
        QUrl url;
        QString written;
    };
    std::vector<ParsedLink> m_links;
    int m_emphasis = 0;
    int m_strong = 0;
    int m_code = 0;
    int m_strikethrough = 0;
};

// md4c takes plain functions and an opaque pointer; this one and those after it forward each event
// to the Builder behind that pointer. A nonzero result would stop the parse, and the Builder's
// handlers return 0.
int enterBlock(MD_BLOCKTYPE type, void *detail, void *builder) {
    return static_cast<Builder *>(builder)->enterBlock(type, detail);
}
int leaveBlock(MD_BLOCKTYPE type, void *, void *builder) {
    return static_cast<Builder *>(builder)->leaveBlock(type);
}
int enterSpan(MD_SPANTYPE type, void *detail, void *builder) {
    return static_cast<Builder *>(builder)->enterSpan(type, detail);
}
int leaveSpan(MD_SPANTYPE type, void *, void *builder) {
    return static_cast<Builder *>(builder)->leaveSpan(type);
}
int text(MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size, void *builder) {
    return static_cast<Builder *>(builder)->text(type, text, size);
}

} // namespace

std::optional<QList<TeamMarkdownBlock>> parseTeamMarkdown(const QByteArray &utf8) {
    if (utf8.size() > qsizetype(UINT_MAX)) // md4c counts in 32 bits
        return std::nullopt;
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH;
    parser.enter_block = enterBlock;
    parser.leave_block = leaveBlock;
    parser.enter_span = enterSpan;
    parser.leave_span = leaveSpan;
    parser.text = text;
    Builder builder;
    // A nonzero result means the parse was broken off, so the partly filled builder is discarded
    // and the caller gets nothing instead of half a document.
    if (md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, &builder) != 0)
        return std::nullopt;
    return builder.take();
}

} // namespace kelm
