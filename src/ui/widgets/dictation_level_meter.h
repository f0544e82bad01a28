// The live input meter of a recording: one capsule a level, oldest on the left.
#pragma once

#include <QList>
#include <QWidget>

namespace kelm {

class DictationLevelMeter : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 34;
    static constexpr int spacing = 3;

    explicit DictationLevelMeter(QWidget *parent = nullptr);

    void setLevels(const QList<double> &levels);
    const QList<double> &levels() const { return m_levels; }

    // Bars share what the row leaves over, never thinner than 2 px; quiet still shows 3 px.
    static double barWidth(int availableWidth, qsizetype bars);
    static double barHeight(double level);

    QSize sizeHint() const override { return {240, height}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<double> m_levels;
};

} // namespace kelm
