/*
 * Turns schedules and occurrences into flat display rows, and brings a list model from one set of
 * rows to the next with few signals. The free functions build a fresh list each time and touch no
 * model; setRows() matches that list by key against the rows it holds. Matching ends are updated
 * in place, and diffMiddle() removes, moves, inserts and updates what lies between. Keys therefore
 * have to be unique within a list and stay the same for a record from one list to the next.
 */
#include "schedules/maintenance_list_model.h"

#include "model/text_parts.h"
#include "model/timestamps.h"
#include "ui/accessibility/item_view_accessible.h"

#include <QHash>
#include <QSet>

#include <algorithm>

#include <utility>

namespace kelm {

namespace {

QString maintenanceMemberName(const QList<TeamMember> &members, const QString &id) {
    for (const TeamMember &member : members) {
        if (member.id == id)
            return member.name;
    }
    return QStringLiteral("Unavailable member");
}

// The title is also the key, so two headings in one list need different titles.
MaintenanceRow maintenanceSection(const QString &title) {
    MaintenanceRow row;
    row.kind = MaintenanceRow::Kind::Section;
    row.key = QStringLiteral("section:") + title;
    row.title = title;
    return row;
}

// Without a cache the label is formatted on each call; the text is the same either way on a first
// lookup.
QString maintenanceDate(DateLabelCache *labels, const QString &text) {
    return labels ? labels->label(text) : dateLabel(text);
}

// The key's prefix keeps rows of different kinds for one record apart in the model.
MaintenanceRow maintenanceItem(MaintenanceRow::Kind kind, const QString &keyPrefix, const QString &id,
                               const QString &title) {
    MaintenanceRow row;
    row.kind = kind;
    row.key = keyPrefix + id;
    row.id = id;
    row.title = title;
    return row;
}

MaintenanceRow maintenanceScheduleRow(const ScheduledTask &schedule) {
    MaintenanceRow row = maintenanceItem(MaintenanceRow::Kind::Schedule, QStringLiteral("schedule:"),
                                         schedule.id, schedule.title);
    row.detail = schedule.summary();
    row.enabled = schedule.enabled;
    return row;
}

} // namespace

QString DateLabelCache::label(const QString &text) {
    const auto found = m_labels.constFind(text);
    if (found != m_labels.constEnd())
        return *found;
    // Bounded: timestamps no longer shown are dropped all at once, now and then.
    if (m_labels.size() > 200000)
        m_labels.clear();
    // The size is checked before the insert, so the new label survives a clear. The cache peaks at
    // 200001 entries, and the next unknown text empties it and leaves one.
    return *m_labels.insert(text, dateLabel(text));
}

// Schedules mode reads only the schedules and members. The other modes list occurrences, which
// maintenanceOccurrences() picks by mode, and Ready adds the upcoming schedules after them.
// `labels` may be null.
QList<MaintenanceRow> maintenanceRows(MaintenanceMode mode, const QList<ScheduledTask> &schedules,
                                      const QList<Occurrence> &occurrences, const QList<TeamMember> &members,
                                      const QDateTime &now, DateLabelCache *labels) {
    QList<MaintenanceRow> rows;
    if (mode == MaintenanceMode::Schedules) {
        rows.reserve(schedules.size());
        for (const ScheduledTask &schedule : schedules) {
            MaintenanceRow row = maintenanceScheduleRow(schedule);
            if (schedule.assignedMemberId)
                row.runWith =
                    QStringLiteral("Run with: ") + maintenanceMemberName(members, *schedule.assignedMemberId);
            row.intake = !schedule.targets.isEmpty();
            rows.append(std::move(row));
        }
        return rows;
    }
    const QList<Occurrence> shown = maintenanceOccurrences(occurrences, mode);
    rows.reserve(shown.size() + 2);
    // A heading is added only when rows follow it, so with nothing to show the list is empty, not
    // a bare title.
    if (!shown.isEmpty()) {
        rows.append(maintenanceSection(mode == MaintenanceMode::History ? QStringLiteral("Previous runs")
                                                                        : QStringLiteral("Due work")));
        for (const Occurrence &occurrence : shown) {
            MaintenanceRow row =
                maintenanceItem(MaintenanceRow::Kind::Occurrence, QStringLiteral("occurrence:"),
                                occurrence.id, occurrence.title);
            row.detail = maintenanceDate(labels, occurrence.dueAt);
            row.trailing = occurrence.dispatchLabel(now);
            rows.append(std::move(row));
        }
    }
    if (mode == MaintenanceMode::Ready) {
        const QList<ScheduledTask> upcoming = upcomingSchedules(schedules);
        if (!upcoming.isEmpty())
            rows.append(maintenanceSection(QStringLiteral("Upcoming")));
        for (const ScheduledTask &schedule : upcoming) {
            MaintenanceRow row = maintenanceItem(MaintenanceRow::Kind::Upcoming, QStringLiteral("upcoming:"),
                                                 schedule.id, schedule.title);
            // Dereferenced unchecked: this relies on upcomingSchedules() returning only schedules
            // that have a nextDueAt.
            row.detail = maintenanceDate(labels, *schedule.nextDueAt);
            row.intake = !schedule.targets.isEmpty();
            row.trailing = row.intake ? QStringLiteral("Intake") : QStringLiteral("Scheduled");
            rows.append(std::move(row));
        }
    }
    return rows;
}

// The order is fixed: the schedules heading, the member's schedules, the assign row, then the
// runs. The first heading and the assign row are there even for a member with no schedules.
QList<MaintenanceRow> memberLoopRows(const QString &memberID, const QList<ScheduledTask> &schedules,
                                     const QList<Occurrence> &occurrences, const QDateTime &now,
                                     DateLabelCache *labels) {
    QList<MaintenanceRow> rows;
    rows.append(maintenanceSection(QStringLiteral("Assigned schedules")));
    for (const ScheduledTask &schedule : schedules) {
        // An unset optional equals no string, so unassigned schedules are skipped whatever
        // memberID is.
        if (schedule.assignedMemberId != memberID)
            continue;
        MaintenanceRow row = maintenanceScheduleRow(schedule);
        if (schedule.nextDueAt)
            row.next = QStringLiteral("Next: ") + maintenanceDate(labels, *schedule.nextDueAt);
        row.badge = true;
        rows.append(std::move(row));
    }
    MaintenanceRow assign;
    assign.kind = MaintenanceRow::Kind::Assign;
    // The key is the same in every list, so setRows() recognises the assign row from one to the
    // next.
    assign.key = QStringLiteral("assign");
    assign.title = QStringLiteral("Assign scheduled task");
    rows.append(std::move(assign));
    // A heading over no runs reads as a list that failed to load: it comes with the first run.
    bool headed = false;
    for (const Occurrence &occurrence : occurrences) {
        if (occurrence.assignedMemberId != memberID)
            continue;
        // exchange() returns the old value and sets `headed`: false for the first matching run,
        // which adds the heading, and true for the later ones.
        if (!std::exchange(headed, true))
            rows.append(maintenanceSection(QStringLiteral("Recent runs")));
        MaintenanceRow row = maintenanceItem(MaintenanceRow::Kind::Run, QStringLiteral("run:"), occurrence.id,
                                             occurrence.title);
        row.trailing = occurrence.dispatchLabel(now);
        row.detail =
            joinedParts({QStringLiteral("Due ") + maintenanceDate(labels, occurrence.dueAt),
                         QStringLiteral("through ") + maintenanceDate(labels, occurrence.coveredThrough)});
        // Left empty when there is no detail; the delegate then neither draws the line nor leaves
        // room for it.
        row.next = occurrence.dispatchDetail.value_or(QString());
        row.result = occurrence.result;
        rows.append(std::move(row));
    }
    return rows;
}

// Keeps the order of `schedules`. A schedule with several targets turns up in the intake of each
// of those collections.
QList<MaintenanceRow> intakeRows(const QString &collectionID, const QList<ScheduledTask> &schedules) {
    QList<MaintenanceRow> rows;
    for (const ScheduledTask &schedule : schedules) {
        if (!schedule.targets.contains(collectionID))
            continue;
        rows.append(maintenanceScheduleRow(schedule));
    }
    return rows;
}

// A flat list: a valid parent is one of the rows, and rows have no children.
int MaintenanceListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MaintenanceListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const MaintenanceRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.trailing.isEmpty() ? row.title : row.title + QStringLiteral(", ") + row.trailing;
    case Qt::AccessibleTextRole: {
        if (row.kind != MaintenanceRow::Kind::Schedule)
            return row.trailing.isEmpty() ? row.title : row.title + QStringLiteral(", ") + row.trailing;
        // What the row shows besides its title: when it repeats, whom it runs with, its capsule.
        QStringList parts{row.title};
        // Empty parts are dropped so that no stray comma is read out. An enabled schedule "Triage"
        // with the detail "Weekdays", no member and no intake mark gives "Triage, Weekdays,
        // Enabled".
        for (const QString &part :
             {row.detail, row.runWith, row.intake ? QStringLiteral("Intake") : QString(),
              row.enabled ? QStringLiteral("Enabled") : QStringLiteral("Paused")}) {
            if (!part.isEmpty())
                parts.append(part);
        }
        return parts.join(QStringLiteral(", "));
    }
    case RowRole:
        return index.row();
    case ui::HeadingRole:
        return row.kind == MaintenanceRow::Kind::Section;
    default:
        return {};
    }
}

