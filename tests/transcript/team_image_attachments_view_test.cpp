// Thumbnails read off the main thread; a file that is gone or unreadable leaves an empty tile.
#include "team/composer/team_image_attachments_view.h"

#include "platform/background_pool.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QFutureWatcher>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace kelm {
namespace {

using namespace kelm::test;

// Writes small image files to a temporary folder and checks how the attachment strip, its preview
// and a single thumbnail read and show them. Reads run on the background pool and deliver their
// results through the event loop, so each test spins until the reads have ended before it looks at
// an image. The same picture is decoded at a different cap for the small strip, the large strip
// and the preview, which the tests tell apart by size. The buttons report to callbacks given by
// the test.
TEST(TeamImageAttachmentsView, ReadableImagesFillTheirTilesAndOthersStayEmpty) {
    QTemporaryDir dir;
    const QString good = dir.filePath("good.png");
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(good));
    // The file exists and has an image's name, but its content can't be decoded. It tests a
    // different failure from the path that leads to no file.
    const QString garbage = dir.filePath("garbage.png");
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image");
    file.close();

    TeamImageAttachmentsView view({{"1", "good.png", "image/png", good, 1, 400, 200},
                                   {"2", "gone.png", "image/png", dir.filePath("gone.png"), 1, 1, 1},
                                   {"3", "garbage.png", "image/png", garbage, 1, 1, 1}},
                                  TeamImageAttachmentsView::Size::Small);
    ASSERT_TRUE(spinUntil([&] { return view.pending() == 0; })) << "the tiles' images were never read";
    // The 400 by 200 picture is brought down to 160 wide, a factor of 0.4, which gives a height of
    // 80.
    EXPECT_EQ(view.tile(0)->image().size(), QSize(160, 80))
        << "decoded at the strip's cap, keeping its shape";
    EXPECT_FALSE(view.tile(0)->showsPlaceholder());
    EXPECT_TRUE(view.tile(1)->showsPlaceholder()) << "a gone file shows the photo symbol";
    EXPECT_TRUE(view.tile(2)->showsPlaceholder());
    EXPECT_EQ(view.openButton(2)->size(),
              TeamImageAttachmentsView::frame(TeamImageAttachmentsView::Size::Small));
    EXPECT_FALSE(view.removeButton(0)) << "no remove buttons without a remove action";
}

TEST(TeamImageAttachmentsView, GoingAwayWhileReadingIsSafe) {
    QTemporaryDir dir;
    const QString good = dir.filePath("good.png");
    // A large picture makes it likely that the read is still running when the view is destroyed at
    // the end of the block.
    QImage image(2000, 2000, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(good));
    {
        TeamImageAttachmentsView view({{"1", "good.png", "image/png", good, 1, 2000, 2000}},
                                      TeamImageAttachmentsView::Size::Large);
    }
    // The read begun for the view that went ends, and what it posted back is delivered, to nothing.
    ASSERT_TRUE(backgroundPool().waitForDone(10000)) << "the read begun before the view went never ended";
    // The pool being done does not mean its results have been delivered. Running the events here
    // hands over what was posted for the destroyed view while the test can still notice a crash.
    QCoreApplication::processEvents();
}

