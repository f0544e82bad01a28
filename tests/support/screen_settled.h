// Whether a screen or sheet of the main window has come with what it loads, so that sweeps wait for that
// rather than for a time that a loaded machine outlasts.
#pragma once

#include "shell/detail_view.h"
#include "state/detail_route.h"
#include "test_support.h"

#include <QAbstractButton>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>

namespace kelm::test {

// The texts shown in `root` that say something is still on its way ("Loading builds…").
inline QStringList loadingTexts(const QWidget &root) {
    QStringList texts;
    for (const QLabel *label : root.findChildren<QLabel *>())
        if (label->isVisible() && label->text().startsWith(QLatin1String("Loading")))
            texts.append(label->text());
    return texts;
}

// What `window` still lacks before it shows `screen` built, with nothing on it loading; empty once it
// does.
inline QString screenNotSettled(const QWidget &window, DetailScreen screen) {
    const auto *detail = window.findChild<DetailView *>();
    if (!detail)
        return QStringLiteral("the window has no detail view");
    if (detail->route().screen != screen || !detail->screen() || !detail->screen()->isVisible())
        return QStringLiteral("the screen is not shown");
    if (const QStringList loading = loadingTexts(*detail->screen()); !loading.isEmpty())
        return QStringLiteral("the screen still shows \"%1\"").arg(loading.join(QStringLiteral("\", \"")));
    return {};
}

// What `sheet` still lacks before it is on show with nothing on it loading; empty once it is.
inline QString sheetNotSettled(const QWidget &sheet) {
    if (!sheet.isVisible())
        return QStringLiteral("the sheet is not shown");
    if (const QStringList loading = loadingTexts(sheet); !loading.isEmpty())
        return QStringLiteral("the sheet still shows \"%1\"").arg(loading.join(QStringLiteral("\", \"")));
    return {};
}

// Where each widget of `window` lies, whether it shows, has the focus and is enabled, with the labels' and
// buttons' texts: equal prints mean a round of the loop moved, resized, showed, hid, focused, enabled or
// reworded nothing.
inline QString layoutPrint(const QWidget &window) {
    QString print;
    for (const QWidget *widget : window.findChildren<QWidget *>()) {
        const QRect place = widget->geometry();
        print += QStringLiteral("%1 %2,%3 %4x%5 %6%7%8")
                     .arg(QString::fromLatin1(widget->metaObject()->className()))
                     .arg(place.x())
                     .arg(place.y())
                     .arg(place.width())
                     .arg(place.height())
                     .arg(widget->isVisible())
                     .arg(widget->hasFocus())
                     .arg(widget->isEnabled());
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            print += QLatin1Char(' ') + label->text();
        else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            print += QLatin1Char(' ') + button->text();
        print += QLatin1Char('\n');
    }
    return print;
}

// Spins the loop until what was posted to it has been delivered and one more such round changes nothing in
// `window`: the layouts, elisions and focus that a step hands on have come. False when that takes longer
// than `limit`.
[[nodiscard]] inline bool settleLayout(const QWidget &window,
                                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    QString print = layoutPrint(window);
    return spinUntil(
        [&] {
            if (!spinPastPosted(limit))
                return false;
            QString now = layoutPrint(window);
            const bool same = now == print;
            print = std::move(now);
            return same;
        },
        limit);
}

// Spins the loop until `window` has taken in what its last step handed on: nothing on it loading, and its
// layout settled (settleLayout). Empty once it has, else what it still lacked when the time ran out.
inline QString settleWindow(const QWidget &window,
                            std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    QString lack;
    if (!spinUntil([&] { return (lack = sheetNotSettled(window)).isEmpty(); }, limit))
        return lack;
    if (!settleLayout(window, limit))
        return QStringLiteral("the window's layout kept changing");
    return {};
}

} // namespace kelm::test
