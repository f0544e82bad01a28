/*
 * Turns a conversation's messages into display rows and words the short texts shown with them.
 * rows() goes over the list in passes: it finds the finished turns, collects what they fold, then
 * emits rows in order while gathering loose activity in a run. The builder avoids repeating this
 * for a growing list: update() tests its kept prefix with prefixHolds(), runs rows() on the
 * remainder only, and lets advance() move the boundary for the next call. The prefix fields
 * describe the same leading messages and must change together.
 */
#include "model/team_chat_row.h"

#include "model/text_parts.h"
#include "model/timestamps.h"

#include <QHash>
#include <QSet>

namespace kelm {

namespace {

// A final answer with any other status does not finish its turn, so that turn's activity stays in
// ordinary runs.
bool isCompletedFinalAnswer(const TeamMessage &message) {
    return message.kind == QLatin1String("agentMessage") && message.phase == QLatin1String("final_answer") &&
           message.status == QLatin1String("completed");
}

// Seconds are not padded and minutes do not roll over into hours: 125 gives "2m 5s" and 3725 gives
// "62m 5s".
QString minutesAndSeconds(qint64 seconds) {
    return QStringLiteral("%1m %2s").arg(seconds / 60).arg(seconds % 60);
}

std::optional<qint64> turnDuration(const TeamMessage &finalAnswer) {
    if (!finalAnswer.turnStartedAt || !finalAnswer.turnCompletedAt)
        return std::nullopt;
    const std::optional<QDateTime> started = parseTimestamp(*finalAnswer.turnStartedAt);
    const std::optional<QDateTime> completed = parseTimestamp(*finalAnswer.turnCompletedAt);
    if (!started || !completed)
        return std::nullopt;
    // Division drops the part of a second, so 2999 ms gives 2, and a completion before the start
    // gives 0 rather than a negative time.
    return std::max<qint64>(0, started->msecsTo(*completed) / 1000);
}

} // namespace

bool standsAlone(const TeamMessage &message) {
    if (message.isMessage())
        return true;
    // A notice with another status is ordinary activity and can be folded or join a run.
    if (message.kind == QLatin1String("notice"))
        return message.status == QLatin1String("failed") || message.status == QLatin1String("interrupted");
    return message.kind == QLatin1String("error") || message.kind == QLatin1String("warning");
}

QList<TeamChatRow> TeamChatRow::rows(const QList<TeamMessage> &messages) {
    // Finished turns must be known before anything is folded, because a turn's activity can come
    // earlier in the list than the answer that finishes it.
    QSet<QString> finishedTurns;
    bool asks = false;
    for (const TeamMessage &message : messages) {
        asks = asks || message.questions.has_value();
        if (message.turnId && isCompletedFinalAnswer(message))
            finishedTurns.insert(*message.turnId);
    }
    // Only answer receipts look messages up by sequence number.
    QSet<qint64> present;
    if (asks) {
        present.reserve(messages.size());
        for (const TeamMessage &message : messages)
            present.insert(message.seq);
    }

    QHash<QString, QList<TeamMessage>> folded;
    QSet<qint64> foldedSeqs;
    for (const TeamMessage &message : messages) {
        // A message with questions is never folded, even in a finished turn.
        if (!message.turnId || !finishedTurns.contains(*message.turnId) || message.questions)
            continue;
        const bool commentary =
            message.kind == QLatin1String("agentMessage") && message.phase == QLatin1String("commentary");
        // Errors, warnings and failed or interrupted notices stand alone, so they stay visible
        // outside the folded row.
        const bool activity = message.kind != QLatin1String("agentMessage") && !standsAlone(message);
        if (commentary || activity) {
            folded[*message.turnId].append(message);
            foldedSeqs.insert(message.seq);
        }
    }

    QList<TeamChatRow> result;
    QList<TeamMessage> run;
    QSet<QString> emittedTurns;
    // Closes the current run as one row. The id has to be read before std::exchange empties the
    // run; it names the first item, so it stays the same while items join at the end.
    const auto flush = [&] {
        if (run.isEmpty())
            return;
        TeamChatRow row;
        row.id = QLatin1String("activity:") + QString::number(run.first().seq);
        row.messages = std::exchange(run, {});
        row.isActivity = true;
        result.append(std::move(row));
    };

    for (const TeamMessage &message : messages) {
        if (message.questions) {
            // A receipt is hidden only while the message it answers is in this list; otherwise it
            // is shown like any other message. Skipping it here, ahead of the flushes, means that
            // it does not split a run.
            const std::optional<TeamStoredQuestions> stored = message.storedQuestion();
            if (stored && stored->answerReceiptFor && present.contains(*stored->answerReceiptFor))
                continue;
        }
        if (foldedSeqs.contains(message.seq))
            continue;
        if (message.kind == QLatin1String("userMessage"))
            flush();
        if (message.phase == QLatin1String("final_answer")) {
            // Loose activity gathered so far has to land above the answer and above its folded
            // row.
            flush();
            // A turn with several final answers gets one folded row, at the first of them, and
            // that message supplies the duration.
            if (message.turnId && !emittedTurns.contains(*message.turnId)) {
                const auto group = folded.constFind(*message.turnId);
                if (group != folded.cend() && !group->isEmpty()) {
                    emittedTurns.insert(*message.turnId);
                    TeamChatRow row;
                    row.id = QStringLiteral("progress:") + *message.turnId;
                    row.messages = *group;
                    row.isActivity = true;
                    row.durationSeconds = turnDuration(message);
                    result.append(std::move(row));
                }
            }
        }
        // A stand-alone row does not by itself end the run. With nothing folded, activity 1, error
        // 2, activity 3 and the end of the list give "message:2", then "activity:1" holding 1 and
        // 3.
        if (standsAlone(message)) {
            TeamChatRow row;
            row.id = QLatin1String("message:") + QString::number(message.seq);
            row.messages = {message};
            result.append(std::move(row));
        } else {
            run.append(message);
        }
    }
    flush();
    return result;
}

namespace {

std::optional<qint64> receiptTarget(const TeamMessage &message) {
    if (!message.questions)
        return std::nullopt;
    const std::optional<TeamStoredQuestions> stored = message.storedQuestion();
    return stored ? stored->answerReceiptFor : std::nullopt;
}

} // namespace

// The returned reference is to the builder's own list, which the next update rewrites.
const QList<TeamChatRow> &TeamChatRowBuilder::update(const QList<TeamMessage> &messages) {
    // The very list of the last update (lists share their items until one changes) makes the same rows.
    if (messages.size() == m_messages.size() && messages.constData() == m_messages.constData()) {
        m_keptRows = m_rows.size();
        m_keptMessages = m_messages.size();
        return m_rows;
    }
    if (!prefixHolds(messages))
        reset();
    // Both kept counts describe the prefix this update started from, so they are taken before
    // advance() moves it.
    m_keptMessages = m_prefixCount;
    // Rows never run across an owner's message, and no turn or receipt crosses the kept boundary, so
    // the rest of the list makes the same rows on its own as it does after the kept part.
    m_rows = m_prefixRows;
    m_rows.append(TeamChatRow::rows(messages.mid(m_prefixCount)));
    m_keptRows = m_prefixRows.size();
    // Holding the list keeps its data alive, so the pointer comparison above cannot match a
    // different list at a reused address. It is replaced only after prefixHolds() has compared
    // against the old one, and before advance() reads it.
    m_messages = messages;
    advance();
    return m_rows;
}

// Clears only the prefix; update() still overwrites the last rows and messages itself. With a
// count of 0 the whole list is worked out again.
void TeamChatRowBuilder::reset() {
    m_prefixCount = 0;
    m_prefixRows.clear();
    m_prefixTurns.clear();
    m_prefixSeqs.clear();
    m_prefixReceiptTargets.clear();
}

bool TeamChatRowBuilder::prefixHolds(const QList<TeamMessage> &messages) const {
    if (m_prefixCount == 0)
        return true;
    if (messages.size() < m_prefixCount)
        return false;
    // The kept messages are unchanged, and the rest must start at an owner's message.
    for (qsizetype i = 0; i < m_prefixCount; ++i)
        if (!(messages[i] == m_messages[i]))
            return false;
    // A list that ends exactly at the boundary passes, and the size test keeps the index in range.
    if (messages.size() > m_prefixCount && messages[m_prefixCount].kind != QLatin1String("userMessage"))
        return false;
    // A later message of a kept turn could finish it and fold rows already made, and one that a
    // kept receipt points to would hide that receipt.
    for (qsizetype i = m_prefixCount; i < messages.size(); ++i) {
        const TeamMessage &message = messages[i];
        if (message.turnId && m_prefixTurns.contains(*message.turnId))
            return false;
        // A repeated sequence number (a faulty core) is folded or hidden by its namesake.
        if (m_prefixSeqs.contains(message.seq) || m_prefixReceiptTargets.contains(message.seq))
            return false;
        // rows() sees only the remainder, so it would not find a question in the prefix and would
        // show a receipt that belongs hidden.
        if (const std::optional<qint64> target = receiptTarget(message);
            target && m_prefixSeqs.contains(*target))
            return false;
    }
    return true;
}

void TeamChatRowBuilder::advance() {
    // The new boundary is the last owner's message; what lies before it is kept when no turn or
    // receipt of the part after it reaches back.
    const QList<TeamMessage> &messages = m_messages;
    // For the kinds user, agent, user, agent and no prefix, the cut is 2 and the first two
    // messages are candidates. An empty list gives -1 and returns below.
    qsizetype cut = messages.size() - 1;
    while (cut > m_prefixCount && messages[cut].kind != QLatin1String("userMessage"))
        --cut;
    if (cut <= m_prefixCount)
        return;
    // The sets are extended as copies, so that an early return leaves the old prefix whole and
    // still usable.
    QSet<QString> turns = m_prefixTurns;
    QSet<qint64> seqs = m_prefixSeqs;
    QSet<qint64> targets = m_prefixReceiptTargets;
    seqs.reserve(cut);
    for (qsizetype i = m_prefixCount; i < cut; ++i) {
        const TeamMessage &message = messages[i];
        if (message.turnId)
            turns.insert(*message.turnId);
        seqs.insert(message.seq);
        if (const std::optional<qint64> target = receiptTarget(message))
            targets.insert(*target);
    }
    // These are the tests prefixHolds() makes on the next update; a boundary that fails them now
    // would not hold then either.
    for (qsizetype i = cut; i < messages.size(); ++i) {
        const TeamMessage &message = messages[i];
        if ((message.turnId && turns.contains(*message.turnId)) || seqs.contains(message.seq) ||
            targets.contains(message.seq))
            return;
        if (const std::optional<qint64> target = receiptTarget(message); target && seqs.contains(*target))
            return;
    }
    // With nothing crossing the cut, the rows after it are the last rows of the whole list.
    const qsizetype after = TeamChatRow::rows(messages.mid(cut)).size();
    // The tail's rows are counted off the end: ten rows with three after the cut keep the first
    // seven.
    m_prefixRows = m_rows.first(m_rows.size() - after);
    m_prefixCount = cut;
    m_prefixTurns = std::move(turns);
    m_prefixSeqs = std::move(seqs);
    m_prefixReceiptTargets = std::move(targets);
}

// A known duration replaces the count, and 0 counts as known: it reads "Worked for 0m 0s".
QString teamActivitySummary(qsizetype messageCount, std::optional<qint64> durationSeconds) {
    if (durationSeconds)
        return QStringLiteral("Worked for ") + minutesAndSeconds(*durationSeconds);
    return joinedParts({QStringLiteral("Activity"),
                        countText(messageCount, QStringLiteral("item"), QStringLiteral("items"))});
}

// A start that does not parse is treated like a missing one, and a start later than the given time
// reads " for 0m 0s".
QString teamWorkingElapsed(const std::optional<QString> &startedAt, const QDateTime &at) {
    const std::optional<QDateTime> started = startedAt ? parseTimestamp(*startedAt) : std::nullopt;
    if (!started)
        return QStringLiteral("\u2026");
    return QStringLiteral(" for ") + minutesAndSeconds(std::max<qint64>(0, started->msecsTo(at) / 1000));
}

namespace TeamQuestionPresentation {

// All questions of one card, in their order, must make up the text. simplified() turns line breaks
// into single spaces, so "A? B?" matches a card asking "A?" and "B?".
bool duplicates(const QString &text, const QList<TeamApproval> &questions) {
    const QString normalized = text.simplified();
    // Without this, an empty text would match a card that has no questions.
    if (normalized.isEmpty())
        return false;
    for (const TeamApproval &approval : questions) {
        QStringList texts;
        for (const TeamQuestion &question : approval.questions)
            texts.append(question.question);
        if (texts.join(QLatin1Char('\n')).simplified() == normalized)
            return true;
    }
    return false;
}

} // namespace TeamQuestionPresentation

} // namespace kelm
