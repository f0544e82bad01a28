// Custom drag-and-drop and clipboard formats of the application. They are used verbatim as the
// format names of QMimeData, so drags between windows of the same build understand each other.
#pragma once

#include <QLatin1String>
#include <QStringList>

class QMimeData;

namespace kelm {

// A dragged collection row: the collection id as UTF-8 text.
inline constexpr QLatin1String collectionPasteboardType{"app.corvanta.kelm.collection"};
// A dragged project row: the project id as UTF-8 text.
inline constexpr QLatin1String projectPasteboardType{"app.corvanta.kelm.project"};
// A dragged project-group header: the group id as UTF-8 text.
inline constexpr QLatin1String projectGroupPasteboardType{"app.corvanta.kelm.project-group"};
// One dragged outline entry: its id as UTF-8 text.
inline constexpr QLatin1String entryPasteboardType{"app.corvanta.kelm.entry"};
// Several dragged outline entries: their ids, one a line, in drag order.
inline constexpr QLatin1String entrySelectionPasteboardType{"app.corvanta.kelm.entry-selection"};

// The ids of the dragged outline entries, in drag order without duplicates: the selection list when the
// drag carries one, else the single entry id. Empty when nothing is there or any id is not a UUID, so
// a foreign drag can never name entries.
QStringList outlineDraggedEntryIDs(const QMimeData *mime);

// The tool tip of a row that can be dragged, for its drag format.
QString sidebarDragToolTip(const QString &type);

} // namespace kelm
