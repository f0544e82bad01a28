// Main-thread time from pressing "More emoji…" in the member sheet's icon control to the first paint of its
// grid of every emoji-presentation character into a QImage: BM_MoreEmojiFirstPaint. The floor,
// BM_BareEmojiListFirstPaint, builds a bare QListView over a QStringListModel of the same characters with
// the grid's own layout (icon mode, wrapping, uniform 36-pixel cells, the same font) at the grid view's
// size and paints it once. It is fair because both lay out and paint the same cells the same way; what
// the figure adds over the floor is the picker's own work (the popup, its heading, the deferred open).
#include "bench_main.h"
#include "team/members/member_emoji_picker.h"
#include "ui/widgets/team_member_icon.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QListView>
#include <QPainter>
#include <QStringListModel>

using namespace kelm;

namespace {

void BM_MoreEmojiFirstPaint(benchmark::State &state) {
    MemberEmojiPicker picker(QString::fromUtf8("🦊"));
    picker.show();
    qsizetype items = 0;
    for (auto _ : state) {
        picker.showMore();
        while (!picker.moreGrid())
            QCoreApplication::processEvents();
        MemberEmojiGrid *grid = picker.moreGrid();
        QImage image(grid->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        grid->render(&image);
        benchmark::DoNotOptimize(image.constBits());
        items = grid->view()->model()->rowCount();
        state.PauseTiming();
        grid->close();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["characters"] = double(items);
}
BENCHMARK(BM_MoreEmojiFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

void BM_BareEmojiListFirstPaint(benchmark::State &state) {
    const QStringList characters = MemberEmoji::presentationCharacters();
    const QSize size = [] {
        MemberEmojiGrid grid;
        grid.layout()->activate();
        return grid.view()->size();
    }();
    for (auto _ : state) {
        QListView view;
        view.setViewMode(QListView::IconMode);
        view.setMovement(QListView::Static);
        view.setResizeMode(QListView::Adjust);
        view.setFlow(QListView::LeftToRight);
        view.setWrapping(true);
        view.setUniformItemSizes(true);
        view.setGridSize(QSize(36, 36));
        QFont large = view.font();
        large.setPointSize(20);
        view.setFont(large);
        QStringListModel model(characters);
        view.setModel(&model);
        view.resize(size);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["characters"] = double(characters.size());
}
BENCHMARK(BM_BareEmojiListFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

} // namespace

int main(int argc, char **argv) {
    // The characters are looked up once for the process; neither figure includes it.
    return kelm::bench::runWidgetBenchmarks(argc, argv, [] { MemberEmoji::presentationCharacters(); });
}
