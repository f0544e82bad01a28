// A conversation's transcript as display rows: stand-alone messages, runs of activity items, and the
// folded activity of each finished turn placed just before its final answer.
#pragma once

#include "model/team_question_records.h"
#include "model/team_records.h"

#include <QDateTime>
#include <QList>
#include <QSet>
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

    bool operator==(const TeamChatRow &) const = default;
};

// The rows of a conversation that mostly grows at its end. The rows before the last owner's message
// that no later message can fold, extend or hide are kept between updates, and only what follows is
// worked out again; any other change starts over. The result always equals TeamChatRow::rows.
class TeamChatRowBuilder {
public:
    const QList<TeamChatRow> &update(const QList<TeamMessage> &messages);
    const QList<TeamChatRow> &rows() const { return m_rows; }
    // How many leading rows the last update kept from the one before.
    qsizetype keptRows() const { return m_keptRows; }
    // How many leading messages the last update found as they were in the one before.
    qsizetype keptMessages() const { return m_keptMessages; }

private:
    void reset();
    bool prefixHolds(const QList<TeamMessage> &messages) const;
    void advance();

    // The last list, and its kept part: how many messages, and the rows, turns and sequence numbers
    // they make.
    QList<TeamMessage> m_messages;
    qsizetype m_prefixCount = 0;
    QList<TeamChatRow> m_prefixRows;
    QSet<QString> m_prefixTurns;
    QSet<qint64> m_prefixSeqs;
    QSet<qint64> m_prefixReceiptTargets;
    QList<TeamChatRow> m_rows;
    qsizetype m_keptRows = 0;
    qsizetype m_keptMessages = 0;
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
