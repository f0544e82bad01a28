#include "team/conversation/team_usage_view.h"

#include "model/epoch_date.h"
#include "model/text_parts.h"
#include "model/time_label.h"
#include "model/timestamps.h"
#include "ui/text/menu_text.h"
#include "ui/text/ui_style.h"

#include <QDateTime>
#include <QLocale>
#include <QMenu>
#include <QRegularExpression>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include <algorithm>
#include <cmath>

namespace kelm::usage {

QString windowLabel(const TeamRateWindow &window) {
    if (!window.windowDurationMins)
        return QStringLiteral("Usage");
    const qint64 minutes = *window.windowDurationMins;
    if (minutes == 10080)
        return QStringLiteral("Weekly");
    if (minutes % 60 == 0)
        return QString::number(minutes / 60) + QLatin1Char('h');
    return QString::number(minutes) + QLatin1Char('m');
}

int remainingPercent(const TeamRateWindow &window) {
    const double left = std::round(100.0 - window.usedPercent); // halves away from zero
    if (!std::isfinite(left))
        return window.usedPercent > 0 ? 0 : 100;
    return int(std::clamp(left, 0.0, 100.0));
}

namespace {

bool hasWindow(const TeamRateLimits &limits) {
    return limits.primary || limits.secondary;
}

QList<TeamRateWindow> windowsOf(const TeamRateLimits &limits) {
    QList<TeamRateWindow> windows;
    if (limits.primary)
        windows.append(*limits.primary);
    if (limits.secondary)
        windows.append(*limits.secondary);
    return windows;
}

} // namespace

QString resetText(double resetsAt, const QLocale &locale) {
    const QDateTime at = localTimeFromEpochSeconds(resetsAt);
    return QStringLiteral("Resets ") + abbreviatedDate(at.date(), locale) + QStringLiteral(", ") +
           shortTimeLabel(at.time(), locale);
}

QList<QPair<QString, TeamRateLimits>> buckets(const TeamState &state) {
    QList<QPair<QString, TeamRateLimits>> result;
    if (state.rateLimitsByLimitId) {
        // QMap keeps its keys in code-point order.
        for (auto it = state.rateLimitsByLimitId->cbegin(); it != state.rateLimitsByLimitId->cend(); ++it) {
            if (hasWindow(it.value()))
                result.append({it.key(), it.value()});
        }
    }
    if (result.isEmpty() && state.rateLimits && hasWindow(*state.rateLimits))
        result.append({state.rateLimits->limitId.value_or(QStringLiteral("Codex")), *state.rateLimits});
    return result;
}

std::optional<QString> chipText(const TeamState &state) {
    const QList<QPair<QString, TeamRateLimits>> all = buckets(state);
    if (all.isEmpty())
        return std::nullopt;
    const TeamRateLimits &limits =
        state.rateLimits && hasWindow(*state.rateLimits) ? *state.rateLimits : all.first().second;
    QStringList pieces;
    for (const TeamRateWindow &window : windowsOf(limits))
        pieces.append(windowLabel(window) + QLatin1Char(' ') + QString::number(remainingPercent(window)) +
                      QStringLiteral("% left"));
    return joinedParts(pieces);
}

} // namespace kelm::usage

namespace kelm {

TeamUsageView::TeamUsageView(QWidget *parent)
    : QToolButton(parent) {
    setObjectName(QStringLiteral("usageChip"));
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setFont(ui::font(ui::TextStyle::Caption, font()));
    setMenu(new QMenu(this));
}

void TeamUsageView::show(const TeamState &state) {
    const std::optional<QString> text = usage::chipText(state);
    QMenu *items = menu();
    items->clear();
    if (!text) {
        setText(QStringLiteral("Usage unavailable"));
        setToolTip(QStringLiteral("Codex has not reported account usage limits for this connection."));
        setPopupMode(QToolButton::DelayedPopup);
        setEnabled(false);
        return;
    }
    setEnabled(true);
    setPopupMode(QToolButton::InstantPopup);
    setText(*text);
    setToolTip(QStringLiteral("Account allowance remaining; click for reset times"));
    const QLocale locale;
    for (const auto &[id, limits] : usage::buckets(state)) {
        ui::addMenuSection(*items, limits.limitName.value_or(id));
        for (const std::optional<TeamRateWindow> &window : {limits.primary, limits.secondary}) {
            if (!window)
                continue;
            items->addAction(usage::windowLabel(*window) + QStringLiteral(": ") +
                             QString::number(usage::remainingPercent(*window)) +
                             QStringLiteral("% remaining"));
            if (window->resetsAt) {
                items->addAction(usage::resetText(*window->resetsAt, locale));
            }
        }
    }
    if (state.rateLimitsUpdatedAt) {
        if (const std::optional<QDateTime> updated = parseTimestamp(*state.rateLimitsUpdatedAt))
            items->addAction(QStringLiteral("Updated ") +
                             shortTimeLabel(updated->toLocalTime().time(), locale));
    }
}

namespace {
constexpr int usageArrowSize = 7;
constexpr int usageArrowGap = 4;
} // namespace

int TeamUsageView::arrowRoom() const {
    return menu() ? usageArrowGap + usageArrowSize : 0;
}

QSize TeamUsageView::sizeHint() const {
    QSize size = QToolButton::sizeHint();
    size.rwidth() += arrowRoom();
    return size;
}

QSize TeamUsageView::minimumSizeHint() const {
    return sizeHint();
}

QRect TeamUsageView::arrowRect() const {
    if (!menu())
        return {};
    const int right =
        width() - (QToolButton::sizeHint().width() - fontMetrics().horizontalAdvance(text())) / 2;
    return QRect(right - usageArrowSize, (height() - usageArrowSize) / 2 + 1, usageArrowSize, usageArrowSize);
}

QRect TeamUsageView::textRect() const {
    return rect().adjusted(0, 0, -arrowRoom(), 0);
}

void TeamUsageView::paintEvent(QPaintEvent *) {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The style's own arrow sits in the button's corner, over the text; this one follows the text.
    option.features &= ~QStyleOptionToolButton::HasMenu;
    const QString text = option.text;
    option.text.clear();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    option.text = text;
    option.rect = textRect();
    painter.drawControl(QStyle::CE_ToolButtonLabel, option);
    if (menu()) {
        QStyleOption arrow;
        arrow.initFrom(this);
        arrow.rect = arrowRect();
        painter.drawPrimitive(QStyle::PE_IndicatorArrowDown, arrow);
    }
}

} // namespace kelm
