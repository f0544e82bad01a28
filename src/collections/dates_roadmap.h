// The dates face of a collection's Roadmap pane: the start days the core forecasts for the collection's
// entries, the tasks already under way and the Roadmap entries no task covers yet, read from the latest
// snapshot. A click opens an entry's details, "Mark as task" makes it a task, and an entry dropped onto a
// row moves into the Roadmap just before it.
#pragma once

#include "model/project.h"

#include <QFutureWatcher>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <memory>

class QTimer;

namespace kelm {

class AppModel;
class DatesRoadmapIndex;
class DatesRoadmapDelegate;
class DatesRoadmapModel;

class DatesRoadmap : public QWidget {
    Q_OBJECT
public:
    DatesRoadmap(AppModel &model, QString collectionID, QWidget *parent = nullptr);

    QListView *view() const { return m_view; }
    DatesRoadmapModel *rowsModel() const { return m_rows; }
    DatesRoadmapDelegate *delegate() const { return m_delegate; }

    // Brings the rows up to date with the snapshot; snapshot changes do it on their own. What the rows
    // need from all entries is worked out on a worker thread; the rows follow on the main thread, unless
    // a newer snapshot came meanwhile.
    void rebuild();
    // True from a rebuild until its rows are in.
    bool rowsPending() const { return !m_analysis.isNull(); }
    // A drop of `draggedID` onto the row of `targetID`: queues the move unless the Roadmap ignores it.
    void dropEntry(const QString &draggedID, const QString &targetID);
    // A click at `position` (in the view's viewport) on an entry row.
    void clickRow(const QModelIndex &index, const QPoint &position);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // How far the list scrolls at each step while an entry is dragged near its edge.
    static constexpr int dragScrollStep = 12;

    std::optional<Entry> liveEntry(const QString &id) const;
    void setHovered(const QModelIndex &index);
    // -1 near the top edge, 1 near the bottom, 0 elsewhere.
    int dragScrollDirection(const QPoint &position) const;
    void followDrag(const QPoint &position);
    void scrollUnderDrag();

    using Analysis = QFutureWatcher<std::shared_ptr<const DatesRoadmapIndex>>;

    QPointer<AppModel> m_model;
    quint64 m_generation = 0;
    QPointer<Analysis> m_analysis;
    QString m_collectionID;
    QListView *m_view;
    DatesRoadmapModel *m_rows;
    DatesRoadmapDelegate *m_delegate;
    QPersistentModelIndex m_hovered;
    QPoint m_pressPosition;
    QTimer *m_dragScroll;
    QPoint m_dragPosition; // the last position an entry's drag reported, in the viewport
};

} // namespace kelm
