// The eleven states in which the Work views show a run or one of its steps.
#pragma once

#include "model/task_run.h"
#include "model/timestamps.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

namespace kelm {

class WorkIndicatorState {
public:
    enum Value : quint8 {
        pending,
        running,
        completed,
        cancelled,
        skipped,
        failed,
        needsInput,
        external,
        blocked,
        ready,
        stale,
    };
    static constexpr std::array<Value, 11> allCases{
        pending, running, completed, cancelled, skipped, failed, needsInput, external, blocked, ready, stale};

    constexpr WorkIndicatorState(Value value = pending) noexcept
        : m_value(value) {}
    // The state of a run at `now`. A run is never pending, skipped or failed by this rule; a live run
    // (any status but the four named ones) follows its claim lease, without grace.
    WorkIndicatorState(const TaskRun &run, const QDateTime &now);
    // The same rule with the lease already read: absent when the run has none or it does not parse.
    static WorkIndicatorState of(const TaskRun &run, const std::optional<QDateTime> &lease,
                                 const QDateTime &now);
    // The claim lease as the rule reads it.
    static std::optional<QDateTime> lease(const TaskRun &run);

    constexpr operator Value() const noexcept { return m_value; }

    QString label() const;       // where the state stands on its own: "Completed", "Needs your input", ...
    QString runLabel() const;    // a whole run's fallback status: "Reported complete" for completed
    bool needsAttention() const; // needsInput, blocked, failed, ready and stale
    QString symbol() const;      // the symbol name: "checkmark", "play.fill", ...

private:
    Value m_value;
};

// Whether a status word of a record is `word`, exactly. Status words are compared for every run and step
// on every drawing; most differ in length or first letter, which this looks at first.
inline bool isStatus(const QString &text, QLatin1StringView word) {
    return text.size() == word.size() && (word.isEmpty() || text.front() == QLatin1Char(word.front())) &&
           text == word;
}

// The symbol of the run's state now.
QString attentionSymbol(const TaskRun &run, const QDateTime &now = currentTime());

} // namespace kelm
