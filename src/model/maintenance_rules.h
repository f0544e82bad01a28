// Which occurrences and schedules the Loops screen lists, and which run controls an occurrence offers.
#pragma once

#include "model/scheduled_task.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace kelm {

enum class MaintenanceMode { Ready, Schedules, History };

// History: completed or attention dismissed; every other mode: the rest. Snapshot order.
QList<Occurrence> maintenanceOccurrences(const QList<Occurrence> &occurrences, MaintenanceMode mode);
// Schedules with a next due time, ascending by its text; equal times keep snapshot order.
QList<ScheduledTask> upcomingSchedules(const QList<ScheduledTask> &schedules);

enum class MaintenanceContent { ScheduleList, NoSchedules, Timeline, NoHistory, UpToDate };
MaintenanceContent maintenanceContent(MaintenanceMode mode, bool hasSchedules, bool hasOccurrences,
                                      bool hasUpcoming);

// The moment an agent's claim on the occurrence runs out, when the text reads as one.
std::optional<QDateTime> claimExpiry(const Occurrence &occurrence);

struct RunControlOffers {
    bool attention = false;
    bool dismissed = false; // the attention button reads "Restore attention"
    bool openSession = false;
    bool changeAssignment = false;
    bool retry = false;
    bool stop = false;
};

// `scheduleExists`: the snapshot lists the occurrence's schedule; `memberLoaded`: the Team model has
// its assigned member.
RunControlOffers runControlOffers(const Occurrence &occurrence, bool scheduleExists, bool memberLoaded,
                                  const QDateTime &now);

} // namespace kelm
