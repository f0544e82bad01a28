/*
 * Reads outline entry ids out of a drag's data and picks the tool tip for draggable rows. Ids are
 * checked as they are read, so callers get a whole valid list or nothing.
 */
#include "platform/pasteboard_types.h"

#include <QMimeData>
#include <QSet>
#include <QUuid>

namespace kelm {

QStringList outlineDraggedEntryIDs(const QMimeData *mime) {
    if (!mime)
        return {};
    QStringList raw;
    if (mime->hasFormat(entrySelectionPasteboardType)) {
        raw = QString::fromUtf8(mime->data(entrySelectionPasteboardType))
                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    } else if (mime->hasFormat(entryPasteboardType)) {
        raw.append(QString::fromUtf8(mime->data(entryPasteboardType)));
    }
    QStringList ids;
    QSet<QString> seen;
    for (const QString &id : std::as_const(raw)) {
        // One bad id voids the whole drag, including the good ids already collected; a partial
        // move never results.
        if (QUuid::fromString(id).isNull())
            return {};
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
    return ids;
}

QString sidebarDragToolTip(const QString &type) {
    if (type == projectPasteboardType)
        return QStringLiteral("Drag to reorder projects.");
    return QStringLiteral("Drag to reorder. Drop an item onto a collection to move it.");
}

} // namespace kelm
