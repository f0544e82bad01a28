// When a paste into an entry title is a Markdown-style list that becomes entries of its own.
#pragma once

#include <QString>

namespace kelm {

// True when the text starts, after any white space, with a list item: "-", "*" or "+" and white space
// (optionally a checkbox such as "[ ]" or "[x]"), or digits with "." or ")" and white space. Only the
// start is read, so the cost does not grow with the text.
bool looksLikeMarkdownList(const QString &text);

// A list paste replaces the whole title: the title is empty, or all of it is selected.
bool listPasteApplies(qsizetype titleLength, qsizetype selectionLength);

} // namespace kelm