Qt::ItemFlags MaintenanceListModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    const MaintenanceRow::Kind kind = m_rows.at(index.row()).kind;
    // A heading is no place for the keyboard: the arrows step over it.
    if (kind == MaintenanceRow::Kind::Section)
        return Qt::NoItemFlags;
    // Enabled for the sake of the controls it carries, but not selectable, as the row itself
    // stands for no record.
    if (kind == MaintenanceRow::Kind::Assign)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void MaintenanceListModel::setRows(QList<MaintenanceRow> rows) {
    // Common head and tail by key, the usual case: one changed row costs one dataChanged. What lies between
    // is diffed by key, so that a row that moves (a loop that fell due goes to the end of "Upcoming") is
    // moved, not removed with every row after it: a view then keeps its scroll, hover and selection.
    qsizetype head = 0;
    const qsizetype oldSize = m_rows.size();
    const qsizetype newSize = rows.size();
    while (head < oldSize && head < newSize && m_rows[head].key == rows[head].key)
        ++head;
    qsizetype tail = 0;
    // The limits leave out what the head has claimed, so no row counts twice. Old A B C D against
    // new A C B D gives a head of 1, a tail of 1 and a middle of 2 on both sides.
    while (tail < oldSize - head && tail < newSize - head &&
           m_rows[oldSize - 1 - tail].key == rows[newSize - 1 - tail].key)
        ++tail;
    // Copies the differing rows in [from, to) and reports neighbours together. If rows 3 and 4
    // differ and 5 does not, one dataChanged for 3 to 4 goes out at i = 5; if 4 is the last of the
    // range, it goes out at i = 4. `offset` turns an index in m_rows into one in `fresh`.
    const auto changed = [this](qsizetype from, qsizetype to, const QList<MaintenanceRow> &fresh,
                                qsizetype offset) {
        qsizetype first = -1;
        for (qsizetype i = from; i < to; ++i) {
            const bool differs = !(m_rows[i] == fresh[i + offset]);
            if (differs) {
                m_rows[i] = fresh[i + offset];
                if (first < 0)
                    first = i;
            }
            if ((!differs || i + 1 == to) && first >= 0) {
                emit dataChanged(index(int(first)), index(int(differs ? i : i - 1)));
                first = -1;
            }
        }
    };
    changed(0, head, rows, 0);
    diffMiddle(rows, head, oldSize - head - tail, newSize - head - tail);
    // The middle now has its new length, so the tail stands at its final indices and the offset
    // comes to 0. diffMiddle() has moved values out of the middle of `rows` only, so the tail can
    // still be compared.
    changed(head + (newSize - head - tail), m_rows.size(), rows, newSize - m_rows.size());
}

