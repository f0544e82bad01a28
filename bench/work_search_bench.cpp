// Main-thread cost of one keystroke in the Work screen's search: 1,500 runs in every state (10 steps each,
// in groups, some awaiting approval), 100 queued sessions, 8 projects in 2 groups and 60 collections.
// "review fix" is typed and deleted one key at a time; each key is timed from the text change to the
// regrouped list model and the painted viewport. The floor, timed in the same run: a QSortFilterProxyModel
// over a QStandardItemModel of the same run rows with a case-insensitive fixed-string filter, drawn by the
// same delegate in a list of the same size. Report worst_ms, mean_ms, floor_worst_ms, floor_mean_ms and
// the ratios.
#include "bench_main.h"
#include "core/core_calling.h"
#include "core/core_error.h"
#include "idle_core.h"
#include "model/work_catalog.h"
#include "model/work_sections.h"
#include "platform/defaults.h"
#include "state/app_model.h"
#include "work/compact_work_entry.h"
#include "work/grouped_work_sections.h"
#include "work/work_list_model.h"
#include "work/work_view.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>

using namespace kelm;

namespace {

using bench::IdleCore;

// These sizes multiply: 1,500 runs give 3,000 groups and 15,000 steps. The 60 collections spread
// over 8 projects as eight each for the first four and seven each for the rest.
constexpr int kProjects = 8;
constexpr int kCollections = 60;
constexpr int kRuns = 1500;
constexpr int kStepsPerRun = 10;
constexpr int kQueued = 100;
// One round types and deletes the whole text, which is 20 keys, so ten rounds give 200 samples for
// each list.
constexpr int kRounds = 10;
constexpr QSize kViewSize(1200, 800);
// Use only the letters a to z in lower case and spaces, because keystrokes() works out key codes
// for nothing else.
const QString kTyped = QStringLiteral("review fix");

// Builds an id in the shape of a UUID, with the kind letter filling the first of eight places: 'r'
// and 12 give "r0000012-0000-4000-8000-000000000000". The letter keeps ids of different kinds
// apart when their numbers are equal.
QString id(char kind, int number) {
    return QStringLiteral("%1%2-0000-4000-8000-000000000000")
        .arg(QLatin1Char(kind))
        .arg(number, 7, 10, QLatin1Char('0'));
}

// Counts back from a fixed noon in UTC, so the data does not depend on the clock: 90 gives
// 10:30:00, ending in ".000Z" with the fraction and in "Z" without it.
QString stamp(int minutesAgo, bool fraction) {
    const QDateTime at = QDateTime(QDate(2025, 3, 3), QTime(12, 0), Qt::UTC).addSecs(-60 * minutesAgo);
    return at.toString(fraction ? Qt::ISODateWithMs : Qt::ISODate);
}

// Everything is derived from loop indexes, with no random values, so each run of the benchmark
// searches the same data. Records refer to each other by id, so the same index arithmetic has to
// be used wherever an id is rebuilt.
Snapshot makeSnapshot() {
    // The last title holds both typed words but not "review fix" as one string, which is what a
    // fixed-string filter looks for. The accented word keeps the searched text from being plain
    // ASCII.
    const QStringList titles{
        QStringLiteral("Review the onboarding flow"), QStringLiteral("Fix the login redirect"),
        QStringLiteral("Design the pricing page"),    QStringLiteral("Migrate the blog"),
        QStringLiteral("Write the release notes"),    QStringLiteral("Audit the café menu copy"),
        QStringLiteral("Speed up the search"),        QStringLiteral("Review and fix the flaky tests")};
    // Indexed by step position below, so it needs at least kStepsPerRun entries.
    const QStringList stepTitles{QStringLiteral("Plan"),   QStringLiteral("Research"),
                                 QStringLiteral("Draft"),  QStringLiteral("Build"),
                                 QStringLiteral("Test"),   QStringLiteral("Review"),
                                 QStringLiteral("Polish"), QStringLiteral("Document"),
                                 QStringLiteral("Ship"),   QStringLiteral("Follow up")};
    Snapshot snapshot = AppModel::emptySnapshot();
    snapshot.projectGroups = QList<ProjectGroup>{{id('g', 0), QStringLiteral("Clients"), 0, 1},
                                                 {id('g', 1), QStringLiteral("Labs"), 1, 1}};
    for (int p = 0; p < kProjects; ++p) {
        Project project;
        project.id = id('p', p);
        project.name = QStringLiteral("Project %1").arg(p);
        // Projects 0 to 5 alternate between the two groups; 6 and 7 stay outside any group, so
        // both cases occur.
        if (p < 6)
            project.groupId = id('g', p % 2);
        snapshot.projects.append(project);
    }
    snapshot.projectId = snapshot.projects.first().id;
    WorkSnapshot &work = snapshot.work;
    for (int c = 0; c < kCollections; ++c) {
        Collection collection;
        collection.id = id('c', c);
        collection.projectId = id('p', c % kProjects);
        // Nine of the 60 collections (0, 7 and so on to 56) have "Review" in their name, so a
        // query can match a run's collection as well as its title.
        collection.name =
            c % 7 == 0 ? QStringLiteral("Review board %1").arg(c) : QStringLiteral("Collection %1").arg(c);
        // Numbers the collections within their project: 2, 10 and 18 all belong to project 2 and
        // get positions 0, 1 and 2.
        collection.position = c / kProjects;
        work.collections.append(collection);
    }
    // Repeated entries set the share of each status, and the index matters as well: the code below
    // picks entries 0, 1 and 4 for special treatment, so reordering this list changes which cases
    // exist.
    const QStringList statuses{QStringLiteral("active"),    QStringLiteral("active"),
                               QStringLiteral("active"),    QStringLiteral("waiting"),
                               QStringLiteral("waiting"),   QStringLiteral("blocked"),
                               QStringLiteral("completed"), QStringLiteral("cancelled")};
    for (int r = 0; r < kRuns; ++r) {
        TaskRun run;
        run.id = id('r', r);
        run.entryId = id('e', r);
        // Spreads the runs evenly, 25 to a collection.
        run.collectionId = id('c', r % kCollections);
        run.title = titles.at(r % titles.size()) + QStringLiteral(" #%1").arg(r);
        run.status = statuses.at(r % statuses.size());
        // The three "active" entries become three cases: a claim that is still valid, one that has
        // expired, and, at index 2, no claim at all.
        if (r % statuses.size() == 0)
            run.claimExpiresAt = QStringLiteral("2999-01-01T00:00:00Z"); // running
        else if (r % statuses.size() == 1)
            run.claimExpiresAt = QStringLiteral("2020-01-01T00:00:00.500Z"); // stale
        // Index 4 is the second "waiting" entry, so half of the waiting runs wait for something
        // external and half give no reason.
        if (r % statuses.size() == 4)
            run.waitingFor = QStringLiteral("external");
        // "completed" is index 6 of 8, so together with the test for 3 this picks runs 6, 30, 54
        // and so on, every 24th. The other completed runs carry no closing details.
        if (run.status == QLatin1String("completed") && r % 3 == 0) {
            run.closedAt = stamp(r, false);
            run.closedBy = QStringLiteral("Owner");
            run.closureNote = QStringLiteral("Closed by hand");
        }
        run.actorName =
            r % 5 == 0 ? QStringLiteral("Élodie Martin") : QStringLiteral("Codex Agent %1").arg(r % 9);
        // Runs are three minutes apart, newest first. Even ones have milliseconds and odd ones do
        // not, so code that reads or compares these times meets both forms.
        run.updatedAt = stamp(r * 3, r % 2 == 0);
        run.checkpoint = QStringLiteral("Finished the first pass over the affected screens.");
        run.nextAction = r % 4 == 0 ? QStringLiteral("Ask the owner about the empty state") : QString();
        // The runs share 20 member ids, but each has its own conversation id.
        run.sessionUrl = QStringLiteral("kelm://team/%1/%2").arg(id('m', r % 20), id('v', r));
        run.revision = 1;
        work.runs.append(run);
        // Two groups per run, with ids unique over all runs: run 3 owns 6 and 7. The steps below
        // rebuild these numbers.
        for (int g = 0; g < 2; ++g)
            work.groups.append(RunGroup{id('k', r * 2 + g), run.id,
                                        g == 0 ? QStringLiteral("Build") : QStringLiteral("Quality"), g});
        // The current step moves with the run number. Run 13 has current 3: steps 0 to 2 are
        // completed, 3 is active and 4 to 9 are pending.
        const int current = r % kStepsPerRun;
        for (int s = 0; s < kStepsPerRun; ++s) {
            RunStep step;
            step.id = id('s', r * kStepsPerRun + s);
            step.runId = run.id;
            step.position = s;
            step.title = stepTitles.at(s);
            step.status = s < current    ? QStringLiteral("completed")
                          : s == current ? QStringLiteral("active")
                                         : QStringLiteral("pending");
            // This replaces the "active" set just above, so it has to come after it. A run
            // divisible by both 11 and 13, such as 0 or 143, has a current step that has failed
            // and also awaits approval.
            if (s == current && r % 11 == 0)
                step.status = QStringLiteral("failed");
            if (s == current && r % 13 == 0)
                step.approval = StepApproval{id('a', r), run.id, step.id, QStringLiteral("pending")};
            // Steps 0 to 2 go to the first group, 3 to 5 to the second, and 6 to 9 stay ungrouped.
            if (s < 3)
                step.groupId = id('k', r * 2);
            else if (s < 6)
                step.groupId = id('k', r * 2 + 1);
            work.steps.append(step);
        }
    }
    QList<QueuedWorkItem> queued;
    const QStringList states{QStringLiteral("attention"), QStringLiteral("stopped"),
                             QStringLiteral("queued")};
    for (int q = 0; q < kQueued; ++q) {
        QueuedWorkItem item;
        item.id = id('q', q);
        // The shift by 3 gives queued item q a different title from run q.
        item.title = titles.at((q + 3) % titles.size());
        item.collectionId = id('c', q % kCollections);
        item.collectionName = QStringLiteral("Collection %1").arg(q % kCollections);
        // Evaluated from left to right, this finds the project of the item's collection: q = 70
        // gives collection 10 and then project 2, the same as in the collection loop. Change both
        // together.
        item.projectId = id('p', q % kCollections % kProjects);
        item.actorName = QStringLiteral("Codex Agent");
        item.memberId = id('m', q % 20);
        // Starts at 5000, above the numbers used for runs, so no queued item shares a conversation
        // with a run.
        item.conversationId = id('v', 5000 + q);
        item.state = states.at(q % states.size());
        item.detail = QStringLiteral("Waiting for a free agent");
        item.createdAt = stamp(q, true);
        queued.append(item);
    }
    work.queued = queued;
    return snapshot;
}

// The text the floor's filter searches, as one row of the standard model holds it.
QString searchedText(const WorkItem &item) {
    // Joined with spaces, step titles run on as "Review Polish", so a row holding all ten steps
    // keeps matching through "review ", whatever its title. The floor therefore draws a full list
    // for those keys.
    QStringList parts{item.run.title,     item.projectName,    item.collectionName, item.run.actorName,
                      item.statusLabel(), item.run.checkpoint, item.run.nextAction};
    for (const RunStep &step : item.steps)
        parts.append(step.title);
    return parts.join(u' ');
}

// The Qt key code with the text it types. An empty text marks a deletion, which the per-key table
// relies on.
struct Key {
    int key;
    QString text;
};

// The keys pressed: "review fix" typed, then deleted.
QList<Key> keystrokes() {
    QList<Key> keys;
    // Counts from Qt::Key_A: 'r' is 17 letters after 'a', which gives Qt::Key_R. The line edit
    // inserts the text, not the key code.
    for (const QChar c : kTyped)
        keys.append({c == u' ' ? int(Qt::Key_Space) : int(Qt::Key_A + (c.unicode() - u'a')), QString(c)});
    // One Backspace for each typed character leaves the field empty, so each round starts from the
    // same state.
    for (qsizetype i = 0; i < kTyped.size(); ++i)
        keys.append({int(Qt::Key_Backspace), QString()});
    return keys;
}

// One entry per key, in the order pressed. The figures need at least one sample: worst() reads the
// largest element and mean() divides by the count.
struct Timings {
    QList<double> milliseconds;
    double worst() const { return *std::max_element(milliseconds.cbegin(), milliseconds.cend()); }
    // The time that all but the slowest (100 - p) % of keys stay within.
    double percentile(double p) const {
        // Sorts a copy, because the per-key table finds its samples by their original position.
        QList<double> sorted = milliseconds;
        std::sort(sorted.begin(), sorted.end());
        // With 200 samples, p = 99 gives index 198, the second slowest key. The min() keeps p =
        // 100 on the last index, 199, instead of one past it.
        return sorted.at(std::min(sorted.size() - 1, qsizetype(p / 100.0 * double(sorted.size()))));
    }
    double mean() const {
        // The start value has to be 0.0: with an integer 0 the sum would be cut to a whole number
        // at each step.
        return std::accumulate(milliseconds.cbegin(), milliseconds.cend(), 0.0) / double(milliseconds.size());
    }
};

// Sends the key to the field, lets the list lay out and paints its viewport.
// The key's whole time; `modelTime` gets the part until the text change was handled (filtering,
// regrouping and the model's update), the rest is the list's layout and painting.
double timedKey(QLineEdit *field, const Key &key, QListView *list, double &modelTime) {
    QKeyEvent event(QEvent::KeyPress, key.key, Qt::NoModifier, key.text);
    const auto start = std::chrono::steady_clock::now();
    // sendEvent returns only after the field has handled the key and the slots connected directly
    // to its text change have run, so the next clock reading marks the end of the model's part.
    QCoreApplication::sendEvent(field, &event);
    const auto handled = std::chrono::steady_clock::now();
    // Runs the layout work that the model's change has queued, before the viewport is painted.
    QCoreApplication::processEvents();
    // repaint() paints before it returns, where update() would only queue the painting and let it
    // fall outside the timing.
    list->viewport()->repaint();
    const auto end = std::chrono::steady_clock::now();
    // Added to, not set: the caller starts at zero and later divides by the number of keys.
    modelTime += std::chrono::duration<double, std::milli>(handled - start).count();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

void BM_WorkSearchKeystroke(benchmark::State &state) {
    QTemporaryDir folder;
    Defaults defaults(folder.filePath("defaults.json"));
    AppModelSettings settings;
    settings.defaults = &defaults;
    settings.workspace = QStringLiteral("bench");
    AppModel model(std::make_shared<IdleCore>(), nullptr, settings);
    const Snapshot snapshot = makeSnapshot();
    model.setSnapshot(snapshot);
    // Set before the view is built. The floor's filter below also ends in true, true, so the two
    // lists are meant to cover the same runs, completed and cancelled ones included.
    defaults.setValue(QString::fromLatin1(WorkView::includeCompletedKey), true);
    defaults.setValue(QString::fromLatin1(WorkView::includeCancelledKey), true);

    WorkView view(model, std::nullopt, std::nullopt, false);
    view.resize(kViewSize);
    view.show();
    // The first layout and painting happen here, outside the timing.
    QCoreApplication::processEvents();
    view.listView()->viewport()->repaint();

    // The floor: the same run rows, the same delegate, the same list size.
    const QList<WorkItem> items =
        WorkCatalog(snapshot.work, snapshot.projects)
            .visible(WorkFilter{std::nullopt, std::nullopt, QString(), false, true, true}, currentTime());
    QStandardItemModel standard;
    // Each cell has two jobs: its display text is what the proxy filters by default, and its
    // RowRole holds the row that the delegate draws. The standard model takes ownership of the
    // cell.
    for (const WorkItem &item : items) {
        WorkListRow row;
        row.kind = WorkListRow::Kind::Run;
        row.key = QStringLiteral("r:") + item.id();
        row.run = std::make_shared<const WorkItem>(item);
        auto *cell = new QStandardItem(searchedText(item));
        cell->setData(int(row.kind), WorkListModel::KindRole);
        cell->setData(QVariant::fromValue(row), WorkListModel::RowRole);
        standard.appendRow(cell);
    }
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&standard);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    QLineEdit floorField;
    // A direct connection, so the filtering runs inside sendEvent and counts towards floorModel,
    // just as the view's own handling counts towards workModel.
    QObject::connect(&floorField, &QLineEdit::textChanged, &proxy,
                     &QSortFilterProxyModel::setFilterFixedString);
    QListView floorList;
    floorList.setFrameShape(QFrame::NoFrame);
    floorList.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    floorList.setResizeMode(QListView::Adjust);
    CompactWorkEntry floorDelegate;
    floorList.setItemDelegate(&floorDelegate);
    floorList.setModel(&proxy);
    // The same size as the view's list, so both have the same area to lay out and paint.
    floorList.resize(view.listView()->size());
    floorList.show();
    floorField.show();
    QCoreApplication::processEvents();

    Timings work, floor;
    double workModel = 0, floorModel = 0;
    const QList<Key> keys = keystrokes();
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (const Key &key : keys) {
                // The two lists take turns key by key, so a slow spell of the machine tends to
                // touch both, and sample i stands for the same key in both series.
                work.milliseconds.append(timedKey(view.searchField(), key, view.listView(), workModel));
                floor.milliseconds.append(timedKey(&floorField, key, &floorList, floorModel));
            }
        }
    }
    state.counters["worst_ms"] = work.worst();
    state.counters["mean_ms"] = work.mean();
    state.counters["floor_worst_ms"] = floor.worst();
    state.counters["floor_mean_ms"] = floor.mean();
    state.counters["ratio_mean"] = work.mean() / floor.mean();
    state.counters["ratio_worst"] = work.worst() / floor.worst();
    state.counters["p99_ms"] = work.percentile(99);
    state.counters["floor_p99_ms"] = floor.percentile(99);
    // Ten rounds of 20 keys in the single iteration make this 200.
    state.counters["keys"] = double(work.milliseconds.size());
    state.counters["model_mean_ms"] = workModel / double(work.milliseconds.size());
    state.counters["floor_model_mean_ms"] = floorModel / double(floor.milliseconds.size());
    // Read after the last Backspace, so it counts the rows of the list with an empty search.
    state.counters["rows"] = double(view.listModel()->rowCount());
    // The mean of each key over the rounds: where the worst keys are.
    std::printf("per key (work/floor ms):");
    for (qsizetype k = 0; k < keys.size(); ++k) {
        double mine = 0, theirs = 0;
        for (int round = 0; round < kRounds; ++round) {
            // Samples lie round after round, so key 3 of round 2 is at 2 * 20 + 3 = 43.
            mine += work.milliseconds.at(round * keys.size() + k);
            theirs += floor.milliseconds.at(round * keys.size() + k);
        }
        // A Backspace prints as "del"; the space key prints as a bare space, so its entry seems to
        // have no name.
        std::printf(" %s %.1f/%.1f", keys.at(k).text.isEmpty() ? "del" : qPrintable(keys.at(k).text),
                    mine / kRounds, theirs / kRounds);
    }
    std::printf("\n");
    std::printf(
        "work: worst %.2f ms, p99 %.2f ms, mean %.2f ms; floor: worst %.2f ms, p99 %.2f ms, mean %.2f ms; "
        "ratio mean %.2f, p99 %.2f, worst %.2f\n",
        work.worst(), work.percentile(99), work.mean(), floor.worst(), floor.percentile(99), floor.mean(),
        work.mean() / floor.mean(), work.percentile(99) / floor.percentile(99), work.worst() / floor.worst());
}
// One iteration already holds all the rounds, and its reported time covers 400 keys, 200 for each
// list. The cost of one key is in the counters.
BENCHMARK(BM_WorkSearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Where a keystroke's time goes outside the view: the visible runs at the moment with their sections, the
// rows, and the model's update, each averaged over the same keys.
void BM_WorkSearchPhases(benchmark::State &state) {
    QTemporaryDir folder;
    Defaults defaults(folder.filePath("defaults.json"));
    const Snapshot snapshot = makeSnapshot();
    // Built once, outside the timing, so the loop measures searching the catalog and not setting
    // it up.
    WorkCatalog catalog(snapshot.work, snapshot.projects);
    WorkListModel model;
    double visibleMs = 0, rowsMs = 0, setRowsMs = 0;
    int count = 0;
    const auto since = [](std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    QStringList queries;
    // The prefixes as they grow, from the empty text to all ten characters, which makes 11
    // queries.
    for (qsizetype i = 0; i <= kTyped.size(); ++i)
        queries.append(kTyped.left(i));
    // The prefixes as they shrink, from nine characters to none, which adds 10. A round therefore
    // has 21 queries, one more than the keys pressed, because the empty text also comes first.
    for (qsizetype i = kTyped.size() - 1; i >= 0; --i)
        queries.append(kTyped.left(i));
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (const QString &query : queries) {
                // The three phases feed each other: the listing goes into the rows, and the rows
                // into the model. The clock is restarted between them so that each sum covers one
                // phase.
                auto start = std::chrono::steady_clock::now();
                const WorkCatalog::Listing listing = catalog.listSections(
                    WorkFilter{std::nullopt, std::nullopt, query, false, true, true}, currentTime());
                visibleMs += since(start);
                start = std::chrono::steady_clock::now();
                QList<WorkListRow> rows =
                    GroupedWorkSections::rows(listing.items, listing.sections, true, false, snapshot.projects,
                                              snapshot.projectGroups, defaults);
                rowsMs += since(start);
                start = std::chrono::steady_clock::now();
                // The model still holds the rows of the query before, so this measures going from
                // one keystroke's list to the next. The rows are moved in and must not be used
                // afterwards.
                model.setRows(std::move(rows));
                setRowsMs += since(start);
                ++count;
            }
        }
    }
    // count is 210 after the single iteration, so each figure is the mean for one query.
    state.counters["visible_ms"] = visibleMs / count;
    state.counters["sections_rows_ms"] = rowsMs / count;
    state.counters["set_rows_ms"] = setRowsMs / count;
}
BENCHMARK(BM_WorkSearchPhases)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) {
    return kelm::bench::runWidgetBenchmarks(argc, argv);
}
