// Counts agree with their noun and the parts of a line are joined by one rule that leaves out the empty
// ones. The helpers are checked on their own, and the sources are read for texts still put together by
// hand, so that a new one fails here rather than reading "1 agents", "Build ·" or "()" on screen.
#include "platform/text_parts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kelm {
namespace {

// A piece of only spaces counts as empty: "Ada", "  ", "Website" gives two parts and one
// separator, not three parts and two.
TEST(TextPartsTest, JoinsOnlyTheNonEmptyPieces) {
    struct Case {
        QStringList parts;
        QString joined;
    };
    const Case cases[] = {
        {{"Build 12", "Beta"}, "Build 12 \u00b7 Beta"},
        {{"Build 12", ""}, "Build 12"},
        {{"", "Beta"}, "Beta"},
        {{"", "", ""}, ""},
        {{"Ada", "  ", "Website"}, "Ada \u00b7 Website"},
        {{}, ""},
        {{"a", "b", "c"}, "a \u00b7 b \u00b7 c"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(joinedParts(c.parts), c.joined) << c.parts.join('|').toStdString();
    // A separator given by the caller follows the same rule, so an empty second piece leaves no
    // trailing space after "Build".
    EXPECT_EQ(joinedParts({QStringLiteral("Build"), QString()}, QStringLiteral(" ")), "Build");
    EXPECT_EQ(joinedParts({QStringLiteral("Build"), QStringLiteral("7")}, QStringLiteral(" ")), "Build 7");
}

// A blank note drops the brackets and the space before them, and a note without a text stands
// alone with no leading space.
TEST(TextPartsTest, ANoteInBracketsOnlyWhenThereIsOne) {
    EXPECT_EQ(withNote("1.2", "34"), "1.2 (34)");
    EXPECT_EQ(withNote("1.2", ""), "1.2");
    EXPECT_EQ(withNote("1.2", " "), "1.2");
    EXPECT_EQ(withNote("", "34"), "(34)");
    EXPECT_EQ(withNote("", ""), "");
}

// Only exactly 1 takes the singular; 0 and -1 take the plural.
TEST(TextPartsTest, CountsAgreeWithTheirNoun) {
    EXPECT_EQ(countText(0, "agent", "agents"), "0 agents");
    EXPECT_EQ(countText(1, "agent", "agents"), "1 agent");
    EXPECT_EQ(countText(2, "agent", "agents"), "2 agents");
    EXPECT_EQ(countText(-1, "agent", "agents"), "-1 agents");
}

// The source without its comments, so that an example in a comment is not taken for code; a "//" or "/*"
// inside a string or character literal is kept.
QString codeOf(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    QString code;
    code.reserve(text.size());
    // Null outside a literal, otherwise the quote character that opened it, so a " inside '...'
    // does not end it.
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        if (!quote.isNull()) {
            code.append(c);
            // An escape is copied together with the character after it, so \" does not close the
            // string. A line end closes an open literal, which keeps one unmatched quote from
            // hiding the rest of the file.
            if (c == u'\\' && !next.isNull())
                code.append(text.at(++i));
            else if (c == quote || c == u'\n')
                quote = QChar();
        } else if (c == u'/' && next == u'/') {
            // Stops on the line end, which the append below puts back and the loop's own step then
            // passes.
            while (i < text.size() && text.at(i) != u'\n')
                ++i;
            code.append(u'\n');
        } else if (c == u'/' && next == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? text.size() : end + 2;
            // Keeps the comment's line ends so that later line numbers stay right: a comment over
            // three lines leaves two. One that is never closed runs to the end of the text.
            code.append(QString(text.mid(i, stop - i).count(u'\n'), u'\n'));
            // One short of the stop, because the loop adds one before it reads on.
            i = stop - 1;
        } else {
            // An apostrophe right after a letter or digit opens nothing, as in the digit separator
            // of 10'000.
            if ((c == u'"' || c == u'\'') && !(c == u'\'' && i > 0 && text.at(i - 1).isLetterOrNumber()))
                quote = c;
            code.append(c);
        }
    }
    return code;
}

// Each way a count or a join was built by hand before, and what it looked like on screen.
struct HandBuilt {
    const char *kind;
    const char *looked;
    QRegularExpression pattern;
};

// The order matters: the test below pairs each kind with the sample at the same index. The
// patterns are built once, on the first call.
const QList<HandBuilt> &handBuiltKinds() {
    static const QString literal = QStringLiteral(R"re("(?:[^"\\\n]|\\.)*")re");
    // Sources are read as written, so the dot may be the character itself or its spelled-out
    // escape.
    static const QString dot = QStringLiteral(R"re((?:\x{00b7}|\\u00[bB]7))re");
    // Allows one level of brackets within the call: QString::number(list.size()) matches,
    // QString::number(f(g(x))) does not.
    static const QString number = QStringLiteral(R"re(QString::number\((?:[^()]|\([^()]*\))*\))re");
    static const QString wrapped =
        QStringLiteral(R"re((?:QStringLiteral|QString::fromUtf8|QLatin1String)?\(?)re");
    // The lookaheads spare words that end in s without being plural nouns, such as "is" and
    // "adds". A separator with text on both sides in one literal is not matched, and neither is a
    // bracket followed by QString::number, which is never empty.
    static const QList<HandBuilt> kinds{
        {"a part joined to a separator", "\"Build \u00b7\" when the part after it is empty",
         QRegularExpression(
             QStringLiteral(R"re("\s%1\s*(?:[^"\\\n]|\\.)*"|"(?:[^"\\\n]|\\.)*\s%1\s")re").arg(dot))},
        {"a number before a plural noun", "\"1 agents\"",
         QRegularExpression(number + QStringLiteral(R"re(\s*\+\s*)re") + wrapped +
                            QStringLiteral(R"re(" (?!is\b|was\b|has\b)[a-z]+s\b)re"))},
        {"a plural chosen by hand", "a second rule of its own beside the shared one",
         QRegularExpression(
             QStringLiteral(R"re(==\s*1\s*\?\s*(?:QStringLiteral|QString::fromUtf8|QLatin1String|"))re"))},
        {"a number in a template before a plural noun", "\"This collection contains 1 entries\"",
         QRegularExpression(QStringLiteral(
             R"re("(?:[^"\\\n]|\\.)*(?<![/\d])%\d (?!is\b|adds\b|sends\b)[a-z]+(?:s|ies)\b)re"))},
        {"a note in brackets", "\"()\" when the note is empty",
         QRegularExpression(QStringLiteral(R"re(\s\("\)?\s*\+(?!\s*QString::number))re"))},
    };
    return kinds;
}

TEST(TextPartsTest, NoSourceBuildsACountOrAJoinByHand) {
    const QDir root(QStringLiteral(KELM_SOURCE_DIR));
    // Each kind is shown to catch what it is for, so that a pattern that matches nothing cannot pass.
    const QStringList faults{
        QStringLiteral(R"(return name + QStringLiteral(" \u00b7 ") + title;)"),
        QStringLiteral(R"(return QString::number(count) + QStringLiteral(" agents, ");)"),
        QStringLiteral(
            R"(return QString::number(n) + (n == 1 ? QStringLiteral(" task") : QStringLiteral(" tasks"));)"),
        QStringLiteral(R"(QStringLiteral("This collection contains %1 entries.").arg(n);)"),
        QStringLiteral(R"(return version + QStringLiteral(" (") + build + QLatin1Char(')');)"),
    };
    // A new kind needs its sample at the same position in faults, or this loop would read past the
    // end of the list.
    for (qsizetype i = 0; i < handBuiltKinds().size(); ++i)
        EXPECT_TRUE(handBuiltKinds()[i].pattern.match(faults[i]).hasMatch()) << handBuiltKinds()[i].kind;
    // Texts with nothing that can be empty or counted one: a fraction, the names of keys.
    const QStringList fixed{QStringLiteral("%1/%2 tasks complete"), QStringLiteral("%2 adds a new line"),
                            QStringLiteral("Clean selected (\") + QString::number(")};
    for (const QString &text : fixed) {
        for (const HandBuilt &kind : handBuiltKinds())
            EXPECT_FALSE(kind.pattern.match(QLatin1Char('"') + text).hasMatch())
                << kind.kind << ": " << text.toStdString();
    }

    QStringList found;
    int files = 0;
    QDirIterator it(root.filePath(QStringLiteral("src")), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = root.relativeFilePath(path);
        // These two headers are exempt from the scan and are not counted in files.
        if (relative == QLatin1String("src/platform/text_parts.h") ||
            relative == QLatin1String("src/platform/count_text.h"))
            continue;
        ++files;
        const QString code = codeOf(path);
        for (const HandBuilt &kind : handBuiltKinds()) {
            QRegularExpressionMatchIterator matches = kind.pattern.globalMatch(code);
            while (matches.hasNext()) {
                const QRegularExpressionMatch match = matches.next();
                const int line = int(code.left(match.capturedStart()).count(QLatin1Char('\n'))) + 1;
                // The matched source goes in with the last call, since it may itself hold a %1
                // that a later arg would replace.
                found.append(QStringLiteral("%1:%2: %3 (reads like %4): %5")
                                 .arg(relative)
                                 .arg(line)
                                 .arg(QLatin1String(kind.kind), QString::fromUtf8(kind.looked),
                                      match.captured(0).simplified()));
            }
        }
    }
    // A wrong folder would yield no files and so no findings, which would look like a pass.
    EXPECT_GT(files, 100) << "the sources were not found under " << KELM_SOURCE_DIR;
    EXPECT_TRUE(found.isEmpty()) << "Texts built by hand; use countText, joinedParts or withNote:\n"
                                 << found.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace kelm
