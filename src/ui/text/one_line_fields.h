// A field of one line holds one line: what is pasted, dropped or set into a line edit has its line breaks
// folded into spaces. The field draws a break as a space, so without this a name would be saved with breaks
// that nobody saw, and grow every place that shows it. A paste or a drop is folded before the field takes
// it, so that what the field hands on as edited is one line and its Undo takes the paste back.
#pragma once

#include <QString>

class QLineEdit;

namespace kelm::ui {

// `text` with each line break between words, and the blanks around it, made one space; breaks at its start
// or end, with the blanks beside them, gone.
QString foldedOntoOneLine(const QString &text);

// Puts the rule in for every line edit of the application, once.
void keepFieldsOnOneLine();

// For a field that makes something of several pasted lines itself (an outline title makes a list of them):
// its pastes and drops reach it as they are, and only what it then holds is folded.
void takePastedLinesItself(QLineEdit &field);

} // namespace kelm::ui
