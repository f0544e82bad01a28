/*
 * Turns a text document into RTF bytes, block by block and fragment by fragment. Bold, italic,
 * strikethrough and fixed-width text are carried over; other formatting is not.
 */
#include "team/conversation/team_rtf_writer.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

namespace kelm {

namespace {

void escape(QByteArray &out, const QString &text) {
    for (const QChar c : text) {
        const ushort code = c.unicode();
        if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}')) {
            out += '\\';
            out += char(code);
        } else if (c == QLatin1Char('\t')) {
            out += "\\tab ";
        } else if (c == QChar::LineSeparator || c == QLatin1Char('\n')) {
            out += "\\line ";
        } else if (code >= 0x20 && code < 0x80) {
            out += char(code);
        } else if (code >= 0x20 || code == 0) {
            // RTF's \u takes a signed 16-bit value; "?" is what readers without Unicode show.
            out += "\\u" + QByteArray::number(static_cast<qint16>(code)) + '?';
        }
    }
}

} // namespace

QByteArray TeamRtfWriter::write(const QTextDocument &document) {
    QByteArray out =
        "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}{\\f1\\fmodern "
        "Courier;}}\\f0\\fs24 ";
    bool firstBlock = true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Separates paragraphs rather than ending them: three blocks give two \par.
        if (!firstBlock)
            out += "\\par\n";
        firstBlock = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            const bool bold = format.fontWeight() >= QFont::DemiBold;
            const bool italic = format.fontItalic();
            const bool struck = format.fontStrikeOut();
            // "ono" without its first letter matches both "Mono" and "monospace" in a
            // case-sensitive search.
            const bool mono =
                format.fontFixedPitch() ||
                format.fontFamilies().toStringList().join(QLatin1Char(',')).contains(QLatin1String("ono"));
            // The braces form a group, so the styles set inside end with this fragment.
            out += '{';
            if (bold)
                out += "\\b";
            if (italic)
                out += "\\i";
            if (struck)
                out += "\\strike";
            if (mono)
                out += "\\f1";
            out += ' ';
            escape(out, fragment.text());
            out += '}';
        }
    }
    out += "}";
    return out;
}

} // namespace kelm
