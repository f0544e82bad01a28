#include "ui/lists/scroll_anchor.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QHoverEvent>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <optional>

namespace kelm::ui {

namespace {

// Rows of `parent` from `first` to `last`, and all below them, about to leave the model.
struct Leaving {
    QModelIndex parent;
    int first = -1;
    int last = -1;

    bool contains(const QModelIndex &index) const {
        if (first < 0)
            return false;
        for (QModelIndex at = index; at.isValid(); at = at.parent()) {
            if (at.parent() == parent && at.row() >= first && at.row() <= last)
                return true;
        }
        return false;
    }
};

class RowAnchor : public QObject {
public:
    explicit RowAnchor(QAbstractItemView &view)
        : QObject(&view)
        , m_view(&view)
        , m_viewport(view.viewport()) {
        // Hover events tell where the pointer rests, and let the view's hover follow a row put under it.
        view.viewport()->setAttribute(Qt::WA_Hover);
        view.viewport()->installEventFilter(this);
        QAbstractItemModel *model = view.model();
        if (!model)
            return;
        connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { hold({}); });
        // The view forgets where its rows lie as soon as it hears of a removal, so this has to hear of it
        // first: the view's own handler is connected again behind this one.
        const bool viewHeard = QObject::disconnect(model, SIGNAL(rowsAboutToBeRemoved(QModelIndex, int, int)),
                                                   &view, SLOT(rowsAboutToBeRemoved(QModelIndex, int, int)));
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex &parent, int first, int last) {
                    keepCurrentOffNeighbours({parent, first, last});
                    hold({parent, first, last});
                });
        if (viewHeard)
            QObject::connect(model, SIGNAL(rowsAboutToBeRemoved(QModelIndex, int, int)), &view,
                             SLOT(rowsAboutToBeRemoved(QModelIndex, int, int)));
        connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, [this] { hold({}); });
        connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { hold({}); });
        // Nothing survives a reset to hold on to.
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            m_holding = false;
            m_anchor = QPersistentModelIndex();
        });
        // Put back as each change ends, not once the event loop comes round: whatever reads the view in
        // between (a slow machine's pending hover or layout, a click, a query of what is under the pointer)
        // would find the rows moved. Heard after the view's own handlers, so the rows are the new ones.
        connect(model, &QAbstractItemModel::rowsInserted, this, &RowAnchor::settle);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &RowAnchor::settle);
        connect(model, &QAbstractItemModel::rowsMoved, this, &RowAnchor::settle);
        connect(model, &QAbstractItemModel::layoutChanged, this, &RowAnchor::settle);
        if (QItemSelectionModel *selection = view.selectionModel())
            connect(selection, &QItemSelectionModel::currentChanged, this, &RowAnchor::noteCurrent);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Touches only the viewport: the view may be half destroyed when its viewport hides.
        if (watched != m_viewport)
            return false;
        switch (event->type()) {
        case QEvent::MouseMove:
            m_pointer = static_cast<QMouseEvent *>(event)->position().toPoint();
            m_pointerInside = true;
            break;
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
            m_pointer = static_cast<QHoverEvent *>(event)->position().toPoint();
            m_pointerInside = true;
            break;
        case QEvent::Enter:
            m_pointer = static_cast<QEnterEvent *>(event)->position().toPoint();
            m_pointerInside = true;
            break;
        case QEvent::Leave:
        case QEvent::HoverLeave:
        case QEvent::Hide:
            m_pointerInside = false;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            // A click lands on the row it was aimed at, even before the queued hover has run.
            if (m_followQueued)
                followPointer();
            if (event->type() != QEvent::Wheel) {
                m_pointer = static_cast<QMouseEvent *>(event)->position().toPoint();
                m_pointerInside = true;
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    bool pointerInside() {
        if (!m_viewport->isVisible())
            return false;
        if (m_pointerInside && m_viewport->rect().contains(m_pointer))
            return true;
        // A window that opened over the list and closed again took the pointer's enter with it, and the
        // window system may tell of its return only later: the pointer is where the cursor is.
        const QPoint cursor = m_viewport->mapFromGlobal(QCursor::pos());
        if (!m_viewport->rect().contains(cursor))
            return false;
        m_pointer = cursor;
        return true;
    }

    // Picks the row to hold before the first change of a batch, and where it shows.
    void hold(const Leaving &leaving) {
        if (!m_view)
            return;
        if (m_holding) {
            // The held row itself leaves: the row after the leaving ones takes its place.
            if (m_anchor.isValid() && leaving.contains(m_anchor)) {
                const QModelIndex after = m_view->model()->index(leaving.last + 1, 0, leaving.parent);
                m_anchor = QPersistentModelIndex(after);
            }
            return;
        }
        QModelIndex anchor;
        if (pointerInside()) {
            const QModelIndex under = m_view->indexAt(m_pointer);
            if (under.isValid() && !leaving.contains(under))
                anchor = under;
        }
        if (!anchor.isValid()) {
            const QScrollBar *bar = m_view->verticalScrollBar();
            if (!pointerInside() && bar->value() == bar->minimum())
                return;
            anchor = firstFullyVisible(leaving);
        }
        if (!anchor.isValid())
            return;
        m_anchor = QPersistentModelIndex(anchor);
        m_anchorTop = m_view->visualRect(anchor).top();
        m_holding = true;
    }

    QModelIndex firstFullyVisible(const Leaving &leaving) const {
        const QRect area = m_view->viewport()->rect();
        QModelIndex partly;
        for (const int x : {area.center().x(), area.left() + 1}) {
            for (int y = area.top(); y <= area.bottom();) {
                const QModelIndex at = m_view->indexAt(QPoint(x, y));
                if (!at.isValid()) {
                    ++y; // the spacing between rows
                    continue;
                }
                const QRect rect = m_view->visualRect(at);
                if (!leaving.contains(at)) {
                    if (rect.top() >= area.top())
                        return at;
                    if (!partly.isValid())
                        partly = at;
                }
                y = std::max(y + 1, rect.bottom() + 1);
            }
        }
        return partly;
    }

    // Once per batch: a refresh that changes rows one by one tells the hover once.
    void followPointerLater() {
        if (m_followQueued)
            return;
        m_followQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_followQueued = false;
                followPointer();
            },
            Qt::QueuedConnection);
    }

    // Lets the hover follow the row now under the pointer.
    void followPointer() {
        if (!m_view || !pointerInside())
            return;
        QWidget *viewport = m_view->viewport();
        QHoverEvent hover(QEvent::HoverMove, m_pointer, viewport->mapToGlobal(m_pointer), m_pointer);
        QCoreApplication::sendEvent(viewport, &hover);
    }

    // Scrolls the held row back to where it showed.
    void settle() {
        if (!m_holding || !m_view)
            return;
        m_holding = false;
        const QModelIndex anchor = m_anchor;
        m_anchor = QPersistentModelIndex();
        if (anchor.isValid()) {
            m_view->doItemsLayout();
            QScrollBar *bar = m_view->verticalScrollBar();
            const auto offset = [&] {
                const QRect rect = m_view->visualRect(anchor);
                return rect.isValid() ? rect.top() - m_anchorTop : 0;
            };
            int delta = offset();
            if (m_view->verticalScrollMode() == QAbstractItemView::ScrollPerPixel) {
                bar->setValue(bar->value() + delta);
            } else {
                // A step is a row: move until the row is as near its place as whole rows allow.
                for (int step = 0; step < 256 && delta != 0; ++step) {
                    const int before = bar->value();
                    bar->setValue(before + (delta > 0 ? 1 : -1));
                    const int next = offset();
                    if (bar->value() == before || std::abs(next) >= std::abs(delta)) {
                        if (std::abs(next) > std::abs(delta))
                            bar->setValue(before);
                        break;
                    }
                    delta = next;
                }
            }
        }
        // The hover is an event the view handles as it would the person's own: not inside the model's signal.
        followPointerLater();
    }

    // Qt hands the current row (and in single selection the selection) to a neighbour when its row leaves,
    // which reads as the person having picked that neighbour.
    void noteCurrent(const QModelIndex &current, const QModelIndex &previous) {
        m_movedFrom = QPersistentModelIndex(previous);
        m_movedTo = QPersistentModelIndex(current);
        // Only a move made inside the removal that follows at once is the view's own.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_movedFrom = QPersistentModelIndex();
                m_movedTo = QPersistentModelIndex();
            },
            Qt::QueuedConnection);
    }

    void keepCurrentOffNeighbours(const Leaving &leaving) {
        if (!m_view)
            return;
        QItemSelectionModel *selection = m_view->selectionModel();
        // Heard before the view and the selection: a current row that leaves is let go, not moved on.
        if (selection && leaving.contains(selection->currentIndex())) {
            if (m_view->selectionMode() == QAbstractItemView::SingleSelection)
                selection->clear();
            else
                selection->clearCurrentIndex();
            return;
        }
        // Heard after them: undo the move they made.
        if (!m_movedFrom.isValid() || !leaving.contains(m_movedFrom))
            return;
        const QModelIndex to = m_movedTo;
        m_movedFrom = QPersistentModelIndex();
        m_movedTo = QPersistentModelIndex();
        if (!selection || selection->currentIndex() != to || leaving.contains(to))
            return;
        if (m_view->selectionMode() == QAbstractItemView::SingleSelection)
            selection->clear();
        else
            selection->clearCurrentIndex();
    }

    // The view owns this object, so it outlives it.
    QAbstractItemView *m_view;
    QWidget *m_viewport;
    QPoint m_pointer;
    bool m_pointerInside = false;
    bool m_holding = false;
    bool m_followQueued = false;
    QPersistentModelIndex m_anchor;
    int m_anchorTop = 0;
    QPersistentModelIndex m_movedFrom;
    QPersistentModelIndex m_movedTo;
};

