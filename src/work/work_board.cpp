/*
 * Sorts runs and queued sessions into lanes and shows each lane as a header over its own list view
 * and WorkListModel. setWork() is the way in: it keeps the widgets of lanes that stay, makes or
 * drops the others, hands each lane its rows and then calls layoutLanes(). A resize runs only
 * layoutLanes(), which places the columns by hand on a strip that paints the dividers between
 * them. Clicks, activations and context menus leave as signals carrying the whole WorkListRow, so
 * receivers need no model index.
 */
#include "work/work_board.h"

#include "work/compact_work_entry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kelm {

namespace {

constexpr int kHeaderHeight = 38;

// Derives shades from the palette's text colour by opacity, so they follow light and dark
// palettes.
QColor tone(const QPalette &palette, qreal alpha) {
    QColor colour = palette.color(QPalette::Text);
    colour.setAlphaF(float(alpha));
    return colour;
}

// The strip behind the lanes: the one-point dividers between them.
class LaneStrip : public QWidget {
public:
    explicit LaneStrip(QWidget *parent)
        : QWidget(parent) {}

    // The x of each divider in the strip's own coordinates, rewritten by layoutLanes(), which must
    // then ask for a repaint.
    QList<int> dividers;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        for (const int x : std::as_const(dividers))
            painter.fillRect(QRect(x, 0, 1, height()), tone(palette(), 0.12));
    }
};

// A lane's header: its title and number of cards.
class LaneHeader : public QWidget {
public:
    explicit LaneHeader(QWidget *parent)
        : QWidget(parent) {
        setFixedHeight(kHeaderHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), tone(palette(), 0.035));
        painter.fillRect(QRect(0, height() - 1, width(), 1), tone(palette(), 0.1));
    }
};

} // namespace

// One delegate draws the cards of every lane. A view does not take ownership of its delegate, so
// the board is its parent and it outlives lanes that are dropped.
WorkBoard::WorkBoard(QWidget *parent)
    : QScrollArea(parent)
    , m_content(new LaneStrip(this))
    , m_delegate(new CompactWorkEntry(this)) {
    setObjectName(QStringLiteral("workBoard"));
    setFrameShape(QFrame::NoFrame);
    // layoutLanes() sizes the content; a resizable widget would have its size set by the scroll
    // area as well.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The content is as tall as the viewport, and each lane's list scrolls its own cards.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(m_content);
    // Must follow setWidget(), which turns the content's background filling on; off, the
    // viewport's Base colour shows through.
    m_content->setAutoFillBackground(false);
    viewport()->setBackgroundRole(QPalette::Base);

    const auto rowAt = [](const QModelIndex &index) {
        return index.data(WorkListModel::RowRole).value<WorkListRow>();
    };
    connect(m_delegate, &CompactWorkEntry::openRequested, this,
            [this, rowAt](const QModelIndex &index) { emit openRequested(rowAt(index)); });
    connect(m_delegate, &CompactWorkEntry::detailsRequested, this,
            [this, rowAt](const QModelIndex &index) { emit detailsRequested(rowAt(index)); });
}

// Three lanes in 1000 share 998 after two dividers, about 332.7 each; in 600 the share would be
// about 199.3, so the minimum of 260 wins and the board scrolls sideways. A count of zero or less
// returns early and avoids the division.
qreal WorkBoard::laneWidth(int width, int laneCount) {
    if (laneCount <= 0)
        return kMinimumLaneWidth;
    return qMax<qreal>(kMinimumLaneWidth, qreal(width - (laneCount - 1)) / laneCount);
}

