// Velocity figures of the work summary: tasks completed per day against a baseline.
#pragma once

#include "model/json_decoder.h"

#include <QList>
#include <QString>

#include <optional>

namespace kelm {

struct VelocityDay {
    QString date; // "yyyy-MM-dd" in the figures' time zone
    qint64 completed = 0;
    qint64 manuallyCompleted = 0;
    qint64 started = 0;
};

struct VelocitySummary {
    QString id;
    QString name;
    std::optional<QString> historyStartedOn;
    VelocityDay today;
    QList<VelocityDay> baseline;
    qint64 undatedCompletions = 0;
};

struct VelocitySnapshot {
    QString timezone;
    VelocitySummary workspace;
    QList<VelocitySummary> projects;
};

void decode(const JsonValue &value, VelocityDay &out);
void decode(const JsonValue &value, VelocitySummary &out);
void decode(const JsonValue &value, VelocitySnapshot &out);

} // namespace kelm
