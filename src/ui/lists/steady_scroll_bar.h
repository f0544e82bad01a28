#pragma once

#include <QRect>
#include <QScrollBar>

namespace kelm {

// A scroll bar that repaints on a change of range, value or steps only when that shows: in a list of
// thousands of rows an inserted row moves the handle by less than a pixel, and painting a tall bar again
// costs more than painting the rows that did change.
class SteadyScrollBar : public QScrollBar {
    Q_OBJECT

public:
    explicit SteadyScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // What a change of range, value or steps can alter in the drawn bar.
    struct Look {
        QRect handle;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look &) const = default;
    };
    Look currentLook() const;

    Look m_painted;
    bool m_paintedOnce = false;
};

} // namespace kelm
