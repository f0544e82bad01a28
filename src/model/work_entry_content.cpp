/*
 * Turns a run or a queued session into the texts, symbol and link of one compact entry. Both
 * constructors fill the same fields, so a view need not know which kind it draws. Both pass the
 * conversation address through sessionLink and leave the written text empty when no link results.
 * The initials and the spoken summary are worked out from the filled fields on request.
 */
#include "model/work_entry_content.h"

#include "core/uuid_text.h"
#include "model/relative_date.h"
#include "model/work_links.h"
#include "model/work_search.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace kelm {

WorkEntryContent::WorkEntryContent(const WorkItem &item, bool showContext) {
    const WorkIndicatorState overview = item.overviewState();
    title = item.run.title;
    status = item.statusLabel();
    symbol = overview.symbol();
    stage = item.currentTitle();
    // A finished run gets no current step, even if some steps were left open, and its help then
    // repeats the stage, such as "Finished". The same happens when no unfinished step remains.
    const RunStep *current = item.finished() ? nullptr : item.currentStep();
    stageHelp = current ? item.stepDescription(*current) : stage;
    agent = item.run.actorName;
    if (showContext)
        context = item.context();
    date = item.run.updatedAt;
    help = item.run.nextAction.isEmpty() ? item.run.checkpoint : item.run.nextAction;
    // Only states that call for notice or wait on something outside show their status. It uses the
    // overview state, so a running run with a pending approval counts as needsInput and shows it.
    switch (overview) {
    case WorkIndicatorState::needsInput:
    case WorkIndicatorState::blocked:
    case WorkIndicatorState::failed:
    case WorkIndicatorState::stale:
    case WorkIndicatorState::external:
        showStatus = true;
        break;
    default:
        showStatus = false;
        break;
    }
    sessionURL = sessionLink(item.run.sessionUrl);
    if (sessionURL)
        sessionText = item.run.sessionUrl;
}

WorkEntryContent::WorkEntryContent(const QueuedWorkItem &queued) {
    const bool attention = queued.state == QLatin1String("attention");
    title = queued.title;
    status = queued.statusText();
    symbol = attention ? QStringLiteral("exclamationmark") : QStringLiteral("clock");
    stage = queued.state == QLatin1String("stopped") ? QStringLiteral("Ready to resume")
                                                     : QStringLiteral("Queued");
    stageHelp = QStringLiteral("This task has not started its workflow.");
    agent = queued.actorName;
    context = queued.collectionName;
    date = queued.createdAt;
    help = queued.detail;
    showStatus = attention;
    sessionText = QStringLiteral("kelm://team/") + queued.memberId + u'/' + queued.conversationId;
    sessionURL = sessionLink(sessionText);
    if (!sessionURL)
        sessionText.clear();
}

// Addresses of other schemes pass as outputURL returns them. A "kelm" address must have the host
// "team" and exactly two path components, both UUIDs; with only a member UUID it gives none.
std::optional<QUrl> WorkEntryContent::sessionLink(const QString &value) {
    std::optional<QUrl> url = outputURL(value, true);
    if (!url || url->scheme() != QLatin1String("kelm"))
        return url;
    if (url->host() != QLatin1String("team"))
        return std::nullopt;
    const QStringList components = url->path().split(u'/', Qt::SkipEmptyParts);
    if (components.size() != 2 || !isUuidText(components.at(0)) || !isUuidText(components.at(1)))
        return std::nullopt;
    return url;
}

QString WorkEntryContent::initials() const {
    // Two or more words give one character from each of the first two, so "build agent two"
    // becomes "BA". A single word gives its first two, so "builder" becomes "BU".
    const QList<QStringView> words = whitespaceWords(agent);
    // Characters as a reader counts them: an accented letter or an emoji is one.
    const auto firstCharacters = [](QStringView text, int count) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
        qsizetype end = 0;
        for (int i = 0; i < count; ++i) {
            // The finder returns -1 once the text is used up, so a text shorter than the count is
            // taken whole.
            const qsizetype next = finder.toNextBoundary();
            if (next < 0)
                break;
            end = next;
        }
        return text.left(end).toString();
    };
    QString result;
    if (words.size() < 2)
        result = firstCharacters(agent, 2);
    else
        result = firstCharacters(words.at(0), 1) + firstCharacters(words.at(1), 1);
    return result.isEmpty() ? QStringLiteral("?") : result.toUpper();
}

QString WorkEntryContent::accessibilitySummary(const QDateTime &now) const {
    QStringList parts;
    for (const QString &part : {title, status, stage, context, agent, relativeDate(date, now)}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace kelm