class WidgetAnchor : public QObject {
public:
    WidgetAnchor(QScrollArea &area, Qt::Orientation orientation, std::function<bool()> steered)
        : QObject(&area)
        , m_area(&area)
        , m_content(area.widget())
        , m_orientation(orientation)
        , m_steered(std::move(steered)) {
        if (!m_content)
            return;
        m_content->installEventFilter(this);
        connect(bar(), &QScrollBar::valueChanged, this, [this] {
            if (!m_settling && !m_queued)
                note();
        });
        note();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The content's layout has already placed its widgets when its filters hear of the request, and the
        // scroll area follows the new size after that: the place is put back once both are done.
        if (watched == m_content &&
            (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
            settleLater();
        return false;
    }

private:
    struct Known {
        QPointer<QWidget> widget;
        QRect rect; // in the content, as last noted
    };

    QScrollBar *bar() const {
        return m_orientation == Qt::Horizontal ? m_area->horizontalScrollBar() : m_area->verticalScrollBar();
    }
    int along(QPoint point) const { return m_orientation == Qt::Horizontal ? point.x() : point.y(); }
    int length(QSize size) const { return m_orientation == Qt::Horizontal ? size.width() : size.height(); }

    // Where the widgets stand now, to find the one to hold when they move next.
    void note() {
        m_known.clear();
        for (QWidget *child : m_content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisibleTo(m_content))
                m_known.append({child, child->geometry()});
        }
        m_value = bar()->value();
        m_contentAt = m_content->pos();
    }

    // The widget to hold as the content stood at the last note, and where it stood.
    std::optional<Known> held() const {
        QWidget *viewport = m_area->viewport();
        const QPoint cursor = viewport->mapFromGlobal(QCursor::pos());
        const bool pointer = viewport->isVisible() && viewport->rect().contains(cursor);
        if (pointer) {
            const QPoint at = cursor - m_contentAt;
            for (const Known &known : m_known) {
                if (known.widget && known.rect.contains(at))
                    return known;
            }
        }
        if (!pointer && m_value == bar()->minimum())
            return std::nullopt; // at the start, what comes first shows
        const int start = -along(m_contentAt);
        const int end = start + length(viewport->size());
        std::optional<Known> first;
        for (const Known &known : m_known) {
            const int from = along(known.rect.topLeft());
            if (known.widget && from >= start && from + length(known.rect.size()) <= end &&
                (!first || from < along(first->rect.topLeft())))
                first = known;
        }
        return first;
    }

    void settleLater() {
        if (m_queued)
            return;
        m_queued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_queued = false;
                settle();
            },
            Qt::QueuedConnection);
    }

    void settle() {
        const std::optional<Known> anchor = held();
        if (anchor && anchor->widget && anchor->widget->isVisibleTo(m_content) &&
            !(m_steered && m_steered())) {
            const int moved = along(anchor->widget->pos()) - along(anchor->rect.topLeft());
            if (moved != 0) {
                m_settling = true;
                bar()->setValue(m_value + moved);
                m_settling = false;
            }
        }
        note();
    }

    QScrollArea *m_area;
    QPointer<QWidget> m_content;
    Qt::Orientation m_orientation;
    std::function<bool()> m_steered;
    QList<Known> m_known;
    int m_value = 0;
    QPoint m_contentAt;
    bool m_queued = false;
    bool m_settling = false;
};

} // namespace

void keepRowsStill(QAbstractItemView &view) {
    new RowAnchor(view);
}

void keepWidgetsStill(QScrollArea &area, Qt::Orientation orientation, std::function<bool()> steered) {
    new WidgetAnchor(area, orientation, std::move(steered));
}

} // namespace kelm::ui
