// The collection screen, its backlog or its roadmap. The outline is not built yet: the screen says so,
// counts the collection's entries and lets the owner add one.
#pragma once

#include "model/project.h"

#include <QPointer>
#include <QWidget>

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

private:
    void updateMessage();
    void openNewEntry();

    QPointer<AppModel> m_model;
    Collection m_collection;
    bool m_roadmap;
    EmptyState *m_state;
};

} // namespace kelm