// Works in steps that each rely on the one before: drop the rows that are gone, put the kept ones
// in their new order, then fill in the new ones. `oldMiddle` follows the number of middle rows in
// m_rows throughout, so head + oldMiddle remains the middle's end.
void MaintenanceListModel::diffMiddle(QList<MaintenanceRow> &rows, qsizetype head, qsizetype oldMiddle,
                                      qsizetype newMiddle) {
    if (oldMiddle == 0 && newMiddle == 0)
        return;
    // Where each key of the new middle goes, counted from `head`.
    QHash<QString, qsizetype> wanted;
    wanted.reserve(newMiddle);
    for (qsizetype i = 0; i < newMiddle; ++i)
        wanted.insert(rows[head + i].key, i);

    // Rows that leave, in runs from the end so that the indices before them hold.
    for (qsizetype end = head + oldMiddle; end > head;) {
        if (wanted.contains(m_rows[end - 1].key)) {
            --end;
            continue;
        }
        // Extends the run backwards over neighbours that leave too. With B C D E held and only D
        // kept, E goes first, then B and C in one removal.
        qsizetype start = end - 1;
        while (start > head && !wanted.contains(m_rows[start - 1].key))
            --start;
        beginRemoveRows({}, int(start), int(end - 1));
        m_rows.remove(start, end - start);
        endRemoveRows();
        oldMiddle -= end - start;
        end = start;
    }

    // The rows that stay put are the longest run already in the new order; the others move, fewest first.
    QList<qsizetype> order(oldMiddle);
    // Every row left has a place in `wanted`, so the lookup cannot fall back to 0. Held B C D and
    // wanted C D B give the order 2, 0, 1.
    for (qsizetype i = 0; i < oldMiddle; ++i)
        order[i] = wanted.value(m_rows[head + i].key);
    QList<qsizetype> tails; // tails[k]: position of the smallest end of a run of k + 1
    // For each position, the one before it in the longest run that ends there, or -1 at a run's
    // start.
    QList<qsizetype> before(oldMiddle, -1);
    for (qsizetype i = 0; i < oldMiddle; ++i) {
        // Finds the shortest run whose end is not below this value, to replace that end or start a
        // longer run. For the order 2, 0, 1: 2 opens a run, 0 replaces it, and 1 extends it,
        // leaving `tails` as 1, 2.
        const auto at =
            std::lower_bound(tails.begin(), tails.end(), order[i],
                             [&](qsizetype position, qsizetype value) { return order[position] < value; });
        const qsizetype length = at - tails.begin();
        before[i] = length > 0 ? tails[length - 1] : -1;
        if (at == tails.end())
            tails.append(i);
        else
            *at = i;
    }
    QSet<QString> staying;
    // Walks back from the end of the longest run. In the example it visits positions 2 and 1, so D
    // and C stay and only B moves.
    for (qsizetype i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = before[i])
        staying.insert(m_rows[head + i].key);

    QList<qsizetype> movers;
    for (qsizetype i = 0; i < oldMiddle; ++i) {
        if (!staying.contains(m_rows[head + i].key))
            movers.append(order[i]);
    }
    // The movers are held as target places, not current indices, which shift with each move. In
    // ascending order, whatever belongs before a mover is already settled when its turn comes.
    std::sort(movers.begin(), movers.end());
    // Each move costs a walk of the middle: past a few dozen, rows are taken out and put back instead.
    constexpr qsizetype kMostMoves = 64;
    if (movers.size() > kMostMoves) {
        // Leaves only the staying rows. The rows taken out are put back by the last loop like new
        // ones, so a view sees them removed and inserted and does not keep their selection.
        for (qsizetype end = head + oldMiddle; end > head;) {
            if (staying.contains(m_rows[end - 1].key)) {
                --end;
                continue;
            }
            qsizetype start = end - 1;
            while (start > head && !staying.contains(m_rows[start - 1].key))
                --start;
            beginRemoveRows({}, int(start), int(end - 1));
            m_rows.remove(start, end - start);
            endRemoveRows();
            oldMiddle -= end - start;
            end = start;
        }
    } else {
        // In the order they end up in: a mover goes right after the last row that comes before it, which
        // has either stayed or moved already.
        for (const qsizetype target : movers) {
            qsizetype from = -1;
            // Stays at head - 1 when nothing belongs before the mover, which then goes to `head`.
            qsizetype after = head - 1;
            for (qsizetype i = head; i < head + oldMiddle; ++i) {
                const qsizetype at = wanted.value(m_rows[i].key);
                if (at == target)
                    from = i;
                else if (at < target)
                    after = i;
            }
            const qsizetype destination = after + 1;
            // The row is already in place. beginMoveRows() does not accept a move to just before
            // or just after the row itself.
            if (destination == from || destination == from + 1)
                continue;
            beginMoveRows({}, int(from), int(from), {}, int(destination));
            // Qt counts the destination before the row is taken out, QList::move() after. Moving B
            // from 0 to the end of B C D is destination 3 for Qt and index 2 for the list.
            m_rows.move(from, destination > from ? destination - 1 : destination);
            endMoveRows();
        }
    }

    // What is left are the new rows, put in in runs, and the kept ones, updated in place.
    qsizetype first = -1;
    // `end` is exclusive. Reports the pending stretch of updated rows, if there is one, and starts
    // afresh.
    const auto flush = [&](qsizetype end) {
        if (first >= 0)
            emit dataChanged(index(int(first)), index(int(end - 1)));
        first = -1;
    };
    for (qsizetype i = head; i < head + newMiddle;) {
        // Rows before i are final, and the kept ones are in their new order, so a differing key
        // means that rows[i] is new and not that a kept row is out of place.
        const bool present = i < head + oldMiddle && m_rows[i].key == rows[i].key;
        if (present) {
            if (!(m_rows[i] == rows[i])) {
                m_rows[i] = std::move(rows[i]);
                if (first < 0)
                    first = i;
            } else {
                flush(i);
            }
            ++i;
            continue;
        }
        // Updated rows are reported before the insertion, or the pending range would stretch over
        // the new rows.
        flush(i);
        qsizetype run = 1;
        // A run of new rows ends at the next kept row.
        const QString next = i < head + oldMiddle ? m_rows[i].key : QString();
        // With C held and A B C wanted, the run takes A and B and stops at C, so both go in with
        // one signal. With no kept row left, it reaches the end of the middle.
        while (i + run < head + newMiddle && rows[i + run].key != next)
            ++run;
        beginInsertRows({}, int(i), int(i + run - 1));
        // Blank rows make the room in one shift and are filled before endInsertRows(), when views
        // start to read them.
        m_rows.insert(i, run, MaintenanceRow{});
        for (qsizetype k = 0; k < run; ++k)
            m_rows[i + k] = std::move(rows[i + k]);
        endInsertRows();
        oldMiddle += run;
        i += run;
    }
    // Reports updates that run up to the end of the middle, where no unchanged or new row has
    // flushed them.
    flush(head + newMiddle);
}

} // namespace kelm
