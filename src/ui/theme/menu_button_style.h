// The application's style over the platform's: a button that opens a menu makes room for its arrow.
#pragma once

#include <QProxyStyle>

namespace kelm::ui {

// A tool button whose whole face opens a menu draws the menu's arrow in its own corner; the platform's style
// gives the arrow no room of its own, so it is drawn over the end of the button's text.
class MenuButtonStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
};

// Puts the style over the application's own, once.
void giveMenuArrowsRoom();

} // namespace kelm::ui
