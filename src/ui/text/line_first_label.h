// A screen's subtitle: one line where the row has room for it, wrapped only where it has not.
#pragma once

#include "ui/text/ui_style.h"

#include <QLabel>

namespace kelm::ui {

// A wrapping label that asks its layout for the width of its text on one line. A plain wrapping label
// asks for a guessed narrower width, and beside a stretch that guess is all it gets, so it broke its line
// with the rest of the row empty.
class LineFirstLabel : public QLabel {
    Q_OBJECT
public:
    explicit LineFirstLabel(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
};

// A subtitle in `style` and the secondary colour, as plain text.
LineFirstLabel *subtitleLabel(const QString &text, TextStyle style, QWidget *parent);

} // namespace kelm::ui
