// Cutting dictated text by what a person counts as characters (extended grapheme clusters), so a cut
// never splits an emoji, its skin tone or a combining mark from its base.
#pragma once

#include <QString>

namespace kelm {

// The first `limit` user-perceived characters of `text`.
QString firstGraphemes(const QString &text, qsizetype limit);

} // namespace kelm
