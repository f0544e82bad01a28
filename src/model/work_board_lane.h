// The lanes of the work board and which lane a run or a queued session goes to.
#pragma once

#include "model/queued_work_item.h"
#include "model/work_item.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace kelm {

class WorkBoardLane {
public:
    enum Value : quint8 { ready, progress, attention, done, cancelled };
    static constexpr std::array<Value, 5> allCases{ready, progress, attention, done, cancelled};

    constexpr WorkBoardLane(Value value = ready) noexcept
        : m_value(value) {}
    constexpr operator Value() const noexcept { return m_value; }

    // "Ready", "In progress", "Needs attention", "Done", "Cancelled": the lane's title and identity.
    QString title() const;
    static std::optional<WorkBoardLane> fromTitle(const QString &title);

    // Every lane in order; Done only with completed runs included, Cancelled only with cancelled ones.
    static QList<WorkBoardLane> lanes(bool includeCompleted, bool includeCancelled);
    // The run's status first, then a failed step or a pending approval, then its state.
    static WorkBoardLane of(const WorkItem &item);
    // Needs attention for a session in "attention", else Ready.
    static WorkBoardLane of(const QueuedWorkItem &item);

private:
    Value m_value;
};

} // namespace kelm
