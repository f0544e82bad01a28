// The application's icon comes from the desktop icons the bundle lays out for the application list, and
// from the drawing built into the program where a bundle has none.
#include "platform/bundle_paths.h"
#include "platform/icons.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace kelm {
namespace {

// A bundle's Contents folder with the application icon at these sizes, and its SVG when asked.
struct IconBundle {
    QTemporaryDir dir;

    BundlePaths paths() const { return BundlePaths(dir.path()); }
    QString hicolor() const { return dir.filePath(QStringLiteral("Resources/icons/hicolor")); }

    QString addPNG(int side, QColor colour) {
        const QString folder = hicolor() + QStringLiteral("/%1x%1/apps").arg(side);
        QDir().mkpath(folder);
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(colour);
        const QString file = folder + QStringLiteral("/app.corvanta.kelm.png");
        EXPECT_TRUE(image.save(file));
        return file;
    }

    void addSVG() {
        const QString folder = hicolor() + QStringLiteral("/scalable/apps");
        QDir().mkpath(folder);
        QFile::copy(QStringLiteral(KELM_SOURCE_DIR "/resources/launcher/kelm.svg"),
                    folder + QStringLiteral("/app.corvanta.kelm.svg"));
    }
};

QList<int> sides(const QIcon &icon) {
    QList<int> found;
    for (const QSize &size : icon.availableSizes())
        found.append(size.width());
    std::sort(found.begin(), found.end());
    return found;
}

const QList<int> kDrawnSides{16, 24, 32, 48, 64, 128, 256};

TEST(ApplicationIcon, TheBundlesPNGsAtTheirOwnSizes) {
    IconBundle bundle;
    bundle.addSVG();
    bundle.addPNG(16, Qt::red);
    const QString largest = bundle.addPNG(256, Qt::blue);
    bundle.addPNG(48, Qt::green);
    // Not the application's: another name, or a folder that is no size.
    QDir().mkpath(bundle.hicolor() + QStringLiteral("/32x32/apps"));
    QImage(32, 32, QImage::Format_ARGB32).save(bundle.hicolor() + QStringLiteral("/32x32/apps/other.png"));
    QDir().mkpath(bundle.hicolor() + QStringLiteral("/symbolic/apps"));

    const QIcon icon = Icons::application(bundle.paths());
    EXPECT_EQ(sides(icon), (QList<int>{16, 48, 256}));
    EXPECT_EQ(icon.pixmap(48).toImage().pixelColor(10, 10), QColor(Qt::green)) << "each size is its own file";
    EXPECT_EQ(Icons::applicationIconAddress(bundle.paths()), QUrl::fromLocalFile(largest).toString())
        << "a notification names the largest, as a file address";
}

TEST(ApplicationIcon, TheBundlesDrawingWithoutItsPNGs) {
    IconBundle bundle;
    bundle.addSVG();
    const QIcon icon = Icons::application(bundle.paths());
    EXPECT_EQ(sides(icon), kDrawnSides);
    EXPECT_EQ(Icons::applicationIconAddress(bundle.paths()), QStringLiteral("app.corvanta.kelm"))
        << "without a PNG, the icon theme's name that app-install.sh installs";
}

TEST(ApplicationIcon, TheBuiltInDrawingOutsideABundle) {
    IconBundle bundle; // nothing laid out
    const QIcon icon = Icons::application(bundle.paths());
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(sides(icon), kDrawnSides);
    const QImage drawn = icon.pixmap(256).toImage();
    EXPECT_EQ(drawn.pixelColor(0, 0).alpha(), 0) << "the rounded corner is transparent";
    EXPECT_EQ(drawn.pixelColor(128, 40).alpha(), 255) << "the face is drawn";
    EXPECT_EQ(Icons::applicationIconAddress(bundle.paths()), QStringLiteral("app.corvanta.kelm"));
}

} // namespace
} // namespace kelm
