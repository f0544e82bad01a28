// A link in a sheet's text that goes somewhere outside the application: drawn as a link, reached with Tab,
// followed with Space or Return, and read by assistive technologies as a link that can be followed. Its text
// takes names as written (ui::asWritten) like any button's. Given less width than its text needs, it ends
// the text in "…" and offers the whole text as its help.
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
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_help; // the help this link gave itself while its text is cut
};

} // namespace kelm::ui
