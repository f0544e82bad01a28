// A schedule as the core lists it, for the Loops tests over a scripted core.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace kelm::test {

// Daily at 09:00 UTC in project "p", unassigned; nextDueAt only where given.
inline QJsonObject scheduleJson(const QString &id, const QString &title,
                                std::optional<QString> next = std::nullopt, QJsonArray targets = {}) {
    QJsonObject schedule{{"id", id},
                         {"projectId", "p"},
                         {"title", title},
                         {"notes", ""},
                         {"recurrence", "daily"},
                         {"localTime", "09:00"},
                         {"startDate", "2026-03-02"},
                         {"weekday", 1},
                         {"timezone", "UTC"},
                         {"enabled", true},
                         {"lastDueAt", ""},
                         {"revision", 1},
                         {"targets", targets},
                         {"notificationPolicy", "attention"}};
    if (next)
        schedule.insert("nextDueAt", *next);
    return schedule;
}

} // namespace kelm::test
