// A pop-up button of names people give: the chosen name ends in "…" within the button rather than running
// under its arrow, a long name does not widen the button, and the list it opens is no wider than a menu
// of names, each cut with "…" and offered whole as its help.
#pragma once

#include <QComboBox>

namespace kelm::ui {

class NameComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit NameComboBox(QWidget *parent = nullptr);

    // The chosen text as drawn in the present width.
    QString shownText() const;

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kelm::ui
