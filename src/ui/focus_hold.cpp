/*
 * Keeps one shared list of waiting widgets, which setBusy edits and isBusy reads. An
 * application-wide event filter looks up the receiver of a click, key or wheel event there and
 * swallows the event when the receiver, or an ancestor up to its window, is listed. Marking an
 * area holds back no input until refuseInputToBusyAreas has put that filter in.
 */
#include "ui/focus_hold.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace kelm::ui {

namespace {

QList<QPointer<QWidget>> &busyAreas() {
    static QList<QPointer<QWidget>> areas;
    return areas;
}

bool refused(const QObject *receiver, const QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // The person may move on, or leave the sheet, while the request runs.
        const int key = static_cast<const QKeyEvent *>(event)->key();
        return key != Qt::Key_Tab && key != Qt::Key_Backtab && key != Qt::Key_Escape;
    }
    case QEvent::Wheel:
        // A scroll area scrolls; a value does not change under the wheel.
        return qobject_cast<const QComboBox *>(receiver) ||
               qobject_cast<const QAbstractSpinBox *>(receiver) ||
               qobject_cast<const QAbstractSlider *>(receiver);
    default:
        return false;
    }
}

class BusyFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (busyAreas().isEmpty() || !watched->isWidgetType() || !refused(watched, event))
            return false;
        if (!isBusy(static_cast<QWidget *>(watched)))
            return false;
        // Accepted as well as taken: Qt would offer an ignored click or wheel to the parent
        // widgets next.
        event->accept();
        return true;
    }
};

} // namespace

void refuseInputToBusyAreas() {
    static QPointer<BusyFilter> installed;
    if (installed || !qApp)
        return;
    installed = new BusyFilter(qApp);
    qApp->installEventFilter(installed);
}

// Calls do not nest: however often an area was marked, one call with false frees it.
void setBusy(QWidget &area, bool busy) {
    QList<QPointer<QWidget>> &areas = busyAreas();
    // An area deleted while busy leaves a null entry; dropping it lets the filter's quick empty
    // check work again.
    areas.removeAll(nullptr);
    const bool was = areas.contains(&area);
    if (busy == was)
        return;
    if (busy)
        areas.append(&area);
    else
        areas.removeAll(&area);
}

bool isBusy(const QWidget *widget) {
    const QList<QPointer<QWidget>> &areas = busyAreas();
    if (areas.isEmpty())
        return false;
    // The climb ends at the window, so a dialog opened from a busy area still takes input.
    for (const QWidget *at = widget; at; at = at->isWindow() ? nullptr : at->parentWidget()) {
        if (std::any_of(areas.begin(), areas.end(),
                        [at](const QPointer<QWidget> &area) { return area == at; }))
            return true;
    }
    return false;
}

} // namespace kelm::ui
