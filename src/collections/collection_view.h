// The collection screen, its backlog or its roadmap. The outline is not built yet: the screen says so,
// lists the pane's entries by title and lets the owner add one.
#pragma once

#include "model/project.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLabel;

namespace kelm {

class AppModel;
class EmptyState;

class CollectionView : public QWidget {
    Q_OBJECT
public:
    CollectionView(AppModel &model, Collection collection, bool roadmap, QWidget *parent = nullptr);

    const Collection &collection() const { return m_collection; }
    bool roadmap() const { return m_roadmap; }
    QString message() const;
    QString listedEntries() const;

    // The titles of a collection's live entries in one pane, children indented under their parents.
    static QStringList entryLines(const QList<Entry> &entries, const QString &collectionID,
                                  const QString &placement);
    static constexpr qsizetype kListedEntries = 30;

private:
    void updateMessage();
    void openNewEntry();

    QPointer<AppModel> m_model;
    Collection m_collection;
    bool m_roadmap;
    EmptyState *m_state;
    QLabel *m_entries;
};

} // namespace kelm
