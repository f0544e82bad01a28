// Whether a screen or sheet of the main window has come with what it loads, so that sweeps wait for that
// rather than for a time that a loaded machine outlasts.
#pragma once

#include "shell/detail_view.h"
#include "state/detail_route.h"

#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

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

} // namespace kelm::test
