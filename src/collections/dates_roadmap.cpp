/*
 * Turns each model snapshot into the rows of a list and turns clicks and drops on those rows into
 * model actions. A rebuild indexes the entries on a worker thread, then makes the rows on the main
 * thread if no newer rebuild has started. The delegate draws the rows and asks back through hooks
 * for selection, hover and permission, so a change in these needs a repaint and no new rows. An
 * event filter on the viewport tracks the hovered row, the press position and entry drags, which
 * also drive a timer that scrolls the list near its edges. Rows can lag behind the snapshot, so
 * actions look the entry up again by id.
 */
#include "collections/dates_roadmap.h"

#include "collections/dates_roadmap_delegate.h"
#include "collections/dates_roadmap_model.h"
#include "outline/dates_roadmap_plan.h"
#include "platform/background_pool.h"
#include "platform/pasteboard_types.h"
#include "state/app_model.h"

#include <QDragEnterEvent>
#include <QEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace kelm {

DatesRoadmap::DatesRoadmap(AppModel &model, QString collectionID, QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_collectionID(std::move(collectionID))
    , m_view(new QListView(this))
    , m_rows(new DatesRoadmapModel(this))
    , m_dragScroll(new QTimer(this)) {
    DatesRoadmapDelegate::Hooks hooks;
    hooks.selected = [this](const QString &entryID) {
        return m_model && m_model->selectedEntryID() == entryID;
    };
    hooks.hovered = [this](const QModelIndex &index) { return m_hovered.isValid() && m_hovered == index; };
    hooks.canMarkAsTask = [this](const QString &entryID) {
        const std::optional<Entry> entry = liveEntry(entryID);
        return entry && m_model && m_model->canMarkAsTask(*entry);
    };
    m_delegate = new DatesRoadmapDelegate(std::move(hooks), this);

    m_view->setObjectName(QStringLiteral("datesRoadmap"));
    m_view->setAccessibleName(QStringLiteral("Roadmap dates"));
    m_view->setModel(m_rows);
    m_view->setItemDelegate(m_delegate);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setUniformItemSizes(false);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setMouseTracking(true);
    m_view->setDragEnabled(true);
    m_view->setAcceptDrops(true);
    m_view->setDropIndicatorShown(false);
    m_view->setDragDropOverwriteMode(true); // drops land on rows, never between them
    m_view->setDragDropMode(QAbstractItemView::DragDrop);
    m_view->setDefaultDropAction(Qt::MoveAction);
    // The list scrolls by itself only under a drag of an entry held near its top or bottom edge (below).
    // The view's own auto-scroll also ran while a press swept across the rows, and then the list ran
    // away from the pointer.
    m_view->setAutoScroll(false);
    m_view->viewport()->setAutoFillBackground(false);
    m_view->viewport()->installEventFilter(this);
    // Each tick scrolls 12 pixels, so a drag held at an edge moves the list by about 400 pixels a
    // second (12 / 0.03).
    m_dragScroll->setInterval(30);
    connect(m_dragScroll, &QTimer::timeout, this, &DatesRoadmap::scrollUnderDrag);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    connect(m_rows, &DatesRoadmapModel::entryDropped, this, &DatesRoadmap::dropEntry);
    // The clicked signal carries no position, so the one the event filter stored at the press
    // decides whether the button was hit.
    connect(m_view, &QListView::clicked, this,
            [this](const QModelIndex &index) { clickRow(index, m_pressPosition); });
    connect(&model, &AppModel::snapshotChanged, this, &DatesRoadmap::rebuild);
    connect(&model, &AppModel::selectedEntryIDChanged, m_view->viewport(), qOverload<>(&QWidget::update));
    connect(&model, &AppModel::outlineChangesChanged, m_view->viewport(), qOverload<>(&QWidget::update));
    rebuild();
}

// Each call takes a new generation number. If snapshot A starts generation 1 and B starts 2 before
// A is done, A's result finds 1 != 2 and is dropped, whichever finishes first. The old rows stay
// in view until the new ones are set.
void DatesRoadmap::rebuild() {
    if (!m_model)
        return;
    const Snapshot &snapshot = m_model->snapshot();
    const std::optional<Project> project = m_model->project();
    const quint64 generation = ++m_generation;
    // A superseded analysis runs to its end and is dropped then.
    auto *analysis = new Analysis(this);
    m_analysis = analysis;
    // Connected before setFuture, so a fast analysis cannot finish unheard. Forecasts and runs are
    // captured now so that they come from the same snapshot as the indexed entries.
    connect(analysis, &Analysis::finished, this,
            [this, analysis, generation, forecasts = snapshot.forecasts, runs = snapshot.runs,
             timeZone = project ? project->timezone : QString()] {
                analysis->deleteLater();
                // Taking the result moves the pointer out of the future, so no reference stays
                // behind there to free the index on this thread.
                std::shared_ptr<const DatesRoadmapIndex> index = analysis->future().takeResult();
                if (generation != m_generation || !m_model) {
                    // It may hold the last reference to an old snapshot's entries: let them go off the
                    // main thread.
                    (void)QtConcurrent::run(&backgroundPool(),
                                            [dropped = std::move(index)]() mutable { dropped.reset(); });
                    return;
                }
                // Cleared only by the current analysis; a superseded one returns above, so
                // rowsPending stays true until the newest rows are due.
                m_analysis = nullptr;
                const DatesRoadmapInput input{index->allEntries(), forecasts, runs, m_collectionID, timeZone};
                m_rows->setRows(DatesRoadmapPlan::rows(input, *index));
            });
    // The worker gets its own captures and touches neither this widget nor the model.
    analysis->setFuture(
        QtConcurrent::run(&backgroundPool(), [entries = snapshot.entries, collectionID = m_collectionID] {
            return std::make_shared<const DatesRoadmapIndex>(entries, collectionID);
        }));
}

// Scans the current snapshot and returns a copy. An entry that was deleted or moved to another
// collection since the rows were made is not found, which turns actions on a stale row into
// no-ops.
std::optional<Entry> DatesRoadmap::liveEntry(const QString &id) const {
    if (!m_model)
        return std::nullopt;
    for (const Entry &entry : m_model->snapshot().entries) {
        if (entry.id == id && entry.collectionId == m_collectionID && !entry.deletedAt)
            return entry;
    }
    return std::nullopt;
}

void DatesRoadmap::clickRow(const QModelIndex &index, const QPoint &position) {
    if (!m_model || !index.isValid())
        return;
    const std::optional<Entry> entry = liveEntry(index.data(DatesRoadmapModel::EntryIDRole).toString());
    if (!entry)
        return;
    // Rebuilds the font and row rectangle the delegate needs, so the hit test uses the geometry of
    // the painted button.
    QStyleOptionViewItem option;
    option.initFrom(m_view);
    option.rect = m_view->visualRect(index);
    const QRect button = m_delegate->markButtonRect(option, index);
    // Must match the condition under which the delegate's paint draws the button; otherwise a
    // visible button would ignore clicks or an unseen one would take them.
    const bool buttonShown = m_hovered == index || m_model->selectedEntryID() == entry->id;
    if (!button.isEmpty() && button.contains(position)) {
        // A hidden button keeps its place but takes no clicks; a disabled one takes them and does nothing.
        if (buttonShown) {
            if (m_model->canMarkAsTask(*entry))
                m_model->entryAction(QStringLiteral("entry.task"), *entry,
                                     QJsonObject{{QStringLiteral("isTask"), true}});
            return;
        }
    }
    m_model->showEntryDetails(*entry);
}

// The target has to be live in this collection, while the dragged id goes to the plan, which gives
// no move when the drop is to be ignored. Inline drafts are committed before the move is queued.
void DatesRoadmap::dropEntry(const QString &draggedID, const QString &targetID) {
    if (!m_model)
        return;
    const std::optional<Entry> target = liveEntry(targetID);
    if (!target)
        return;
    const std::optional<OutlineChange::Move> move =
        DatesRoadmapPlan::dropMove(m_model->snapshot().entries, m_collectionID, draggedID, *target);
    if (!move)
        return;
    m_model->commitInlineDrafts();
    m_model->enqueueOutline(*move);
}

// Rows other than entries count as no hover. The index is persistent, so it follows its row when
// rows shift and turns invalid when the row is removed.
void DatesRoadmap::setHovered(const QModelIndex &index) {
    const QModelIndex entryIndex = index.isValid() && index.data(DatesRoadmapModel::KindRole).toInt() ==
                                                          int(DatesRoadmapRow::Kind::Entry)
                                       ? index
                                       : QModelIndex();
    if (QModelIndex(m_hovered) == entryIndex)
        return;
    // Copied before the overwrite, because both the row left and the row entered need a repaint to
    // hide and show the button.
    const QModelIndex previous = m_hovered;
    m_hovered = entryIndex;
    if (previous.isValid())
        m_view->update(previous);
    if (entryIndex.isValid())
        m_view->update(entryIndex);
}

// Hover and press events are only noted and still reach the view. Entry drag enters and all drag
// moves are consumed, which keeps the view's own acceptance rules out of them.
bool DatesRoadmap::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_view->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove:
            setHovered(m_view->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint()));
            break;
        case QEvent::MouseButtonPress:
            m_pressPosition = static_cast<QMouseEvent *>(event)->position().toPoint();
            break;
        case QEvent::Leave:
            setHovered({});
            break;
        case QEvent::DragEnter: {
            // Taken wherever the drag comes in, over a heading too: a widget that refuses the enter hears
            // nothing more of the drag. Each move then says whether the row under the pointer takes it.
            auto *enter = static_cast<QDragEnterEvent *>(event);
            if (enter->mimeData() && enter->mimeData()->hasFormat(entryPasteboardType)) {
                enter->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::DragMove: {
            // Onto an entry's row only, and without a drop highlight.
            auto *move = static_cast<QDragMoveEvent *>(event);
            const QModelIndex index = m_view->indexAt(move->position().toPoint());
            // Row and column -1 with an index as parent is Qt's form for a drop onto that item
            // rather than between items.
            if (m_rows->canDropMimeData(move->mimeData(), move->dropAction(), -1, -1, index))
                move->acceptProposedAction();
            else
                move->ignore();
            // Followed even when the row refuses the drop, so the list can scroll past headings.
            followDrag(move->position().toPoint());
            return true;
        }
        case QEvent::DragLeave:
        case QEvent::Drop:
            m_dragScroll->stop();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// With a margin of 16 and a viewport 400 high, y = 15 gives -1, 16 to 383 give 0, and 384 gives 1.
// Switching the view's auto-scroll off leaves its margin readable.
int DatesRoadmap::dragScrollDirection(const QPoint &position) const {
    const int margin = m_view->autoScrollMargin();
    if (position.y() < margin)
        return -1;
    if (position.y() >= m_view->viewport()->height() - margin)
        return 1;
    return 0;
}

void DatesRoadmap::followDrag(const QPoint &position) {
    m_dragPosition = position;
    // A running timer is left alone: starting it again would reset its interval, and steady drag
    // moves could then hold off every tick.
    if (dragScrollDirection(position) == 0)
        m_dragScroll->stop();
    else if (!m_dragScroll->isActive())
        m_dragScroll->start();
}

void DatesRoadmap::scrollUnderDrag() {
    // Moves by the last position the drag reported: the pointer itself is the drag's, not ours to read.
    const int direction = dragScrollDirection(m_dragPosition);
    QScrollBar *bar = m_view->verticalScrollBar();
    const int before = bar->value();
    bar->setValue(before + direction * dragScrollStep);
    // The scroll bar clamps its value, so an unchanged value means the end of the list was
    // reached. A later drag move near an edge starts the timer again.
    if (direction == 0 || bar->value() == before)
        m_dragScroll->stop();
}

} // namespace kelm
