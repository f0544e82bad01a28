// A link in a sheet's text that goes somewhere outside the application: drawn as a link, reached with Tab,
// followed with Space or Return, and read by assistive technologies as a link that can be followed.
#pragma once

#include <QPushButton>

namespace kelm::ui {

// Reads every LinkButton as a link; once for the application.
void installLinkButtonAccessibility();

class LinkButton : public QPushButton {
    Q_OBJECT
public:
    explicit LinkButton(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kelm::ui
