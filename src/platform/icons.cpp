/*
 * Turns symbol names into icons, and finds the application's own icon. A symbol is looked up in
 * the desktop's icon theme first; failing that, a bundled SVG is wrapped in an icon engine that
 * renders and colours it on demand and shares the results through QPixmapCache. The application
 * icon comes from the bundle's PNGs, then its scalable SVG, then a drawing compiled into the
 * program. Compiled-in drawings must be registered before their resource paths are read, which the
 * helpers here see to.
 */
#include "platform/icons.h"

#include "platform/bundle_paths.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QUrl>

#include <algorithm>

// The drawings live in a static library: nothing would pull their resource object into the program.
static void initialiseBundledIcons() {
    // This macro declares a function and calls it, so it has to stand outside any namespace;
    // within kelm it would refer to a kelm function that does not exist, and linking would fail.
    Q_INIT_RESOURCE(icons);
}

namespace kelm {

namespace {

void ensureBundledIcons() {
    // A static local is initialised once even when several threads arrive together, so the
    // registration runs on the first call and later calls cost almost nothing.
    static const bool initialised = [] {
        initialiseBundledIcons();
        return true;
    }();
    Q_UNUSED(initialised);
}

QString bundledPath(const QString &symbol) {
    ensureBundledIcons();
    return QStringLiteral(":/icons/") + symbol + QStringLiteral(".svg");
}

// The sizes desktops ask of an application icon: task bars, Alt+Tab and title bars.
constexpr int kApplicationIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The bundle's PNGs of the application icon by their pixel size, smallest first.
QList<std::pair<int, QString>> applicationIconPNGs(const BundlePaths &bundle) {
    QList<std::pair<int, QString>> found;
    const QDir hicolor(bundle.resourcesDirectory() + QStringLiteral("/icons/hicolor"));
    for (const QString &folder : hicolor.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QStringList sides = folder.split(QLatin1Char('x'));
        // Stays false unless toInt runs and succeeds, so folders that are not square sizes are
        // passed over.
        bool ok = false;
        // "48x48" splits into two equal parts and gives 48. "scalable" has one part, "48x32" has
        // unequal ones and "48x48@2" compares "48" with "48@2", so all three give 0 and are
        // skipped.
        const int side = sides.size() == 2 && sides[0] == sides[1] ? sides[0].toInt(&ok) : 0;
        const QString file = hicolor.filePath(folder + QStringLiteral("/apps/") + Icons::applicationIconName +
                                              QStringLiteral(".png"));
        if (ok && side > 0 && QFile::exists(file))
            found.append({side, file});
    }
    // Pairs compare by their number first, so 48 comes before 128, whereas folder names sorted as
    // text would put "128x128" first. applicationIconAddress relies on the last entry being the
    // largest.
    std::sort(found.begin(), found.end());
    return found;
}

// Draws the SVG afresh at each listed size, so small sizes are not scaled down from a large
// picture. An SVG that cannot be read gives a null icon, which Icons::application takes as the
// sign to try its next source.
QIcon renderedApplicationIcon(const QString &svg) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    QIcon icon;
    for (const int side : kApplicationIconSizes) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter, QRectF(0, 0, side, side));
        // Painting has to end before the image is turned into a pixmap.
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// Maps symbols to freedesktop-style theme names. Several symbols may share one theme name, as
// "doc.text" and "note.text" do. A symbol left out still works: its lookup gives an empty string,
// and Icons::icon goes on to the bundled drawing.
const QHash<QString, QString> &themeNames() {
    static const QHash<QString, QString> names{
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh")},
        {QStringLiteral("books.vertical"), QStringLiteral("accessories-dictionary")},
        {QStringLiteral("bubble.left"), QStringLiteral("mail-message-new")},
        {QStringLiteral("calendar.badge.clock"), QStringLiteral("x-office-calendar")},
        {QStringLiteral("checkmark.square"), QStringLiteral("checkbox-checked-symbolic")},
        {QStringLiteral("chevron.down"), QStringLiteral("pan-down-symbolic")},
        {QStringLiteral("chevron.left"), QStringLiteral("go-previous")},
        {QStringLiteral("doc.text"), QStringLiteral("text-x-generic")},
        {QStringLiteral("exclamationmark.circle"), QStringLiteral("dialog-error")},
        {QStringLiteral("flag"), QStringLiteral("flag")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system")},
        {QStringLiteral("hammer"), QStringLiteral("applications-development")},
        {QStringLiteral("info.circle"), QStringLiteral("dialog-information")},
        {QStringLiteral("key.horizontal"), QStringLiteral("dialog-password")},
        {QStringLiteral("link"), QStringLiteral("insert-link")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("system-search")},
        {QStringLiteral("map"), QStringLiteral("mark-location")},
        {QStringLiteral("mic"), QStringLiteral("audio-input-microphone")},
        {QStringLiteral("stop.fill"), QStringLiteral("media-playback-stop")},
        {QStringLiteral("note.text"), QStringLiteral("text-x-generic")},
        {QStringLiteral("person.2"), QStringLiteral("system-users")},
        {QStringLiteral("mic.fill"), QStringLiteral("audio-input-microphone")},
        {QStringLiteral("play.circle"), QStringLiteral("media-playback-start")},
        {QStringLiteral("person.crop.circle.badge.plus"), QStringLiteral("contact-new")},
        {QStringLiteral("plus"), QStringLiteral("list-add")},
        {QStringLiteral("rectangle.3.group"), QStringLiteral("system-run")},
        {QStringLiteral("shippingbox"), QStringLiteral("package-x-generic")},
        {QStringLiteral("sidebar.left"), QStringLiteral("sidebar-show")},
        {QStringLiteral("square.stack"), QStringLiteral("folder")},
        {QStringLiteral("square.stack.3d.up"), QStringLiteral("folder-open")},
        {QStringLiteral("square.stack.3d.up.fill"), QStringLiteral("folder-open")},
        {QStringLiteral("text.alignleft"), QStringLiteral("format-justify-left")},
        {QStringLiteral("trash"), QStringLiteral("user-trash")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("emblem-ok-symbolic")},
        {QStringLiteral("clock"), QStringLiteral("appointment-soon")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("go-down")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("avatar-default")},
        {QStringLiteral("paperplane"), QStringLiteral("mail-send")},
        {QStringLiteral("ellipsis.circle"), QStringLiteral("view-more")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("preferences-other")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning")},
        {QStringLiteral("archivebox"), QStringLiteral("archive-insert")},
        {QStringLiteral("arrow.triangle.branch"), QStringLiteral("vcs-branch")},
        {QStringLiteral("square.and.pencil"), QStringLiteral("document-new")},
        {QStringLiteral("checkmark"), QStringLiteral("object-select")},
        {QStringLiteral("xmark"), QStringLiteral("window-close")},
        {QStringLiteral("arrow.up"), QStringLiteral("go-up")},
        {QStringLiteral("arrow.down"), QStringLiteral("go-down")},
    };
    return names;
}

// Draws a bundled SVG in one colour at any size. Without a fixed tint the colour is read from the
// application palette at paint time, so a switch between light and dark needs no new icons.
class TintedSvgEngine : public QIconEngine {
public:
    TintedSvgEngine(QString path, QColor tint)
        : m_path(std::move(path))
        , m_tint(tint) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override {
        // Rendering at the device's own ratio keeps the drawing sharp: a 16x16 rectangle on a
        // device with ratio 2 is rendered as 32x32 pixels and drawn back into the 16x16 rectangle.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, render(rect.size(), ratio, mode, state));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return render(size, 1.0, mode, state);
    }

    // The copy needs only the path and the tint; pixmaps already rendered are found again through
    // the shared cache.
    QIconEngine *clone() const override { return new TintedSvgEngine(m_path, m_tint); }
    QString key() const override { return QStringLiteral("kelm-tinted-svg"); }

private:
    // An invalid m_tint means "follow the palette". The disabled colour wins even over a fixed
    // tint, while selection changes the colour only of icons without one, so a tinted icon keeps
    // its tint in a selected row.
    QColor colour(QIcon::Mode mode) const {
        const QPalette palette = QGuiApplication::palette();
        QColor colour = m_tint.isValid() ? m_tint : palette.color(QPalette::WindowText);
        if (mode == QIcon::Disabled)
            colour = palette.color(QPalette::Disabled, QPalette::WindowText);
        else if (mode == QIcon::Selected && !m_tint.isValid())
            colour = palette.color(QPalette::HighlightedText);
        return colour;
    }

    QPixmap render(const QSize &size, qreal ratio, QIcon::Mode mode, QIcon::State) const {
        const QColor tint = colour(mode);
        const QSize pixels = size * ratio;
        // The resolved colour is part of the key, so after a palette change the lookup misses and
        // the icon is drawn anew, with no need to clear the cache. Modes that resolve to the same
        // colour share one entry.
        const QString cacheKey = QStringLiteral("kelm-icon:%1:%2x%3:%4")
                                     .arg(m_path)
                                     .arg(pixels.width())
                                     .arg(pixels.height())
                                     .arg(tint.rgba());
        QPixmap cached;
        if (QPixmapCache::find(cacheKey, &cached))
            return cached;

        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner scope destroys the painter, which ends painting, before the image is read
            // below.
            QSvgRenderer renderer(m_path);
            QPainter painter(&image);
            // Fits the drawing into the requested pixels without distortion and centres it. A
            // square drawing asked for at 32x16 becomes 16x16, with (32 - 16) / 2 = 8 pixels free
            // at the left and the right and none above or below.
            const QSizeF drawn = renderer.defaultSize().scaled(pixels, Qt::KeepAspectRatio);
            const QRectF target((pixels.width() - drawn.width()) / 2, (pixels.height() - drawn.height()) / 2,
                                drawn.width(), drawn.height());
            renderer.render(&painter, target);
            // SourceIn keeps the fill only as far as the pixels beneath are opaque, so the drawing
            // serves as a mask: its own colours are lost, its shape and soft edges stay. This is
            // why the image must start out transparent; on an opaque one the fill would give a
            // solid rectangle.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), tint);
        }
        QPixmap pixmap = QPixmap::fromImage(image);
        // Marks the pixmap as dense, so that its logical size is the size asked for rather than
        // the pixel count.
        pixmap.setDevicePixelRatio(ratio);
        QPixmapCache::insert(cacheKey, pixmap);
        return pixmap;
    }

    QString m_path;
    QColor m_tint;
};

} // namespace

QString Icons::themeName(const QString &symbol) {
    return themeNames().value(symbol);
}

bool Icons::hasBundled(const QString &symbol) {
    // Going through bundledPath registers the resources before the check, so the answer is right
    // even when this is the first call made.
    return QFile::exists(bundledPath(symbol));
}

QIcon Icons::icon(const QString &symbol) {
    if (symbol.isEmpty())
        return QIcon(); // a row without a symbol, not an unknown one
    const QString name = themeName(symbol);
    // A name in the table is not enough, since the current theme may lack that icon. "trash" shows
    // the theme's "user-trash" where there is one, and otherwise the bundled drawing in the
    // palette's colour. Theme icons are returned as they are, without tinting.
    if (!name.isEmpty() && QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    return tinted(symbol, QColor());
}

QIcon Icons::tinted(const QString &symbol, const QColor &tint) {
    // An unknown symbol shows a question mark instead of an empty space.
    const QString path =
        hasBundled(symbol) ? bundledPath(symbol) : bundledPath(QStringLiteral("questionmark.square"));
    // QIcon takes ownership of the engine.
    return QIcon(new TintedSvgEngine(path, tint));
}

QIcon Icons::application(const BundlePaths &bundle) {
    const QList<std::pair<int, QString>> pngs = applicationIconPNGs(bundle);
    if (!pngs.isEmpty()) {
        QIcon icon;
        for (const auto &[side, file] : pngs)
            icon.addFile(file, QSize(side, side));
        return icon;
    }
    const QString svg = bundle.resourcesDirectory() + QStringLiteral("/icons/hicolor/scalable/apps/") +
                        applicationIconName + QStringLiteral(".svg");
    QIcon icon = QFile::exists(svg) ? renderedApplicationIcon(svg) : QIcon();
    // Reached with a null icon both when the bundle has no SVG and when its SVG cannot be read.
    if (icon.isNull()) {
        // The launcher path below is not built by bundledPath, so the resources have to be
        // registered explicitly here.
        ensureBundledIcons();
        icon = renderedApplicationIcon(QStringLiteral(":/launcher/") + applicationIconName +
                                       QStringLiteral(".svg"));
    }
    return icon;
}

QIcon Icons::application() {
    return application(BundlePaths::current());
}

// Gives the largest PNG as a percent-encoded file URL, so a space in the folder's path becomes
// %20. Without PNGs it gives the bare icon name, so callers must accept either form.
QString Icons::applicationIconAddress(const BundlePaths &bundle) {
    const QList<std::pair<int, QString>> pngs = applicationIconPNGs(bundle);
    if (pngs.isEmpty())
        return applicationIconName;
    return QUrl::fromLocalFile(pngs.constLast().second).toString(QUrl::FullyEncoded);
}

QString Icons::applicationIconAddress() {
    return applicationIconAddress(BundlePaths::current());
}

} // namespace kelm