// The "q:" and "r:" prefixes keep a queued session and a run with the same id apart, since both
// kinds share one model that tells rows apart by key. The result is never empty: a lane without
// cards gets a single Empty row.
QList<WorkListRow> WorkBoard::laneRows(WorkBoardLane lane,
                                       const QList<std::shared_ptr<const WorkItem>> &items,
                                       const QList<QueuedWorkItem> &queued, bool showProjects) {
    QList<WorkListRow> rows;
    for (const QueuedWorkItem &item : queued) {
        if (WorkBoardLane::of(item) != lane)
            continue;
        WorkListRow row;
        row.kind = WorkListRow::Kind::Queued;
        row.key = QStringLiteral("q:") + item.id;
        row.queued = std::make_shared<const QueuedWorkItem>(item);
        row.board = true;
        rows.append(std::move(row));
    }
    for (const std::shared_ptr<const WorkItem> &item : items) {
        if (WorkBoardLane::of(*item) != lane)
            continue;
        WorkListRow row;
        row.kind = WorkListRow::Kind::Run;
        row.key = QStringLiteral("r:") + item->id();
        row.run = item;
        row.board = true;
        row.showContext = true;
        row.collectionContext = !showProjects;
        rows.append(std::move(row));
    }
    if (rows.isEmpty()) {
        WorkListRow empty;
        empty.kind = WorkListRow::Kind::Empty;
        empty.key = QStringLiteral("empty");
        rows.append(std::move(empty));
    }
    return rows;
}

// Builds the widgets of one lane but does not record it; setWork() puts the result in m_columns.
// The column is the ancestor of the header, view and model, so deleting it frees the whole lane.
WorkBoard::Lane WorkBoard::makeLane(WorkBoardLane lane) {
    Lane made{lane};
    made.column = new QWidget(m_content);
    made.column->setObjectName(QStringLiteral("workBoardLane"));
    made.column->setAccessibleName(lane.title());
    auto *layout = new QVBoxLayout(made.column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new LaneHeader(made.column);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 0, 16, 0);
    headerLayout->setSpacing(8);
    auto *title = new QLabel(lane.title(), header);
    QFont titleFont = title->font();
    // Scales with the default font: 13 points become 12, and 26 become 24.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 12.0 / 13.0);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setAccessibleName(lane.title());
    headerLayout->addWidget(title);
    made.count = new QLabel(header);
    made.count->setObjectName(QStringLiteral("laneCount"));
    QFont countFont = made.count->font();
    countFont.setPointSizeF(countFont.pointSizeF() * 12.0 / 13.0);
    made.count->setFont(countFont);
    QPalette countPalette = made.count->palette();
    countPalette.setColor(QPalette::WindowText, tone(countPalette, 0.62));
    made.count->setPalette(countPalette);
    headerLayout->addWidget(made.count);
    headerLayout->addStretch(1);
    layout->addWidget(header);

    made.view = new QListView(made.column);
    made.view->setObjectName(QStringLiteral("workBoardLaneList"));
    made.view->setFrameShape(QFrame::NoFrame);
    made.view->setSelectionMode(QAbstractItemView::NoSelection);
    made.view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    made.view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    made.view->setResizeMode(QListView::Adjust);
    made.view->setMouseTracking(true);
    made.view->viewport()->setAttribute(Qt::WA_Hover);
    made.view->setContextMenuPolicy(Qt::CustomContextMenu);
    made.model = new WorkListModel(made.view);
    made.view->setModel(made.model);
    made.view->setItemDelegate(m_delegate);
    // The lambda needs the view's pointer by value, as the local struct is gone by the time a menu
    // is requested.
    QListView *view = made.view;
    connect(view, &QListView::customContextMenuRequested, this, [this, view](const QPoint &position) {
        // A click below the last card gives an invalid index and no menu. The position is in
        // viewport coordinates, hence the mapping through the viewport.
        const QModelIndex index = view->indexAt(position);
        if (index.isValid())
            emit menuRequested(index.data(WorkListModel::RowRole).value<WorkListRow>(),
                               view->viewport()->mapToGlobal(position));
    });
    connect(view, &QListView::activated, this, [this](const QModelIndex &index) {
        emit openRequested(index.data(WorkListModel::RowRole).value<WorkListRow>());
    });
    layout->addWidget(made.view, 1);
    // A child added to a parent that is already visible stays hidden until shown, as happens when
    // a later setWork() adds a lane.
    made.column->show();
    return made;
}

