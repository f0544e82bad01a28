#include "native_outline_fixture.h"
#include "outline/views/shaped_text_cache.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

// Named, so that helpers of other test files in the same unity batch stay apart from these.
namespace kelm::test::row_text {

namespace {

constexpr int leftMiddle = Qt::AlignLeft | Qt::AlignVCenter;

QFont rowFont(qreal points, QFont::Weight weight = QFont::Normal) {
    QFont font = QApplication::font();
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

QImage canvas() {
    QImage image(QSize(460, 44), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

int differingPixels(const QImage &a, const QImage &b) {
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    }
    return count;
}

struct Drawing {
    QString text;
    QFont font;
    QRect rect;
    bool elide = true;
    QPointF shift; // the painter's translation
};

// The row's own way: elided by the painter's metrics, then drawText.
QImage drawnDirectly(const Drawing &d) {
    QImage image = canvas();
    QPainter painter(&image);
    painter.translate(d.shift);
    painter.setFont(d.font);
    painter.setPen(QColor(20, 20, 24));
    painter.drawText(d.rect, leftMiddle,
                     d.elide ? painter.fontMetrics().elidedText(d.text, Qt::ElideRight, d.rect.width())
                             : d.text);
    return image;
}

QImage drawnFrom(ShapedTextCache &cache, const Drawing &d) {
    QImage image = canvas();
    QPainter painter(&image);
    painter.translate(d.shift);
    painter.setFont(d.font);
    painter.setPen(QColor(20, 20, 24));
    cache.drawLeft(&painter, d.rect, d.text, d.elide);
    return image;
}

// A title row's layout: a wide pane, a narrow one and a sliver.
const QRect wide(30, 5, 400, 26);
const QRect narrow(30, 5, 90, 26);
const QRect sliver(30, 5, 9, 26);

} // namespace

// Drawn the first time (laid out) and again (from the kept layout), a text gives the pixels of eliding it and
// drawing it with drawText: short and elided titles, both title weights and the badge size, at whole and
// fractional translations, and the texts drawText treats specially.
TEST(ShapedTextCacheTest, KeptTextsDrawWhatDrawTextDraws) {
    const QFont title = rowFont(13), task = rowFont(13, QFont::Medium), badge = rowFont(10);
    const QString longTitle =
        QStringLiteral("Write the migration notes for the storage layer and check them with the team");
    const Drawing cases[] = {
        {QStringLiteral("Plan"), title, wide},
        {QStringLiteral("Plan"), task, wide},
        {longTitle, title, wide},
        {longTitle, title, narrow},
        {longTitle, task, narrow},
        {longTitle, title, sliver},
        {longTitle, title, narrow, true, QPointF(0.5, 0.25)},
        {longTitle, task, wide, true, QPointF(7, 36 * 3)},
        {QStringLiteral("Agent"), badge, QRect(300, 12, 31, 13), false},
        {QStringLiteral("\u2691 2025-03-01"), badge, QRect(300, 12, 70, 13), false},
        // A badge's rect is as wide as its text: clipped at its edge as drawText clips.
        {QStringLiteral("Waiting For Review"), badge, QRect(300, 12, 40, 13), false},
        {QStringLiteral("Trailing spaces   "), title, narrow},
        {QStringLiteral("Tabs\tand\rreturns"), title, wide},
        {QStringLiteral("Salt & pepper && more"), title, wide},
        {QStringLiteral("Mixed \u05e9\u05dc\u05d5\u05dd and \u0645\u0631\u062d\u0628\u0627 text"), title,
         wide},
        {QStringLiteral("\u5de5\u4f5c\u8ba1\u5212 \U0001F680 ligatures ffi fl"), title, narrow},
        {QStringLiteral("Two\nlines"), title, wide},
        {QStringLiteral("Length\u009cvariants"), title, wide},
        {QString(), title, wide},
    };
    for (const Drawing &d : cases) {
        const QImage expected = drawnDirectly(d);
        ShapedTextCache cache;
        for (int round = 0; round < 2; ++round)
            EXPECT_EQ(differingPixels(drawnFrom(cache, d), expected), 0)
                << d.text.toStdString() << " at width " << d.rect.width() << ", round " << round;
    }
}

// A kept text never stands in for another: a changed title, width, font or position draws afresh, and the
// older generation still serves texts drawn lately.
TEST(ShapedTextCacheTest, ChangedTitlesAndWidthsAreLaidOutAgain) {
    const QFont title = rowFont(13), task = rowFont(13, QFont::Medium);
    const QString longTitle =
        QStringLiteral("An entry whose title is far too long for a narrow outline pane");
    ShapedTextCache cache;
    const Drawing sequence[] = {
        {longTitle, title, wide},
        {longTitle + QStringLiteral(" indeed"), title, wide}, // renamed
        {longTitle, title, narrow},                           // the pane narrowed
        {longTitle, task, narrow},                            // became a task
        {longTitle, title, narrow.translated(0, 2)},          // moved: kept, drawn in its new place
        {longTitle, title, narrow, false},                    // the same text unelided
        {longTitle, title, wide},
    };
    for (const Drawing &d : sequence)
        EXPECT_EQ(differingPixels(drawnFrom(cache, d), drawnDirectly(d)), 0)
            << d.text.toStdString() << " at width " << d.rect.width();

    // Scrolling through many rows keeps two generations at most, and the latest rows stay kept.
    for (int i = 0; i < int(ShapedTextCache::generationSize) * 3; ++i)
        drawnFrom(cache, {QStringLiteral("Row %1").arg(i), title, wide});
    EXPECT_LE(cache.size(), qsizetype(ShapedTextCache::generationSize * 2));
    EXPECT_GE(cache.size(), qsizetype(ShapedTextCache::generationSize));
    const Drawing last{QStringLiteral("Row %1").arg(ShapedTextCache::generationSize * 3 - 1), title, wide};
    EXPECT_EQ(differingPixels(drawnFrom(cache, last), drawnDirectly(last)), 0);
    cache.clear();
    EXPECT_EQ(cache.size(), 0);
}

namespace {

class OutlineRowTextTest : public NativeOutlineTest {
protected:
    // The pane's rows as painted, with the pane the active window as a freshly opened one is.
    QImage painted(NativeOutline &pane) {
        pane.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&pane));
        flush();
        return pane.view()->viewport()->grab().toImage();
    }

    // What a pane opened now, with nothing kept from earlier paints, paints at `size`.
    QImage paintedFresh(const QSize &size) {
        NativeOutline &fresh = open(QStringLiteral("roadmap"));
        fresh.resize(size);
        flush();
        QImage image = painted(fresh);
        fresh.hide();
        return image;
    }
};

} // namespace

// Rows repainted from kept titles and badges match a fresh pane's paint: plain and task titles, elided and
// short, a context row with its badge, notes and badges; and after a rename or a narrower pane, the kept
// texts give way to the new ones.
TEST_F(OutlineRowTextTest, RowsRepaintedFromKeptTextsMatchAFreshPane) {
    QList<Entry> entries;
    Entry parent = outlineEntry("P", std::nullopt, 0);
    parent.title = QStringLiteral("A parent in the backlog, shown here for orientation");
    entries.append(parent);
    Entry task = outlineEntry("T", "P", 0, "roadmap");
    task.title =
        QStringLiteral("A task whose title runs on well past the width of any ordinary outline pane");
    task.isTask = true;
    entries.append(task);
    Entry plain = outlineEntry("S", "P", 1, "roadmap");
    plain.title = QStringLiteral("Short");
    plain.notes = QStringLiteral("Some notes.");
    plain.origin = QStringLiteral("agent");
    entries.append(plain);
    Entry milestone = outlineEntry("M", std::nullopt, 1, "roadmap");
    milestone.title = QStringLiteral("Release candidate");
    milestone.targetDate = QStringLiteral("2025-03-01");
    milestone.milestone = 1;
    entries.append(milestone);
    load(entries);

    NativeOutline &pane = open(QStringLiteral("roadmap"));
    ASSERT_EQ(rows(pane), "P~\n  T\n  S\nM");
    const QImage first = painted(pane);
    const QImage again = painted(pane);
    EXPECT_EQ(differingPixels(again, first), 0);
    EXPECT_EQ(differingPixels(first, paintedFresh(pane.size())), 0);

    // Renamed by the core: the row shows the new title, elided afresh.
    Snapshot snapshot = model->snapshot();
    for (Entry &entry : snapshot.entries) {
        if (entry.id == QLatin1String("S")) {
            entry.title = QStringLiteral("Short no longer: renamed to a title that the pane has to elide");
            ++entry.revision;
        }
    }
    model->setSnapshot(snapshot);
    flush();
    const QImage renamed = painted(pane);
    EXPECT_GT(differingPixels(renamed, first), 0);
    EXPECT_EQ(differingPixels(renamed, paintedFresh(pane.size())), 0);

    // Narrower: every title is elided to the new width.
    pane.resize(420, pane.height());
    flush();
    EXPECT_EQ(differingPixels(painted(pane), paintedFresh(pane.size())), 0);
}

// Rows use their own fonts from their first paint: a task's title is medium, badges are smaller than
// titles, and text buttons are measured in their own font.
TEST_F(OutlineRowTextTest, RowsUseTheirOwnFontsFromTheFirstPaint) {
    Entry task = outlineEntry("T", std::nullopt, 0);
    task.isTask = true;
    Entry agent = outlineEntry("A", std::nullopt, 1);
    agent.origin = QStringLiteral("agent");
    load({task, agent});
    NativeOutline &pane = open();
    auto *delegate = static_cast<EntryOutlineDelegate *>(pane.view()->itemDelegate());

    EXPECT_EQ(delegate->titleFont(*pane.treeModel()->node("T")).weight(), QFont::Medium);
    EXPECT_EQ(delegate->titleFont(*pane.treeModel()->node("A")).weight(), QFont::Normal);
    const OutlineRowLayout row = rowLayout(pane, "A");
    ASSERT_EQ(row.badges.size(), 1);
    EXPECT_LT(row.badges.first().rect.height(),
              QFontMetrics(delegate->titleFont(*pane.treeModel()->node("A"))).height());
    QFont button = QApplication::font();
    button.setPointSizeF(button.pointSizeF() * 11 / 13);
    const QRect markAsTask = buttonRect(pane, "A", "task");
    EXPECT_EQ(markAsTask.width(),
              QFontMetrics(button).horizontalAdvance(QStringLiteral("Mark as task")) + 12);
}

} // namespace kelm::test::row_text
