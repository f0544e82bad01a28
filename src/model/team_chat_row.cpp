#include "model/team_chat_row.h"

#include "model/timestamps.h"

#include <QHash>
#include <QSet>

namespace kelm {

namespace {

bool isCompletedFinalAnswer(const TeamMessage &message) {
    return message.kind == QLatin1String("agentMessage") && message.phase == QLatin1String("final_answer") &&
           message.status == QLatin1String("completed");
}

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
    return std::max<qint64>(0, started->msecsTo(*completed) / 1000);
}

QString normalizedWhitespace(const QString &text) {
    QStringList words;
    QString word;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!word.isEmpty())
                words.append(std::exchange(word, QString()));
        } else {
            word.append(c);
        }
    }
    if (!word.isEmpty())
        words.append(word);
    return words.join(QLatin1Char(' '));
}

} // namespace

bool standsAlone(const TeamMessage &message) {
    if (message.isMessage())
        return true;
    if (message.kind == QLatin1String("notice"))
        return message.status == QLatin1String("failed") || message.status == QLatin1String("interrupted");
    return message.kind == QLatin1String("error") || message.kind == QLatin1String("warning");
}

QList<TeamChatRow> TeamChatRow::rows(const QList<TeamMessage> &messages) {
    QSet<QString> finishedTurns;
    QSet<qint64> present;
    for (const TeamMessage &message : messages) {
        present.insert(message.seq);
        if (message.turnId && isCompletedFinalAnswer(message))
            finishedTurns.insert(*message.turnId);
    }

    QHash<QString, QList<TeamMessage>> folded;
    QSet<qint64> foldedSeqs;
    for (const TeamMessage &message : messages) {
        if (!message.turnId || !finishedTurns.contains(*message.turnId) || message.questions)
            continue;
        const bool commentary =
            message.kind == QLatin1String("agentMessage") && message.phase == QLatin1String("commentary");
        const bool activity = message.kind != QLatin1String("agentMessage") && !standsAlone(message);
        if (commentary || activity) {
            folded[*message.turnId].append(message);
            foldedSeqs.insert(message.seq);
        }
    }

    QList<TeamChatRow> result;
    QList<TeamMessage> run;
    QSet<QString> emittedTurns;
    const auto flush = [&] {
        if (run.isEmpty())
            return;
        TeamChatRow row;
        row.id = QStringLiteral("activity:%1").arg(run.first().seq);
        row.messages = std::exchange(run, {});
        row.isActivity = true;
        result.append(std::move(row));
    };

    for (const TeamMessage &message : messages) {
        if (message.questions) {
            const std::optional<TeamStoredQuestions> stored = message.storedQuestion();
            if (stored && stored->answerReceiptFor && present.contains(*stored->answerReceiptFor))
                continue;
        }
        if (foldedSeqs.contains(message.seq))
            continue;
        if (message.kind == QLatin1String("userMessage"))
            flush();
        if (message.phase == QLatin1String("final_answer")) {
            flush();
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
        if (standsAlone(message)) {
            TeamChatRow row;
            row.id = QStringLiteral("message:%1").arg(message.seq);
            row.messages = {message};
            result.append(std::move(row));
        } else {
            run.append(message);
        }
    }
    flush();
    return result;
}

QString teamActivitySummary(qsizetype messageCount, std::optional<qint64> durationSeconds) {
    if (durationSeconds)
        return QStringLiteral("Worked for ") + minutesAndSeconds(*durationSeconds);
    return QStringLiteral("Activity \u00b7 %1 %2")
        .arg(messageCount)
        .arg(messageCount == 1 ? QStringLiteral("item") : QStringLiteral("items"));
}

QString teamWorkingElapsed(const std::optional<QString> &startedAt, const QDateTime &at) {
    const std::optional<QDateTime> started = startedAt ? parseTimestamp(*startedAt) : std::nullopt;
    if (!started)
        return QStringLiteral("\u2026");
    return QStringLiteral(" for ") + minutesAndSeconds(std::max<qint64>(0, started->msecsTo(at) / 1000));
}

namespace TeamQuestionPresentation {

bool duplicates(const QString &text, const QList<TeamApproval> &questions) {
    const QString normalized = normalizedWhitespace(text);
    if (normalized.isEmpty())
        return false;
    for (const TeamApproval &approval : questions) {
        QStringList texts;
        for (const TeamQuestion &question : approval.questions)
            texts.append(question.question);
        if (normalizedWhitespace(texts.join(QLatin1Char('\n'))) == normalized)
            return true;
    }
    return false;
}

} // namespace TeamQuestionPresentation

} // namespace kelm
