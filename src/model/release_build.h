// Build records of a project's releases: one build with the tasks it includes or plans, its correction
// history, and the lists the core answers with.
#pragma once

#include "model/json_decoder.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace kelm {

struct ReleaseTaskLink {
    QString entryId;
    QString title;
    QString collectionName;
    QString summary;
    QString inclusion;  // "included" or "planned"; other values belong to neither list
    QString changeType; // "changed" or "carried"
};

struct ReleaseBuild {
    QString id;
    QString projectId;
    QString version;
    QString buildNumber;
    QString title;
    QString channel; // "internal", "testing" or "public"
    QString status;  // "draft", "available", "published" or "superseded"
    QString date;    // "yyyy-MM-dd"
    QString sourceRevision;
    QString artifactUrl;
    QString publicNotesUrl;
    QString internalNotes;
    std::optional<QList<QString>> pullRequestUrls; // absent differs from empty
    std::optional<QString> baselineBuildId;
    qint64 revision = 0; // 0 until the core stores the record
    QList<ReleaseTaskLink> tasks;

    QList<ReleaseTaskLink> includedTasks() const;
    QList<ReleaseTaskLink> plannedTasks() const;

    // A new record for the project, dated today in UTC; `now` is the moment that day is taken from.
    static ReleaseBuild draft(const QString &projectID,
                              const QDateTime &now = QDateTime::currentDateTimeUtc());
    // The next build carrying this one's included tasks forward, marked as carried.
    ReleaseBuild baselineDraft(const QDateTime &now = QDateTime::currentDateTimeUtc()) const;
};

struct ReleaseRevision {
    qint64 revision = 0;
    QString body; // the build as that revision recorded it, as JSON text
    QString actor;
    QString reason;
    QString createdAt;

    // The recorded build, or none when the body is not one.
    std::optional<ReleaseBuild> recordedBuild() const;
};

struct ReleaseResponse {
    QList<ReleaseBuild> builds;
    std::optional<bool> trackReleases;
};

struct ReleaseHistoryResponse {
    QList<ReleaseRevision> history;
};

void decode(const JsonValue &value, ReleaseTaskLink &out);
void decode(const JsonValue &value, ReleaseBuild &out);
void decode(const JsonValue &value, ReleaseRevision &out);
void decode(const JsonValue &value, ReleaseResponse &out);
void decode(const JsonValue &value, ReleaseHistoryResponse &out);

// Every key of the record; the two optional ones only when present.
QJsonObject toJson(const ReleaseTaskLink &link);
QJsonObject toJson(const ReleaseBuild &build);

// "testing" → "Testing", "in review" → "In Review": each word's first letter upper case, the rest lower.
QString capitalizedValue(const QString &text);

// "PR #42 · acme/app" for a pull URL of a forge, else the host and path.
QString pullRequestLabel(const QUrl &url);

// The lines of the editor's pull-request field: split at every line break, trimmed of tabs and spaces,
// blanks dropped.
QList<QString> pullRequestLines(const QString &text);

// The parameters of "release.save" for the record the editor opened with (`initial`) as edited now.
QJsonObject releaseSaveParams(const ReleaseBuild &initial, const ReleaseBuild &build,
                              const QString &pullRequests, const QString &correction);

} // namespace kelm
