// The longest title or name the core takes, counted as it counts: in code points, so an emoji of two UTF-16
// units is one. A field held to it never sends a title the core refuses for its length.
#pragma once

class QLineEdit;
class QString;

namespace kelm::ui {

inline constexpr int maxTitleCharacters = 2000;

// Typing stops at the limit and a longer paste is cut there, keeping the text around it.
void limitTitleLength(QLineEdit &field);

// `text` with the code points beyond the limit removed just before `position` (where an insertion
// ends), which moves back with them; whole characters only.
void cutToTitleLength(QString &text, int &position);

} // namespace kelm::ui
