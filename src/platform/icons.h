// The one place that turns the symbol names the screens use into icons: the desktop theme's icon when
// it has one, else a bundled monochrome drawing tinted with the palette's text colour.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace kelm {

class BundlePaths;

class Icons {
public:
    // The freedesktop icon name for a symbol, or an empty string for an unknown symbol.
    static QString themeName(const QString &symbol);
    // True when the bundle carries a drawing for the symbol.
    static bool hasBundled(const QString &symbol);

    // The theme's icon, else the bundled drawing in the palette's text colour (following the palette
    // when it changes between light and dark). An unknown symbol gives a neutral placeholder.
    static QIcon icon(const QString &symbol);
    // Always the bundled drawing, in `tint` (for symbols drawn in an accent or a warning colour).
    static QIcon tinted(const QString &symbol, const QColor &tint);

    // The application's own icon, for its windows: the desktop icons `bundle` lays out for the
    // application list (a PNG at each size, else its SVG), or without them the same drawing built into
    // the program, so that the window manager never shows its generic picture.
    static QIcon application(const BundlePaths &bundle);
    static QIcon application();
    // The icon as a notification names it: the bundle's largest PNG as a file address (every notification
    // service reads PNG), else its name in the desktop's icon theme, where app-install.sh puts it.
    static QString applicationIconAddress(const BundlePaths &bundle);
    static QString applicationIconAddress();

    static inline const QString applicationIconName = QStringLiteral("app.corvanta.kelm");
};

} // namespace kelm
