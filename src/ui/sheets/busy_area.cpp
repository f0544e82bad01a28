#include "ui/sheets/busy_area.h"

#include "ui/application/application_filter.h"
#include "ui/text/announced_label.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QList>
#include <QPointer>
#include <QSignalBlocker>
#include <QWidget>

#include <algorithm>

namespace kelm::ui {

namespace {

struct BusyArea {
    QPointer<QWidget> area;
    QString waitingFor; // as it is heard
};

QList<BusyArea> &busyAreas() {
    static QList<BusyArea> areas;
    return areas;
}

const BusyArea *busyAreaOf(const QWidget *widget) {
    const QList<BusyArea> &areas = busyAreas();
    if (areas.isEmpty())
        return nullptr;
    for (const QWidget *at = widget; at; at = at->isWindow() ? nullptr : at->parentWidget()) {
        const auto found =
            std::find_if(areas.begin(), areas.end(), [at](const BusyArea &busy) { return busy.area == at; });
        if (found != areas.end())
            return &*found;
    }
    return nullptr;
}

void sayWaiting(const BusyArea &busy) {
    if (busy.area)
        announceText(*busy.area, busy.waitingFor);
}

// A wait is news in the window the person is in. A sheet that opens waiting is not active yet: it is read
// by its title and its focused control, and its wait is heard when a press is refused. A switch pressed
// is heard by its new state alone: the wait it starts is heard when a press is refused.
bool heardNow(const QWidget &area) {
    if (!area.isVisible() || !area.isActiveWindow())
        return false;
    // A dialog the person has not pressed a key or a button in is still opening, as for its result lines
    // (the mark is the announced lines' own).
    const QWidget *top = area.window();
    if (qobject_cast<const QDialog *>(top) && !top->property("kelmPersonActed").toBool())
        return false;
    const auto *focus = qobject_cast<const QAbstractButton *>(QApplication::focusWidget());
    return !(focus && focus->isCheckable() && (focus == &area || area.isAncestorOf(focus)));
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

// A press, not its release, its repeat or a modifier held down: each press refused is heard once.
bool refusedAloud(const QEvent *event) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::ContextMenu)
        return true;
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
        return false;
    default:
        return !key->isAutoRepeat();
    }
}

class BusyFilter : public QObject {
public:
    using QObject::QObject;

    KELM_SEES_EVERY_OBJECT bool eventFilter(QObject *watched, QEvent *event) override {
        if (busyAreas().isEmpty() || !watched->isWidgetType() || !refused(watched, event))
            return false;
        const BusyArea *busy = busyAreaOf(static_cast<QWidget *>(watched));
        if (!busy)
            return false;
        // Refused here, a key press goes on to no parent: it is heard once.
        if (refusedAloud(event))
            sayWaiting(*busy);
        event->accept();
        return true;
    }
};

} // namespace

void refuseInputToBusyAreas() {
    installApplicationFilter<BusyFilter>();
}

void setBusy(QWidget &area, bool busy, const QString &waitingFor) {
    QList<BusyArea> &areas = busyAreas();
    areas.removeIf([](const BusyArea &waiting) { return waiting.area.isNull(); });
    const auto found = std::find_if(areas.begin(), areas.end(),
                                    [&area](const BusyArea &waiting) { return waiting.area == &area; });
    if (!busy) {
        if (found != areas.end())
            areas.erase(found);
        return;
    }
    const QString heard = waitingFor.isEmpty() ? QStringLiteral("Busy") : waitingFor;
    if (found != areas.end()) {
        // Waiting on for something else is news; waiting on for the same is not.
        if (found->waitingFor == heard)
            return;
        found->waitingFor = heard;
        if (!waitingFor.isEmpty() && heardNow(area))
            sayWaiting(*found);
        return;
    }
    // Controls of one window that wait for one request (each button that started or would start it) are
    // one wait: heard as the first begins, not again for each.
    const bool heardAlready = std::any_of(areas.begin(), areas.end(), [&area, &heard](const BusyArea &busy) {
        return busy.area && busy.area->window() == area.window() && busy.waitingFor == heard;
    });
    areas.append({&area, heard});
    if (!waitingFor.isEmpty() && !heardAlready && heardNow(area))
        sayWaiting(areas.back());
}

void setBusy(QWidget &area, const std::optional<QString> &waitingFor) {
    setBusy(area, waitingFor.has_value(), waitingFor.value_or(QString()));
}

bool aSheetWaits() {
    return std::any_of(busyAreas().begin(), busyAreas().end(), [](const BusyArea &busy) {
        return busy.area && busy.area->isVisible() && qobject_cast<const QDialog *>(busy.area->window());
    });
}

bool isBusy(const QWidget *widget) {
    return busyAreaOf(widget) != nullptr;
}

QString busyNotice(const QWidget *widget) {
    const BusyArea *busy = busyAreaOf(widget);
    return busy ? busy->waitingFor : QString();
}

bool refuseWhileBusy(const QWidget &widget) {
    const BusyArea *busy = busyAreaOf(&widget);
    if (!busy)
        return false;
    sayWaiting(*busy);
    return true;
}

void showStored(QAbstractButton &button, bool checked) {
    if (isBusy(&button) || button.isChecked() == checked)
        return;
    const QSignalBlocker blocker(&button);
    button.setChecked(checked);
}

} // namespace kelm::ui
