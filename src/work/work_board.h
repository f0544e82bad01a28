// The board layout of the Work screen: a lane for each of Ready, In progress, Needs attention and, when
// included, Done and Cancelled, side by side in a sideways scroll area, each a list of cards drawn by the
// same entry as the list.
#pragma once

#include "model/queued_work_item.h"
#include "model/work_board_lane.h"
#include "model/work_item.h"
#include "work/work_list_model.h"

#include <QList>
#include <QPoint>
#include <QScrollArea>

#include <memory>

class QLabel;
class QListView;

namespace kelm {

class CompactWorkEntry;

class WorkBoard : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kMinimumLaneWidth = 260;

    explicit WorkBoard(QWidget *parent = nullptr);

    // The larger of 260 and an equal share of `width` less a point for each divider between lanes.
    static qreal laneWidth(int width, int laneCount);
    // The cards of one lane: its queued sessions in their order, then its runs in theirs; "No tasks" alone
    // when it holds neither.
    static QList<WorkListRow> laneRows(WorkBoardLane lane,
                                       const QList<std::shared_ptr<const WorkItem>> &items,
                                       const QList<QueuedWorkItem> &queued, bool showProjects);

    void setWork(const QList<std::shared_ptr<const WorkItem>> &items, const QList<QueuedWorkItem> &queued,
                 bool includeCompleted, bool includeCancelled, bool showProjects);

    QList<WorkBoardLane> lanes() const { return m_lanes; }
    // The lane's column, list and count; null for a lane not shown.
    QWidget *column(WorkBoardLane lane) const;
    QListView *laneView(WorkBoardLane lane) const;
    WorkListModel *laneModel(WorkBoardLane lane) const;
    QString laneCountText(WorkBoardLane lane) const;

Q_SIGNALS:
    void openRequested(const kelm::WorkListRow &row);
    void detailsRequested(const kelm::WorkListRow &row);
    void menuRequested(const kelm::WorkListRow &row, const QPoint &globalPosition);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Lane {
        WorkBoardLane lane;
        QWidget *column = nullptr;
        QLabel *count = nullptr;
        QListView *view = nullptr;
        WorkListModel *model = nullptr;
    };

    Lane makeLane(WorkBoardLane lane);
    const Lane *find(WorkBoardLane lane) const;
    void layoutLanes();

    QWidget *m_content;
    CompactWorkEntry *m_delegate;
    QList<WorkBoardLane> m_lanes;
    QList<Lane> m_columns;
};

} // namespace kelm
