// The rows of the Loops screen's list: section headings, due occurrences, upcoming schedules and the
// schedules themselves. A new snapshot is diffed by row key, so a change to one row updates one row.
#pragma once

#include "model/maintenance_rules.h"
#include "model/team_records.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

namespace kelm {

struct MaintenanceRow {
    enum class Kind { Section, Occurrence, Upcoming, Schedule, Run, Assign };
    Kind kind = Kind::Section;
    // "section:…", "occurrence:<id>", "upcoming:<id>", "schedule:<id>", "run:<id>", "assign"
    QString key;
    QString id; // the occurrence's or schedule's id
    QString title;
    QString detail;     // the date line, or the schedule's summary
    QString trailing;   // the state text, "Scheduled"/"Intake"
    QString runWith;    // schedules mode: "Run with: …", empty when no member
    QString next;       // a member's schedule: "Next: …"; a run: its dispatch detail
    QString result;     // a run's result
    bool badge = false; // the "Enabled"/"Paused" capsule
    bool intake = false;
    bool enabled = false;

    bool operator==(const MaintenanceRow &other) const = default;
};

// Date labels by their timestamp text, kept across refreshes: a refresh that changes one occurrence words
// one date, not twenty thousand.
class DateLabelCache {
public:
    QString label(const QString &text);

private:
    QHash<QString, QString> m_labels;
};

// The rows of one mode. `members` gives the names for "Run with: "; `labels` may be null.
QList<MaintenanceRow> maintenanceRows(MaintenanceMode mode, const QList<ScheduledTask> &schedules,
                                      const QList<Occurrence> &occurrences, const QList<TeamMember> &members,
                                      const QDateTime &now, DateLabelCache *labels = nullptr);

// A member's loops: "Assigned schedules" with the assign menu's row, then "Recent runs". Snapshot order.
QList<MaintenanceRow> memberLoopRows(const QString &memberID, const QList<ScheduledTask> &schedules,
                                     const QList<Occurrence> &occurrences, const QDateTime &now,
                                     DateLabelCache *labels = nullptr);
// A collection's intake: the schedules that target it, enabled or not, in snapshot order.
QList<MaintenanceRow> intakeRows(const QString &collectionID, const QList<ScheduledTask> &schedules);

class MaintenanceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const MaintenanceRow &row(int index) const { return m_rows.at(index); }
    // Keeps the rows that stay, inserts and removes the ones that come and go, moves the ones that move,
    // and reports changed ones.
    void setRows(QList<MaintenanceRow> rows);

private:
    // Diffs the `oldMiddle` rows from `head` against the `newMiddle` rows of `rows` from `head`.
    void diffMiddle(QList<MaintenanceRow> &rows, qsizetype head, qsizetype oldMiddle, qsizetype newMiddle);

    QList<MaintenanceRow> m_rows;
};

} // namespace kelm
