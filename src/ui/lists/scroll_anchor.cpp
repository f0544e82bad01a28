#include "ui/lists/scroll_anchor.h"

#include "platform/application_filters.h"
#include "platform/sees_every_object.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QFocusEvent>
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
    RowAnchor(QAbstractItemView &view, std::optional<int> keyRole)
        : QObject(&view)
        , m_view(&view)
        , m_viewport(view.viewport())
        , m_keyRole(keyRole) {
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
        // No index survives a reset: the rows are found again by their keys, once the view has taken the
        // new rows (its own handler is connected before this one).
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &RowAnchor::holdAcrossReset);
        connect(model, &QAbstractItemModel::modelReset, this, &RowAnchor::settleReset);
        // Put back as each change ends, not once the event loop comes round: whatever reads the view in
        // between (a slow machine's pending hover or layout, a click, a query of what is under the pointer)
        // would find the rows moved. Heard after the view's own handlers, so the rows are the new ones.
        connect(model, &QAbstractItemModel::rowsInserted, this, &RowAnchor::settle);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &RowAnchor::settle);
        connect(model, &QAbstractItemModel::rowsMoved, this, &RowAnchor::settle);
        connect(model, &QAbstractItemModel::layoutChanged, this, &RowAnchor::settle);
        if (QItemSelectionModel *selection = view.selectionModel())
            connect(selection, &QItemSelectionModel::currentChanged, this, &RowAnchor::noteCurrent);
        // The view sets its range afresh as it lays out: a band above the first row outlasts that, and
        // narrows as the person scrolls down into the rows.
        QScrollBar *bar = view.verticalScrollBar();
        connect(bar, &QScrollBar::rangeChanged, this, [this](int minimum) {
            if (m_band > 0 && minimum != -m_band)
                applyBand();
        });
        connect(bar, &QScrollBar::valueChanged, this, [this](int value) {
            if (m_band > 0 && value > -m_band) {
                m_band = std::max(0, -value);
                applyBand();
            }
        });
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
            m_pointerInside = false;
            closeBand();
            break;
        case QEvent::Hide:
            m_pointerInside = false;
            // Hidden as the view is torn down too: its scroll bar is let be until the event loop comes round.
            if (m_band > 0)
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        if (m_viewport->isHidden() || !pointerInside())
                            closeBand();
                    },
                    Qt::QueuedConnection);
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
        const QModelIndex anchor = pick(leaving);
        if (!anchor.isValid())
            return;
        m_anchorPointed = pointerInside() && anchor == m_view->indexAt(m_pointer);
        m_anchor = QPersistentModelIndex(anchor);
        m_anchorTop = m_view->visualRect(anchor).top();
        m_holding = true;
    }

    // The row under the pointer, or the first fully visible one; none at the top with the pointer away.
    QModelIndex pick(const Leaving &leaving) {
        if (pointerInside()) {
            const QModelIndex under = m_view->indexAt(m_pointer);
            if (under.isValid() && !leaving.contains(under))
                return under;
        }
        const QScrollBar *bar = m_view->verticalScrollBar();
        if (!pointerInside() && bar->value() == bar->minimum())
            return {};
        return firstFullyVisible(leaving);
    }

    QVariant keyOf(const QModelIndex &index) const {
        if (!m_keyRole || !index.isValid())
            return {};
        const QVariant key = index.siblingAtColumn(0).data(*m_keyRole);
        // A row without a key of its own (a heading of some lists) is no record to find again.
        if (!key.isValid() || (key.typeId() == QMetaType::QString && key.toString().isEmpty()))
            return {};
        return key;
    }

    QModelIndex findKey(const QVariant &key) const {
        QAbstractItemModel *model = m_view->model();
        const QModelIndex first = model->index(0, 0, m_view->rootIndex());
        if (!first.isValid())
            return {};
        const QModelIndexList found =
            model->match(first, *m_keyRole, key, 1, Qt::MatchExactly | Qt::MatchRecursive);
        return found.value(0);
    }

    // Before a reset: the held row and the rows after it in sight, in case it goes, where they show, and the
    // current row and the selection, all by key.
    void holdAcrossReset() {
        m_holding = false;
        m_anchor = QPersistentModelIndex();
        m_reset.reset();
        if (!m_view || !m_keyRole)
            return;
        ResetHold hold;
        hold.value = m_view->verticalScrollBar()->value();
        const QModelIndex anchor = pick({});
        hold.place = anchor.isValid();
        hold.pointed = anchor.isValid() && pointerInside() && anchor == m_view->indexAt(m_pointer);
        const int bottom = m_view->viewport()->rect().bottom();
        for (QModelIndex at = anchor; at.isValid() && m_view->visualRect(at).top() <= bottom;
             at = at.sibling(at.row() + 1, at.column())) {
            if (const QVariant key = keyOf(at); key.isValid())
                hold.rows.append({key, m_view->visualRect(at).top()});
        }
        if (const QItemSelectionModel *selection = m_view->selectionModel()) {
            const QModelIndex current = selection->currentIndex();
            hold.current = {keyOf(current), current.column()};
            for (const QModelIndex &index : selection->selectedIndexes()) {
                if (const QVariant key = keyOf(index); key.isValid())
                    hold.selected.append({key, index.column()});
            }
        }
        m_reset = std::move(hold);
    }

    void settleReset() {
        if (!m_view || !m_reset)
            return;
        const ResetHold hold = std::move(*m_reset);
        m_reset.reset();
        const auto find = [&](const KeyAt &at) {
            const QModelIndex index = at.key.isValid() ? findKey(at.key) : QModelIndex();
            return index.isValid() ? index.siblingAtColumn(at.column) : index;
        };
        // The current row found again is no move of the person's: the view is not to scroll to it.
        if (QItemSelectionModel *selection = m_view->selectionModel()) {
            const bool autoScroll = m_view->hasAutoScroll();
            m_view->setAutoScroll(false);
            QItemSelection selected;
            for (const KeyAt &at : hold.selected) {
                if (const QModelIndex index = find(at); index.isValid())
                    selected.select(index, index);
            }
            if (const QModelIndex current = find(hold.current); current.isValid())
                selection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
            if (!selected.isEmpty())
                selection->select(selected, QItemSelectionModel::Select);
            m_view->setAutoScroll(autoScroll);
        }
        if (hold.place) {
            m_view->doItemsLayout();
            bool kept = false;
            for (const RowAt &row : hold.rows) {
                if (const QModelIndex index = findKey(row.key); index.isValid()) {
                    putBack(index, row.top, hold.pointed);
                    kept = true;
                    break;
                }
            }
            // None of the rows in sight is left: the list stays scrolled as far.
            if (!kept)
                m_view->verticalScrollBar()->setValue(hold.value);
        }
        followPointerLater();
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
            putBack(anchor, m_anchorTop, m_anchorPointed);
        }
        // The hover is an event the view handles as it would the person's own: not inside the model's signal.
        followPointerLater();
    }

    // Scrolls `anchor`, laid out, back to show at `top`. A row under a resting pointer pulled up by rows
    // that left above it at the top has no room to scroll into: an empty band above the first row holds it.
    void putBack(const QModelIndex &anchor, int top, bool pointed) {
        QScrollBar *bar = m_view->verticalScrollBar();
        const auto offset = [&] {
            const QRect rect = m_view->visualRect(anchor);
            return rect.isValid() ? rect.top() - top : 0;
        };
        int delta = offset();
        if (m_view->verticalScrollMode() == QAbstractItemView::ScrollPerPixel) {
            const int value = bar->value() + delta;
            if (value < bar->minimum() && pointed && pointerInside()) {
                m_band = -value;
                applyBand();
            }
            bar->setValue(value);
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

    void applyBand() {
        if (m_applyingBand || !m_view)
            return;
        m_applyingBand = true;
        m_view->verticalScrollBar()->setMinimum(-m_band);
        m_applyingBand = false;
    }

    // The pointer has gone: the rows take up the band.
    void closeBand() {
        if (m_band == 0 || !m_view)
            return;
        m_band = 0;
        applyBand();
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

    // A record's key, and the column of its index that was current or selected.
    struct KeyAt {
        QVariant key;
        int column = 0;
    };
    // A record's key, and where its row showed.
    struct RowAt {
        QVariant key;
        int top = 0;
    };
    struct ResetHold {
        bool place = false;
        bool pointed = false; // the held row was the one under the pointer
        int value = 0;
        QList<RowAt> rows; // the held row first
        KeyAt current;
        QList<KeyAt> selected;
    };

    // The view owns this object, so it outlives it.
    QAbstractItemView *m_view;
    QWidget *m_viewport;
    std::optional<int> m_keyRole;
    std::optional<ResetHold> m_reset;
    QPoint m_pointer;
    bool m_pointerInside = false;
    bool m_holding = false;
    bool m_followQueued = false;
    QPersistentModelIndex m_anchor;
    int m_anchorTop = 0;
    bool m_anchorPointed = false;
    // The height of the empty band held above the first row, the scroll bar's minimum below zero.
    int m_band = 0;
    bool m_applyingBand = false;
    QPersistentModelIndex m_movedFrom;
    QPersistentModelIndex m_movedTo;
};

class WidgetAnchor : public QObject {
public:
    WidgetAnchor(QScrollArea &area, Qt::Orientation orientation, WidgetsStill options)
        : QObject(&area)
        , m_content(area.widget())
        , m_viewport(area.viewport())
        , m_bar(orientation == Qt::Horizontal ? area.horizontalScrollBar() : area.verticalScrollBar())
        , m_orientation(orientation)
        , m_options(std::move(options)) {
        if (!m_content)
            return;
        // The area is half gone by the time its children go and their last events come: from here on
        // nothing is held.
        connect(&area, &QObject::destroyed, this, [this] {
            removeApplicationFilter(this);
            m_content = nullptr;
        });
        // Heard after the area, which follows the content's new size first: the range is the new one by the
        // time the place is put back.
        m_content->installEventFilter(this);
        m_content->removeEventFilter(&area);
        m_content->installEventFilter(&area);
        area.viewport()->installEventFilter(this);
        // Where the pointer moves (heard even where no widget tracks the mouse) and how a control took the
        // focus.
        addApplicationFilter(this);
        connect(m_bar, &QScrollBar::valueChanged, this, [this](int value) {
            // A band before the first widget narrows as the view moves on into the widgets.
            if (m_band > 0 && value > -m_band) {
                m_band = std::max(0, -value);
                applyBand();
            }
            if (m_keeping || !m_content)
                return;
            // The person scrolled: this is their place now.
            m_revealing = nullptr;
            remember();
        });
        // The area sets its range afresh as its widget changes size: the band outlasts that.
        connect(m_bar, &QScrollBar::rangeChanged, this, [this](int minimum) {
            if (m_band > 0 && minimum != -m_band)
                applyBand();
        });
    }

    // Back to the start as the owner's move: nothing is held until the person points, scrolls or takes a
    // control again.
    void startAfresh() {
        if (!m_content || !m_bar)
            return;
        m_place = Place{};
        m_revealing = nullptr;
        m_keeping = true;
        bar()->setValue(bar()->minimum());
        m_keeping = false;
    }

protected:
    KELM_SEES_EVERY_OBJECT bool eventFilter(QObject *watched, QEvent *event) override {
        if (!m_content || !m_viewport || !m_bar)
            return false;
        switch (event->type()) {
        case QEvent::FocusIn:
            if (auto *widget = qobject_cast<QWidget *>(watched); widget && m_content->isAncestorOf(widget)) {
                const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
                if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                    reason == Qt::OtherFocusReason || reason == Qt::ShortcutFocusReason) {
                    // Shown or reached by the keyboard: scrolled into view once it is laid out.
                    m_revealing = widget;
                    keepLater();
                } else {
                    // Clicked: it is where the person is, and stays there.
                    m_revealing = nullptr;
                    remember(widget);
                }
            }
            return false;
        case QEvent::FocusOut:
            // Shown once; from here on it only keeps its place.
            if (watched == m_revealing)
                m_revealing = nullptr;
            return false;
        case QEvent::MouseMove:
        case QEvent::Leave: {
            // What a click would hit is the place to keep. A widget shown or moved under a pointer at rest is
            // no choice of the person's and moves nothing.
            const bool moved = event->type() == QEvent::MouseMove && event->spontaneous() &&
                               static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton;
            if ((moved || event->type() == QEvent::Leave) && !m_revealing && watched->isWidgetType() &&
                (watched == m_viewport || m_content->isAncestorOf(static_cast<QWidget *>(watched))) &&
                (moved || watched == m_viewport))
                remember();
            // The pointer has left the area (not only for a widget in it): the widgets take up the band.
            if (event->type() == QEvent::Leave && watched == m_viewport && m_band > 0 && !pointerInside()) {
                m_band = 0;
                applyBand();
            }
            return false;
        }
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::LayoutRequest:
            if (watched == m_content || watched == m_viewport) {
                // An owner that steers is asked only once the event loop comes round: these events come
                // too as the owner is torn down, its children last.
                if (!m_options.steered)
                    keep();
                // The layout may place the widgets only after its request is heard, and move them without
                // resizing the content: once more when it is done.
                if (m_options.steered || event->type() == QEvent::LayoutRequest)
                    keepLater();
            }
            return false;
        default:
            return false;
        }
    }

private:
    // The widget to hold and how far along the view it shows.
    struct Place {
        QPointer<QWidget> widget;
        int offset = 0;
        bool pointed = false; // the widget under the pointer
    };

    bool pointerInside() const {
        return m_viewport->isVisible() &&
               m_viewport->rect().contains(m_viewport->mapFromGlobal(QCursor::pos()));
    }

    void applyBand() {
        if (m_applyingBand || !m_bar)
            return;
        m_applyingBand = true;
        m_bar->setMinimum(-m_band);
        m_applyingBand = false;
    }

    QScrollBar *bar() const { return m_bar; }
    int along(QPoint point) const { return m_orientation == Qt::Horizontal ? point.x() : point.y(); }
    int length(QSize size) const { return m_orientation == Qt::Horizontal ? size.width() : size.height(); }
    QPoint at(int along) const {
        return m_orientation == Qt::Horizontal ? QPoint(along, 0) : QPoint(0, along);
    }
    int startInView(const QWidget *widget) const { return along(widget->mapTo(m_viewport, QPoint())); }

    // The place: the control with the focus, else the widget under a resting pointer, so that a click lands
    // on what it was aimed at, else, scrolled, what is at the start of the view. At the start with none of
    // these, nothing: what comes first shows.
    void remember(QWidget *focus = nullptr) {
        QWidget *widget = focus;
        if (!widget) {
            QWidget *focused = QApplication::focusWidget();
            if (focused && m_content->isAncestorOf(focused))
                widget = focused;
        }
        bool pointed = false;
        if (!widget) {
            QWidget *viewport = m_viewport;
            const QPoint pointer = viewport->mapFromGlobal(QCursor::pos());
            QWidget *under = viewport->isVisible() && viewport->rect().contains(pointer)
                                 ? viewport->childAt(pointer)
                                 : nullptr;
            if (under && m_content->isAncestorOf(under)) {
                widget = under;
                pointed = true;
            }
        }
        const int value = bar()->value();
        if (!widget && value > bar()->minimum()) {
            for (QWidget *child : m_content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                const int start = along(child->pos());
                if (child->isVisibleTo(m_content) && start + length(child->size()) - 1 >= value &&
                    (!widget || start < along(widget->pos())))
                    widget = child;
            }
        }
        m_place = Place{widget, widget ? startInView(widget) : 0, pointed};
    }

    void keepLater() {
        if (m_queued)
            return;
        m_queued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_queued = false;
                keep();
            },
            Qt::QueuedConnection);
    }

    // Puts the place back, then shows what the keyboard reached where it or its item is out of sight: once
    // shown, it is the place.
    void keep() {
        if (m_keeping || !m_content || !m_viewport || !m_bar || (m_options.steered && m_options.steered()))
            return;
        m_keeping = true;
        if (m_place.widget && m_place.widget->isVisible()) {
            const int moved = startInView(m_place.widget) - m_place.offset;
            const int value = bar()->value() + moved;
            // At the start, the widget under a resting pointer pulled back by widgets that went before it has
            // no room to scroll into: an empty band before the first widget holds it until the pointer goes.
            if (moved != 0 && value < bar()->minimum() && m_place.pointed && pointerInside()) {
                m_band = -value;
                applyBand();
            }
            if (moved != 0)
                bar()->setValue(value);
        }
        if (m_revealing && m_revealing->isVisible()) {
            reveal(*m_revealing);
            m_place = Place{m_revealing, startInView(m_revealing)};
        }
        m_keeping = false;
    }

    // The control and the rest of its item after it, as much of it as fits.
    void reveal(QWidget &control) {
        QWidget *item = m_options.item ? m_options.item(&control) : nullptr;
        if (!item)
            item = &control;
        const int view = length(m_viewport->size());
        const int start = along(control.mapTo(m_content, QPoint()));
        const int end = std::min(along(item->mapTo(m_content, at(length(item->size())))), start + view);
        int value = bar()->value();
        if (end > value + view)
            value = end - view;
        if (start < value)
            value = start;
        bar()->setValue(value);
    }

    QPointer<QWidget> m_content;
    QPointer<QWidget> m_viewport;
    QPointer<QScrollBar> m_bar;
    Qt::Orientation m_orientation;
    WidgetsStill m_options;
    Place m_place;
    // A control that took the focus by keyboard or program, to be shown whole as it is laid out.
    QPointer<QWidget> m_revealing;
    bool m_keeping = false;
    bool m_queued = false;
    // The length of the empty band held before the first widget, the scroll bar's minimum below zero.
    int m_band = 0;
    bool m_applyingBand = false;
};

} // namespace

void keepRowsStill(QAbstractItemView &view, std::optional<int> keyRole) {
    new RowAnchor(view, keyRole);
}

void keepWidgetsStill(QScrollArea &area, Qt::Orientation orientation, WidgetsStill options) {
    new WidgetAnchor(area, orientation, std::move(options));
}

void startWidgetsAfresh(QScrollArea &area) {
    for (QObject *child : area.children()) {
        if (auto *anchor = dynamic_cast<WidgetAnchor *>(child))
            anchor->startAfresh();
    }
}

} // namespace kelm::ui
