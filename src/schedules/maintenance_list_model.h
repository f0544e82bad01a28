// The rows of the Loops screen's list: section headings, due occurrences, upcoming schedules and the
// schedules themselves. A new snapshot is diffed by row key, so a change to one row updates one row.
#pragma once

#include "model/maintenance_rules.h"
#include "model/team_records.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QString>

namespace kelm {

struct MaintenanceRow {
    enum class Kind { Section, Occurrence, Upcoming, Schedule };
    Kind kind = Kind::Section;
    QString key; // "section:…", "occurrence:<id>", "upcoming:<id>", "schedule:<id>"
    QString id;  // the occurrence's or schedule's id
    QString title;
    QString detail;   // the date line, or the schedule's summary
    QString trailing; // the state text, "Scheduled"/"Intake"
    QString runWith;  // schedules mode: "Run with: …", empty when no member
    bool intake = false;
    bool enabled = false;

    bool operator==(const MaintenanceRow &other) const = default;
};

// The rows of one mode. `members` gives the names for "Run with: ".
QList<MaintenanceRow> maintenanceRows(MaintenanceMode mode, const QList<ScheduledTask> &schedules,
                                      const QList<Occurrence> &occurrences, const QList<TeamMember> &members,
                                      const QDateTime &now);

class MaintenanceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const MaintenanceRow &row(int index) const { return m_rows.at(index); }
    // Keeps the rows that stay, inserts and removes the ones that come and go, and reports changed ones.
    void setRows(QList<MaintenanceRow> rows);

private:
    QList<MaintenanceRow> m_rows;
};

} // namespace kelm
