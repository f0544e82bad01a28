/*
 * Moves release builds, their task links and their revision history between JSON and records,
 * starts new builds, and prepares what the release editor shows and sends. Incoming JSON goes
 * through the decode() overloads. Outgoing JSON goes through toJson() for a whole record or
 * releaseSaveParams() for a save request, and both start from describingFields(), so their common
 * keys stay alike. A revision holds its build as text until recordedBuild() decodes it. No state
 * is kept between calls.
 */
#include "model/release_build.h"

#include "model/text_parts.h"

#include <QJsonArray>
#include <QUuid>

namespace kelm {

namespace {

// Copies the matching links in their original order. The comparison is exact, so "Included" would
// match neither list.
QList<ReleaseTaskLink> tasksWith(const QList<ReleaseTaskLink> &tasks, QLatin1String inclusion) {
    QList<ReleaseTaskLink> result;
    for (const ReleaseTaskLink &task : tasks) {
        if (task.inclusion == inclusion)
            result.append(task);
    }
    return result;
}

// Besides the ASCII breaks this covers next line (0x0085), line separator (0x2028) and paragraph
// separator (0x2029). A CR LF pair counts as two breaks; the empty piece between them is dropped
// by pullRequestLines().
bool isLineBreak(char16_t c) {
    switch (c) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// The category takes in the no-break space and other Unicode spaces, not just the ASCII one.
bool isTrimmed(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

QList<ReleaseTaskLink> ReleaseBuild::includedTasks() const {
    return tasksWith(tasks, QLatin1String("included"));
}

QList<ReleaseTaskLink> ReleaseBuild::plannedTasks() const {
    return tasksWith(tasks, QLatin1String("planned"));
}

// Fields not set here stay empty and revision stays 0, which makes releaseSaveParams() leave out
// expectedRevision when this draft is the initial record.
ReleaseBuild ReleaseBuild::draft(const QString &projectID, const QDateTime &now) {
    ReleaseBuild build;
    build.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    build.projectId = projectID;
    build.channel = QStringLiteral("testing");
    build.status = QStringLiteral("draft");
    // The conversion must come before date(): 23:30 on 1 March at UTC-5 is 04:30 on 2 March in
    // UTC, so the build is dated the 2nd.
    build.date = now.toUTC().date().toString(QStringLiteral("yyyy-MM-dd"));
    return build;
}

// Goes through draft(), so the result has its own id, today's date and "draft" status. Build
// number, source revision, links and notes start empty, and planned tasks are not taken over.
ReleaseBuild ReleaseBuild::baselineDraft(const QDateTime &now) const {
    ReleaseBuild next = draft(projectId, now);
    next.version = version;
    next.title = title;
    next.channel = channel;
    next.baselineBuildId = id;
    // The loop variable is a copy, so marking it as carried leaves this build's own links
    // unchanged and lets it be moved into the new list.
    for (ReleaseTaskLink task : includedTasks()) {
        task.changeType = QStringLiteral("carried");
        next.tasks.append(std::move(task));
    }
    return next;
}

// A CoreError while decoding becomes an empty result, so one unreadable body need not stop a
// caller walking the history. Other exceptions still pass through.
std::optional<ReleaseBuild> ReleaseRevision::recordedBuild() const {
    try {
        return decodeRecord<ReleaseBuild>(body.toUtf8());
    } catch (const CoreError &) {
        return std::nullopt;
    }
}

// These keys must stay the same as those toJson() writes for a link.
void decode(const JsonValue &value, ReleaseTaskLink &out) {
    const JsonObject object(value);
    object.read("entryId", out.entryId);
    object.read("title", out.title);
    object.read("collectionName", out.collectionName);
    object.read("summary", out.summary);
    object.read("inclusion", out.inclusion);
    object.read("changeType", out.changeType);
}

void decode(const JsonValue &value, ReleaseBuild &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("projectId", out.projectId);
    object.read("version", out.version);
    object.read("buildNumber", out.buildNumber);
    object.read("title", out.title);
    object.read("channel", out.channel);
    object.read("status", out.status);
    object.read("date", out.date);
    object.read("sourceRevision", out.sourceRevision);
    object.read("artifactUrl", out.artifactUrl);
    object.read("publicNotesUrl", out.publicNotesUrl);
    object.read("internalNotes", out.internalNotes);
    object.read("pullRequestUrls", out.pullRequestUrls);
    object.read("baselineBuildId", out.baselineBuildId);
    object.read("revision", out.revision);
    object.read("tasks", out.tasks);
}

void decode(const JsonValue &value, ReleaseRevision &out) {
    const JsonObject object(value);
    object.read("revision", out.revision);
    // The body stays plain text at this point; a malformed one shows up only when recordedBuild()
    // is called.
    object.read("body", out.body);
    object.read("actor", out.actor);
    object.read("reason", out.reason);
    object.read("createdAt", out.createdAt);
}

void decode(const JsonValue &value, ReleaseResponse &out) {
    const JsonObject object(value);
    object.read("builds", out.builds);
    object.read("trackReleases", out.trackReleases);
}

void decode(const JsonValue &value, ReleaseHistoryResponse &out) {
    const JsonObject object(value);
    object.read("history", out.history);
}

QJsonObject toJson(const ReleaseTaskLink &link) {
    return QJsonObject{{QStringLiteral("entryId"), link.entryId},
                       {QStringLiteral("title"), link.title},
                       {QStringLiteral("collectionName"), link.collectionName},
                       {QStringLiteral("summary"), link.summary},
                       {QStringLiteral("inclusion"), link.inclusion},
                       {QStringLiteral("changeType"), link.changeType}};
}

// What a build says of itself, as the record and the save request both carry it.
QJsonObject describingFields(const ReleaseBuild &build) {
    // Revision, tasks, pull request links and baseline are left out because the record and the
    // save request write each of them differently.
    return QJsonObject{{QStringLiteral("id"), build.id},
                       {QStringLiteral("projectId"), build.projectId},
                       {QStringLiteral("version"), build.version},
                       {QStringLiteral("buildNumber"), build.buildNumber},
                       {QStringLiteral("title"), build.title},
                       {QStringLiteral("channel"), build.channel},
                       {QStringLiteral("status"), build.status},
                       {QStringLiteral("date"), build.date},
                       {QStringLiteral("sourceRevision"), build.sourceRevision},
                       {QStringLiteral("artifactUrl"), build.artifactUrl},
                       {QStringLiteral("publicNotesUrl"), build.publicNotesUrl},
                       {QStringLiteral("internalNotes"), build.internalNotes}};
}

QJsonObject toJson(const ReleaseBuild &build) {
    QJsonObject object = describingFields(build);
    object.insert(QStringLiteral("revision"), build.revision);
    // An absent list writes no key while an empty one writes [], which keeps the two cases apart
    // in the JSON.
    if (build.pullRequestUrls)
        object.insert(QStringLiteral("pullRequestUrls"), QJsonArray::fromStringList(*build.pullRequestUrls));
    if (build.baselineBuildId)
        object.insert(QStringLiteral("baselineBuildId"), *build.baselineBuildId);
    QJsonArray tasks;
    for (const ReleaseTaskLink &task : build.tasks)
        tasks.append(toJson(task));
    // Written even when there are no tasks, as an empty array.
    object.insert(QStringLiteral("tasks"), tasks);
    return object;
}

// Only white space starts a new word, so "IN review" becomes "In Review" but "in-review" becomes
// "In-review".
QString capitalizedValue(const QString &text) {
    QString result = text;
    bool wordStart = true;
    for (QChar &c : result) {
        if (c.isSpace()) {
            wordStart = true;
            continue;
        }
        // Case is changed one UTF-16 unit at a time in place, so the text keeps its length.
        c = wordStart ? c.toUpper() : c.toLower();
        wordStart = false;
    }
    return result;
}

QString pullRequestLabel(const QUrl &url) {
    // Skipping empty parts drops the leading slash, which puts the owner at position 0.
    // "/acme/app/pull/42/files" gives acme, app, pull, 42, files.
    const QStringList components = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The size test comes first because positions 2 and 3 are read after it. Further parts such as
    // "files" are ignored, and the number is not checked to be one.
    if (components.size() >= 4 && components.at(2) == QLatin1String("pull")) {
        return joinedParts({QStringLiteral("PR #") + components.at(3),
                            components.at(0) + QLatin1Char('/') + components.at(1)});
    }
    const QString host = url.host();
    return (host.isEmpty() ? QStringLiteral("Pull request") : host) + url.path(QUrl::FullyDecoded);
}

QList<QString> pullRequestLines(const QString &text) {
    QList<QString> lines;
    // Works on the half-open range from..to and narrows it from both ends. A blank line shrinks to
    // nothing and adds no entry.
    const auto take = [&](qsizetype from, qsizetype to) {
        while (from < to && isTrimmed(text.at(from)))
            ++from;
        while (to > from && isTrimmed(text.at(to - 1)))
            --to;
        if (to > from)
            lines.append(text.mid(from, to - from));
    };
    qsizetype start = 0;
    // For "a \r\n b" the calls are take(0, 2), giving "a", then take(3, 3), giving nothing, and
    // after the loop take(4, 6), giving "b".
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text.at(i).unicode())) {
            take(start, i);
            start = i + 1;
        }
    }
    // The last line has no break after it and would be lost without this call. If the text ends in
    // a break, the range is empty.
    take(start, text.size());
    return lines;
}

QJsonObject releaseSaveParams(const ReleaseBuild &initial, const ReleaseBuild &build,
                              const QString &pullRequests, const QString &correction) {
    // Only the four values below are sent for a task; its title and collection name stay out of
    // the request.
    QJsonArray tasks;
    for (const ReleaseTaskLink &task : build.tasks) {
        tasks.append(QJsonObject{{QStringLiteral("entryId"), task.entryId},
                                 {QStringLiteral("summary"), task.summary},
                                 {QStringLiteral("inclusion"), task.inclusion},
                                 {QStringLiteral("changeType"), task.changeType}});
    }
    QJsonObject params = describingFields(build);
    // The links come from the editor's text, not from build.pullRequestUrls, and a cleared field
    // sends an empty array.
    params.insert(QStringLiteral("pullRequestUrls"),
                  QJsonArray::fromStringList(pullRequestLines(pullRequests)));
    params.insert(QStringLiteral("tasks"), tasks);
    params.insert(QStringLiteral("correction"), correction);
    // A missing baseline is sent as an explicit null, unlike in toJson(), which omits the key.
    params.insert(QStringLiteral("baselineBuildId"),
                  build.baselineBuildId ? QJsonValue(*build.baselineBuildId) : QJsonValue(QJsonValue::Null));
    // The revision is taken from the record as opened, so it names the state the edits were based
    // on. A record not yet stored has 0 and sends no expectation.
    if (initial.revision > 0)
        params.insert(QStringLiteral("expectedRevision"), initial.revision);
    return params;
}

} // namespace kelm
