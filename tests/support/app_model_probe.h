// Reaches the parts of AppModel that only the outline editor changes, so tests can stand in for it, and
// the snapshot apply that a bench times alone. Header-only and free of the test framework.
#pragma once

#include "state/app_model.h"

namespace kelm {

class AppModelProbe {
public:
    static void raiseOutlineGeneration(AppModel &model) { ++model.m_outlineMutationGeneration; }
    static void queueOutlineChange(AppModel &model, const QString &entryID) {
        model.m_outlineChanges.append(OutlineChange::make(OutlineChange::Trash{entryID}));
    }
    static void clearOutlineChanges(AppModel &model) { model.m_outlineChanges.clear(); }
    static void setWriterRunning(AppModel &model, bool running) {
        model.m_outlineWriterRunning = running;
        if (!running)
            emit model.outlineWriterFinished();
    }
    static void applySnapshot(AppModel &model, Snapshot snapshot, qsizetype replyBytes) {
        model.applySnapshot(std::move(snapshot), replyBytes);
    }
};

} // namespace kelm
