// The body of a sheet that may hold more than the smallest window shows: as tall as its content asks
// where the sheet has the room, and scrolling past that, while the sheet's buttons stay below it.
#pragma once

#include <QScrollArea>

namespace kelm::ui {

class SheetScrollArea : public QScrollArea {
public:
    // Takes `body`; scrolls up and down only.
    explicit SheetScrollArea(QWidget *body, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
};

} // namespace kelm::ui
