// The main window's detail column: the screen the navigation routes to, the session-queue tray and the
// activity dock. A screen is rebuilt with fresh state only when its kind or identity changes.
#pragma once

#include "collections/collection_view.h"
#include "state/detail_route.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace kelm {

class AppModel;

// The outlines of the collection screen's panes.
CollectionView::OutlineBuilder collectionOutlines(AppModel &model);

class DetailView : public QWidget {
    Q_OBJECT
public:
    explicit DetailView(AppModel &model, QWidget *parent = nullptr);

    const DetailRoute &route() const { return m_route; }
    QWidget *screen() const { return m_screen; }
    // Puts the screen's controls in the Tab order before the tray and the dock below it.
    void placeScreenInTabOrder();
    // Counts the screens built so far, so that a rebuild can be told from an update.
    int buildCount() const { return m_builds; }

    // Routes again from the model's current values.
    void reroute();

private:
    QWidget *build(const DetailRoute &route);
    void update(const DetailRoute &route);

    QPointer<AppModel> m_model;
    QVBoxLayout *m_content;
    QWidget *m_tray; // the first of what stands below the screen
    QPointer<QWidget> m_screen;
    DetailRoute m_route;
    bool m_routed = false;
    int m_builds = 0;
};

} // namespace kelm
