// Reaches the parts of AppModel that only the outline editor changes, so tests can stand in for it, and
// the snapshot apply that a bench times alone. Header-only and free of the test framework.
#pragma once

#include "state/app_model.h"

#include <QMetaMethod>
#include <QTimer>

namespace kelm {

class AppModelProbe {
public:
    static void raiseOutlineGeneration(AppModel &model) { model.m_store.noteLocalWrite(); }
    static void queueOutlineChange(AppModel &model, const QString &entryID) {
        model.m_outline.m_queue.append(OutlineChange::make(OutlineChange::Trash{entryID}));
    }
    // Puts `changes` in the queue without a word to observers or the writer.
    static void replaceOutlineChanges(AppModel &model, QList<OutlineChange> changes) {
        model.m_outline.m_queue.replace(std::move(changes));
    }
    static void clearOutlineChanges(AppModel &model) { model.m_outline.m_queue.clear(); }
    // How many times the outline was projected.
    static int outlineProjections(const AppModel &model) { return model.m_outline.queue().projections(); }
    static void setWriterRunning(AppModel &model, bool running) {
        if (running)
            model.m_outline.m_outlineWriterRunning = true;
        else
            model.m_outline.finishWriter(std::nullopt);
    }
    // Whether the shell listens to the model's requests to bring a main window back.
    static bool presentsMainWindow(const AppModel &model) {
        return model.isSignalConnected(QMetaMethod::fromSignal(&AppModel::presentMainWindow));
    }
    static void applySnapshot(AppModel &model, Snapshot snapshot, qsizetype replyBytes) {
        model.m_store.apply(std::move(snapshot), replyBytes);
    }
    // Whether the work summary's loop waits for its delay or fetches.
    static bool workLoopRunning(const AppModel &model) { return model.m_store.m_workLoopRunning; }
    // Whether a debounced refresh waits for its moment.
    static bool refreshScheduled(const AppModel &model) { return model.m_store.m_refreshTimer.isActive(); }
    // Whether any of the store's timers (the debounced and the periodic refresh, the work summary's delay)
    // is armed: none is once the store has stopped.
    static bool refreshTimerArmed(const AppModel &model) {
        const SnapshotStore &store = model.m_store;
        return store.m_refreshTimer.isActive() || store.m_periodicTimer.isActive() ||
               store.m_workTimer.isActive();
    }
    // The timer of the periodic refresh, whose firings tests count.
    static const QTimer &periodicTimer(const AppModel &model) { return model.m_store.m_periodicTimer; }
};

} // namespace kelm
