// A small RTF writer for copied transcript text: paragraphs with bold, italic, struck and monospaced
// runs, in Unicode. Qt reads RTF nowhere and writes none, so the clipboard's rich text comes from here.
#pragma once

#include <QByteArray>

class QTextDocument;

namespace kelm {

namespace TeamRtfWriter {
QByteArray write(const QTextDocument &document);
} // namespace TeamRtfWriter

} // namespace kelm
