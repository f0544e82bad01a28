// The text of the dictation page: the document around its script, its origin, and how a value enters a
// script the recorder runs in it.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace kelm {

// A host in the reserved ".invalid" domain: it can never resolve, so the page can reach nothing.
inline constexpr const char *dictationPageHost = "dictation.kelm.invalid";
QUrl dictationPageOrigin();

// The whole document: a strict content policy and the script, verbatim.
QString dictationPageDocument(const QString &script);

// `text` as a JavaScript string literal that cannot end a script element or break a line.
QString scriptStringLiteral(const QString &text);

// The bundled page script, or nothing when it is missing or not UTF-8.
std::optional<QString> bundledDictationScript();

} // namespace kelm
