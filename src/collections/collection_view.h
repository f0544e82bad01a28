// The collection screen, its backlog or its roadmap: the collection's name with an "Add entry…" button
// over its outline panes, the Backlog alone on the backlog screen, the Backlog and the Roadmap side by
// side on the roadmap screen.
#pragma once

#include "model/project.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace kelm {

class AppModel;
class NativeOutline;

class CollectionView : public QWidget {
    Q_OBJECT
public:
    CollectionView(AppModel &model, Collection collection, bool roadmap, QWidget *parent = nullptr);

    const Collection &collection() const { return m_collection; }
    bool roadmap() const { return m_roadmap; }
    // The outline pane of "backlog" or "roadmap"; none when the screen has no such pane.
    NativeOutline *outline(const QString &placement) const;

    // The titles of a collection's live entries in one pane, children indented under their parents.
    static QStringList entryLines(const QList<Entry> &entries, const QString &collectionID,
                                  const QString &placement);

private:
    QWidget *makePane(const QString &title, const QString &placement);
    void openNewEntry(std::optional<Entry> parent, const QString &placement);

    QPointer<AppModel> m_model;
    Collection m_collection;
    bool m_roadmap;
    NativeOutline *m_backlog = nullptr;
    NativeOutline *m_roadmapOutline = nullptr;
};

} // namespace kelm