// The pointer leads into m_columns and must not be kept across a setWork(), which replaces that
// list.
const WorkBoard::Lane *WorkBoard::find(WorkBoardLane lane) const {
    for (const Lane &column : m_columns) {
        if (column.lane == lane)
            return &column;
    }
    return nullptr;
}

QWidget *WorkBoard::column(WorkBoardLane lane) const {
    const Lane *found = find(lane);
    return found ? found->column : nullptr;
}

QListView *WorkBoard::laneView(WorkBoardLane lane) const {
    const Lane *found = find(lane);
    return found ? found->view : nullptr;
}

WorkListModel *WorkBoard::laneModel(WorkBoardLane lane) const {
    const Lane *found = find(lane);
    return found ? found->model : nullptr;
}

QString WorkBoard::laneCountText(WorkBoardLane lane) const {
    const Lane *found = find(lane);
    return found ? found->count->text() : QString();
}

// A lane that stays keeps its view and model, so setRows() can signal differences and the list
// holds its place. The lookups and the removal of dropped lanes both read the old m_columns, so
// they come before the assignment.
void WorkBoard::setWork(const QList<std::shared_ptr<const WorkItem>> &items,
                        const QList<QueuedWorkItem> &queued, bool includeCompleted, bool includeCancelled,
                        bool showProjects) {
    const QList<WorkBoardLane> lanes = WorkBoardLane::lanes(includeCompleted, includeCancelled);
    QList<Lane> columns;
    for (const WorkBoardLane lane : lanes) {
        const Lane *kept = find(lane);
        columns.append(kept ? *kept : makeLane(lane));
    }
    for (const Lane &column : std::as_const(m_columns)) {
        // Deferred, so that a lane's view is not destroyed under its own signal should that signal
        // have led here.
        if (!lanes.contains(column.lane))
            column.column->deleteLater();
    }
    m_columns = columns;
    m_lanes = lanes;
    for (const Lane &column : std::as_const(m_columns)) {
        QList<WorkListRow> rows = laneRows(column.lane, items, queued, showProjects);
        // The Empty row is not a card: a lane holding only it counts 0, while a lane with one run
        // also has one row but counts 1. The count is taken before the rows are moved into the
        // model.
        const bool empty = rows.size() == 1 && rows.first().kind == WorkListRow::Kind::Empty;
        column.count->setText(QString::number(empty ? 0 : rows.size()));
        column.model->setRows(std::move(rows));
    }
    layoutLanes();
}

void WorkBoard::resizeEvent(QResizeEvent *event) {
    QScrollArea::resizeEvent(event);
    layoutLanes();
}

// Both edges of a lane are rounded from multiples of the width plus one, so each lane ends exactly
// one pixel before the next begins and rounding errors do not add up. With three lanes in 1000 the
// lefts are 0, 334 and 667, the widths 333, 332 and 333, and the dividers lie at 333 and 666.
void WorkBoard::layoutLanes() {
    const int count = int(m_columns.size());
    const QSize available = viewport()->size();
    const qreal width = laneWidth(available.width(), count);
    // At the minimum width three lanes need 780 plus 2 for dividers, so a viewport of 600 gets
    // content 782 wide. Without lanes the content has no width.
    const int total = count > 0 ? qMax(available.width(), int(std::ceil(width * count)) + count - 1) : 0;
    m_content->resize(total, available.height());
    // The constructor creates m_content as a LaneStrip, which is what makes this cast valid; the
    // header knows it only as a QWidget.
    auto *strip = static_cast<LaneStrip *>(m_content);
    strip->dividers.clear();
    for (int i = 0; i < count; ++i) {
        const int left = int(std::round(i * (width + 1)));
        const int right = int(std::round((i + 1) * (width + 1))) - 1;
        if (i > 0)
            strip->dividers.append(left - 1);
        m_columns.at(i).column->setGeometry(left, 0, right - left, available.height());
    }
    // Dividers can move while the strip keeps its size, for instance when a lane is added to a
    // wide board, and then no resize would repaint them.
    strip->update();
}

} // namespace kelm
