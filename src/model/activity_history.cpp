/*
 * Narrows activity records to those of given entities and turns dotted kinds into labels.
 */
#include "model/activity_history.h"

#include "model/text_parts.h"

#include <QSet>

namespace kelm {

QList<Activity> activityHistory(const QList<Activity> &activity, const QStringList &entityIDs) {
    // Repeated ids collapse in the set, and an empty id list yields no rows.
    const QSet<QString> wanted(entityIDs.cbegin(), entityIDs.cend());
    QList<Activity> rows;
    for (const Activity &record : activity) {
        if (wanted.contains(record.entityId))
            rows.append(record);
    }
    return rows;
}

QString activityKindLabel(const QString &kind) {
    return joinedParts(kind.split(QLatin1Char('.')));
}

} // namespace kelm
