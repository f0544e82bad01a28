// Projects, project groups, collections and entries as the core sends them.
#pragma once

#include "model/json_decoder.h"

#include <QString>

#include <optional>

namespace kelm {

struct ProjectGroup {
    QString id;
    QString name;
    qint64 position = 0;
    qint64 revision = 0;
};

struct Project {
    std::optional<bool> trackReleases;
    std::optional<QString> groupId;
    QString id;
    QString name;
    QString timezone; // IANA identifier
    QString createdAt;
    std::optional<qint64> revision;
};

struct Collection {
    QString id;
    QString projectId;
    QString name;
    double position = 0;
    qint64 dailyLimit = 0;
    bool noDailyLimit = false;
    QString roadmapMode; // "dates" or "list"
    qint64 revision = 0;
    std::optional<QString> deletedAt;
    std::optional<QString> trashBatch;

    // Only "dates" shows the dated roadmap; any other mode is the plain list.
    bool showsDatedRoadmap() const { return roadmapMode == QLatin1String("dates"); }
};

struct Entry {
    std::optional<qint64> milestone;   // 1 marks a milestone
    std::optional<QString> targetDate; // "yyyy-MM-dd"
    QString id;
    QString collectionId;
    std::optional<QString> parentId;
    double position = 0;
    QString title;
    QString notes;
    QString origin; // "human" or "agent"
    QString creatorId;
    QString suggestion; // "pending" or "accepted"
    QString placement;  // "backlog" or "roadmap"
    bool isTask = false;
    qint64 revision = 0;
    QString createdAt;
    QString updatedAt;
    std::optional<QString> deletedAt;
    std::optional<QString> trashBatch;
    std::optional<QString> externalRef;

    bool isMilestone() const { return milestone == 1; }
    // "Agent" for an agent's entry, "Human" for every other origin.
    QString originLabel() const;
};

void decode(const JsonValue &value, ProjectGroup &out);
void decode(const JsonValue &value, Project &out);
void decode(const JsonValue &value, Collection &out);
void decode(const JsonValue &value, Entry &out);

// The first entry with that id, deleted or not.
std::optional<Entry> findEntry(const QList<Entry> &entries, const QString &id);

} // namespace kelm
