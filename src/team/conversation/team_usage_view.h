// The usage chip of the conversation bar: the allowance left in each window of the account's limits, with a
// menu of every limit bucket and when its windows reset.
#pragma once

#include "model/team_records.h"

#include <QList>
#include <QLocale>
#include <QPair>
#include <QToolButton>

namespace kelm {

namespace usage {
// "Usage" without a length, "Weekly" for 10080 minutes, whole hours as "5h", else minutes as "90m".
QString windowLabel(const TeamRateWindow &window);
// 100 minus the used share, rounded half away from zero and held to 0…100.
int remainingPercent(const TeamRateWindow &window);
// The buckets the menu lists: those of the map that have a window, by key; else the current limits.
QList<QPair<QString, TeamRateLimits>> buckets(const TeamState &state);
// The chip's text, or none when no limits were reported.
std::optional<QString> chipText(const TeamState &state);
// "Resets " and the instant as an abbreviated date with a short time, in `locale` and the local time zone.
QString resetText(double resetsAt, const QLocale &locale);
} // namespace usage

class TeamUsageView : public QToolButton {
    Q_OBJECT
public:
    explicit TeamUsageView(QWidget *parent = nullptr);

    void show(const TeamState &state);

    // Room for the menu's arrow after the text, which the style would otherwise draw over its last letter.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Where the text and the arrow are drawn.
    QRect textRect() const;
    QRect arrowRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int arrowRoom() const;
};

} // namespace kelm
