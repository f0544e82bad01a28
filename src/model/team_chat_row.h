// A conversation's transcript as display rows: stand-alone messages, runs of activity items, and the
// folded activity of each finished turn placed just before its final answer.
#pragma once

#include "model/team_question_records.h"
#include "model/team_records.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace kelm {

struct TeamChatRow {
    // "message:<seq>", "activity:<seq of the run's first item>" or "progress:<turnId>".
    QString id;
    QList<TeamMessage> messages;
    bool isActivity = false;
    // Whole seconds a folded turn took; only "progress:" rows whose turn times both parse carry it.
    std::optional<qint64> durationSeconds;

    // Linear in the messages, taken in transcript order.
    static QList<TeamChatRow> rows(const QList<TeamMessage> &messages);
};

// Whether a message gets a row of its own rather than joining an activity run.
bool standsAlone(const TeamMessage &message);

// "Activity · 3 items", or "Worked for 2m 5s" for a folded turn.
QString teamActivitySummary(qsizetype messageCount, std::optional<qint64> durationSeconds);

// The time part of the working indicator: " for 3m 12s", or "…" when the start is unknown.
QString teamWorkingElapsed(const std::optional<QString> &startedAt, const QDateTime &at);

namespace TeamQuestionPresentation {
// True when the text only repeats the questions of one of the pending cards, whitespace aside.
bool duplicates(const QString &text, const QList<TeamApproval> &questions);
} // namespace TeamQuestionPresentation

} // namespace kelm