TEST(TeamImageAttachmentsView, RemovePreviewAndRevealNameTheirImage) {
    QTemporaryDir dir;
    const QString good = dir.filePath("good.png");
    QImage image(3000, 1000, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(good));
    // At 64 characters the name is too long for the label, which has to shorten it to fit. The
    // accessible name checked further down still carries it whole.
    const QString longName = QString(60, 'n') + ".png";
    QList<TeamImageAttachment> removed;
    TeamImageAttachmentsView view({{"1", longName, "image/png", good, 1, 3000, 1000},
                                   {"2", "gone.png", "image/png", dir.filePath("gone.png"), 1, 1, 1}},
                                  TeamImageAttachmentsView::Size::Large, nullptr,
                                  [&](const TeamImageAttachment &attachment) { removed.append(attachment); });
    QList<QUrl> revealed;
    // Records the address in place of the view's own way of revealing a file, so the test opens
    // nothing on the desktop.
    view.revealFile = [&](const QUrl &url) { revealed.append(url); };
    ASSERT_TRUE(spinUntil([&] { return view.pending() == 0; })) << "the tiles' images were never read";
    // The 3000 by 1000 picture is brought down to 800 wide. A third of that is 266.67, and the
    // fraction is dropped.
    EXPECT_EQ(view.tile(0)->image().size(), QSize(800, 266)) << "the expanded cap";
    EXPECT_LE(view.nameLabel(0)->fontMetrics().horizontalAdvance(view.nameLabel(0)->text()),
              TeamImageAttachmentsView::nameWidth);
    EXPECT_EQ(view.removeButton(1)->accessibleName(), "Remove attached image gone.png");
    view.removeButton(1)->click();
    ASSERT_EQ(removed.size(), 1);
    // Removal is passed on to the owner of the list, who has to act on it; the strip still holds
    // both images afterwards.
    EXPECT_EQ(removed.first().id, "2");
    EXPECT_EQ(view.attachments().size(), 2) << "the strip never changes its images itself";

    EXPECT_EQ(view.openButton(0)->accessibleName(), "Open attached image " + longName);
    view.openButton(0)->click();
    ASSERT_TRUE(view.preview());
    EXPECT_EQ(view.preview()->size(), QSize(760, 560));
    // The preview reads the file again at its own cap instead of enlarging the tile's picture, so
    // it has its own read to wait for.
    ASSERT_TRUE(spinUntil([&] { return !view.preview()->thumbnail()->loading(); }))
        << "the preview's image was never read";
    EXPECT_EQ(view.preview()->thumbnail()->image().width(), 1800) << "the preview's cap";
    view.preview()->revealButton()->click();
    EXPECT_EQ(revealed, QList<QUrl>{QUrl::fromLocalFile(good)});
    // A QPointer turns null when its object is destroyed, so the wait below proves that the
    // preview is deleted and not just hidden.
    QPointer<TeamImagePreview> first(view.preview());
    QTest::keyClick(first, Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return !first; })) << "Escape never closed the preview";

    // A gone file still opens its preview, with the symbol in place of the picture.
    view.openPreview(1);
    ASSERT_TRUE(view.preview());
    ASSERT_TRUE(spinUntil([&] { return !view.preview()->thumbnail()->loading(); }))
        << "the gone file's preview never ended its read";
    EXPECT_TRUE(view.preview()->thumbnail()->showsPlaceholder());
    QPointer<TeamImagePreview> second(view.preview());
    second->closeButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !second; })) << "the close button never closed the preview";
}

// Sets two paths in quick succession and checks that the result for the first is dropped,
// whichever read ends first.
TEST(TeamImageAttachmentsView, AThumbnailShowsOnlyThePathItShowsNow) {
    QTemporaryDir dir;
    const QString big = dir.filePath("big.png");
    // Far larger than the other picture, so its read is likely to end last and would then
    // overwrite the small one if results were not matched to the current path.
    QImage large(4000, 4000, QImage::Format_RGB32);
    large.fill(Qt::blue);
    ASSERT_TRUE(large.save(big));
    const QString small = dir.filePath("small.png");
    QImage little(20, 10, QImage::Format_RGB32);
    little.fill(Qt::red);
    ASSERT_TRUE(little.save(small));
    TeamImageThumbnail thumbnail(160);
    int loads = 0;
    QObject::connect(&thumbnail, &TeamImageThumbnail::loaded, [&] { ++loads; });
    thumbnail.setPath(big);
    thumbnail.setPath(small); // before the large one is read
    ASSERT_TRUE(spinUntil([&] { return !thumbnail.loading(); })) << "the small image was never read";
    // Each read's watcher goes once its result has been taken or dropped.
    ASSERT_TRUE(spinUntil([&] { return thumbnail.findChildren<QFutureWatcherBase *>().isEmpty(); }))
        << "the large image's read never ended";
    // The picture is smaller than the cap of 160 and keeps its own size; the cap shrinks but does
    // not enlarge.
    EXPECT_EQ(thumbnail.image().size(), QSize(20, 10));
    EXPECT_EQ(thumbnail.path(), small);
    // The dropped read must not announce itself either, so two paths give one signal.
    EXPECT_EQ(loads, 1);
}

} // namespace
} // namespace kelm
