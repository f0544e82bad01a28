// Thumbnails read off the main thread; a file that is gone or unreadable leaves an empty tile.
#include "team/conversation/team_image_attachments_view.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

namespace kelm {
namespace {

using namespace kelm::test;

TEST(TeamImageAttachmentsView, ReadableImagesFillTheirTilesAndOthersStayEmpty) {
    QTemporaryDir dir;
    const QString good = dir.filePath("good.png");
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(good));
    const QString garbage = dir.filePath("garbage.png");
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image");
    file.close();

    TeamImageAttachmentsView view({{"1", "good.png", "image/png", good, 1, 400, 200},
                                   {"2", "gone.png", "image/png", dir.filePath("gone.png"), 1, 1, 1},
                                   {"3", "garbage.png", "image/png", garbage, 1, 1, 1}},
                                  TeamImageAttachmentsView::Size::Small);
    ASSERT_TRUE(spinUntil([&] { return view.pending() == 0; }));
    const int side = TeamImageAttachmentsView::side(TeamImageAttachmentsView::Size::Small);
    ASSERT_FALSE(view.tile(0)->pixmap().isNull());
    EXPECT_EQ(view.tile(0)->pixmap().width(), side) << "scaled to the tile, keeping its shape";
    EXPECT_EQ(view.tile(0)->pixmap().height(), side / 2);
    EXPECT_TRUE(view.tile(1)->pixmap().isNull());
    EXPECT_TRUE(view.tile(2)->pixmap().isNull());
    EXPECT_EQ(view.tile(2)->size(), QSize(side, side));
}

TEST(TeamImageAttachmentsView, GoingAwayWhileReadingIsSafe) {
    QTemporaryDir dir;
    const QString good = dir.filePath("good.png");
    QImage image(2000, 2000, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(good));
    {
        TeamImageAttachmentsView view({{"1", "good.png", "image/png", good, 1, 2000, 2000}},
                                      TeamImageAttachmentsView::Size::Large);
    }
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
}

} // namespace
} // namespace kelm
