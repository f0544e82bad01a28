// The few text styles the application uses, derived from the desktop's fonts and palette so that they
// follow the user's size and light or dark choice.
#pragma once

#include <QColor>
#include <QFont>

class QFrame;
class QLabel;
class QProgressBar;
class QString;
class QWidget;

namespace kelm::ui {

enum class TextStyle {
    Title1,   // window headlines
    Title2,   // sheet and empty-state titles
    Headline, // bold body
    Body,
    Callout, // a little smaller than body
    Caption, // small print
};

QFont font(TextStyle style, const QFont &base);
QFont font(TextStyle style);
// Text that should recede: captions, explanations, placeholders.
QColor secondaryTextColor(const QWidget *widget);
void makeSecondary(QLabel *label);
// A warning colour that reads on both light and dark backgrounds.
QColor errorColor(const QWidget *widget);
QColor attentionColor(); // orange

// A wrapping label (a WrappingLabel) that shows its text as typed, never as markup, and breaks a word
// longer than its line; selectable by mouse and keyboard when asked. Told not to wrap, it elides.
QLabel *plainLabel(const QString &text, QWidget *parent, bool selectable = false);
// A plain label in one of the text styles; a secondary one recedes like a caption.
QLabel *styledLabel(const QString &text, TextStyle style, QWidget *parent, bool secondary = false,
                    bool selectable = false);
// Holds a label made by plainLabel that shows a name as long as the core takes (thousands of characters)
// to `lines` lines, the last ending in "…" where the text goes on and the whole text then its help: a
// heading over the rest of a sheet, which would otherwise push the rest, its buttons with it, off the sheet.
void holdToLines(QLabel *label, int lines = 3);
// A one-pixel horizontal rule between sections.
QFrame *divider(QWidget *parent);
// A sheet's title: Title2 in semibold.
QLabel *sheetTitle(const QString &text, QWidget *parent);
// A small indeterminate bar for work whose length is unknown; callers show it only while busy.
QProgressBar *busyIndicator(QWidget *parent);

} // namespace kelm::ui
