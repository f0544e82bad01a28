#include "platform/application_filters.h"

#include "platform/sanitizers.h"
#include "platform/sees_every_object.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#if KELM_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace kelm {

namespace {

// Whether the leak checker passes over what the main thread allocates; only the main thread delivers
// events.
bool passingOver = false;

void passOver(bool pass) {
    if (pass == passingOver)
        return;
    passingOver = pass;
#if KELM_ADDRESS_SANITIZER
    if (pass)
        __lsan_disable();
    else
        __lsan_enable();
#endif
}

bool isKey(const QEvent *event) {
    return event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
}

// Stands in the application's filter list for a filter of ours, and runs it checked.
class CheckedFilter : public QObject {
public:
    explicit CheckedFilter(QObject *filter)
        : QObject(filter)
        , m_filter(filter) {}

    KELM_SEES_EVERY_OBJECT bool eventFilter(QObject *watched, QEvent *event) override {
        // Taken back for the call and given again after it, so that a nested loop the filter runs opens
        // windows of its own for the keys it delivers.
        const bool wasPassingOver = passingOver;
        if (wasPassingOver)
            passOver(false);
        const bool handled = m_filter->eventFilter(watched, event);
        if (wasPassingOver)
            passOver(true);
        return handled;
    }

    QObject *filter() const { return m_filter; }

private:
    QObject *m_filter;
};

CheckedFilter *standIn(QObject *filter) {
    for (QObject *child : filter->children()) {
        if (auto *checked = dynamic_cast<CheckedFilter *>(child); checked && checked->filter() == filter)
            return checked;
    }
    return nullptr;
}

// The first application filter, so the last one asked: the bridge puts in its own once something listens,
// and a filter put in later is asked first.
class BehindTheBridge : public QObject {
public:
    using QObject::QObject;

    KELM_SEES_EVERY_OBJECT bool eventFilter(QObject *, QEvent *event) override {
        if (passingOver && isKey(event))
            passOver(false);
        return false;
    }
};

} // namespace

void addApplicationFilter(QObject *filter) {
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || !filter || standIn(filter))
        return;
    application->installEventFilter(new CheckedFilter(filter));
}

void removeApplicationFilter(QObject *filter) {
    if (!filter)
        return;
    // Gone from the application's list with its object.
    delete standIn(filter);
}

void watchForTheToolkitsKeyCopies() {
#if KELM_ADDRESS_SANITIZER
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(new BehindTheBridge(application));
#endif
}

bool beginDisplayKeyDelivery(const QEvent *event) {
#if KELM_ADDRESS_SANITIZER
    // The bridge takes only keys from the display; the copies it posts later arrive as plain events.
    if (event->spontaneous() && isKey(event) && !passingOver) {
        passOver(true);
        return true;
    }
#else
    Q_UNUSED(event);
#endif
    return false;
}

void endDisplayKeyDelivery() {
    passOver(false);
}

} // namespace kelm
