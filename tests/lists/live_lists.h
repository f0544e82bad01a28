// Every list of the application that takes live changes, each on its screen over a scripted core, with a
// way to publish its records with more that sort before them, through the path the core's changes take.
#pragma once

#include "app_model_fixture.h"

#include "schedules/maintenance_view.h"
#include "team/conversation/team_transcript_panel.h"
#include "team/model/team_model.h"

#include <QJsonObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAbstractItemView;
class QScrollBar;
class QWidget;

namespace kelm::test {

class LiveList {
public:
    virtual ~LiveList() = default;
    // The window the list shows in.
    virtual QWidget &screen() = 0;
    // Where its rows show and the pointer rests.
    virtual QWidget &area() = 0;
    // The scroll bar along the list: the dock's strip of chips runs across.
    virtual QScrollBar &bar() = 0;
    virtual Qt::Orientation orientation() const { return Qt::Vertical; }
    // What a person sees at `point` of the area: the record there, or "(no row)".
    virtual QString recordAt(QPoint point) = 0;
    virtual int rowCount() = 0;
    // Publishes the list's own records with `above` more sorted before them, and lets the screen take them.
    virtual void publish(int above) = 0;
    // Rows still to be built or measured after a scroll (the transcript builds them in idle steps).
    virtual bool building() { return false; }
    // The list as an item view, when it is one: its current row and selection are checked too.
    virtual QAbstractItemView *itemView() { return nullptr; }
    // Picks the record at `point` as a click does, where picking is not the view's own selection (Company
    // Docs opens a document and highlights it); false when the view's selection is the pick.
    virtual bool pick(QPoint) { return false; }
    // Whether the list lays out a widget for each record, with controls in them that take the focus.
    virtual bool holdsControls() const { return false; }

    // The point `along` the way down (or across) the area, half way across (or down) it.
    QPoint at(double along);
};

struct LiveListCase {
    const char *name;
    std::function<std::unique_ptr<LiveList>()> make;
};

// Every list that takes live changes.
const std::vector<LiveListCase> &liveLists();

// An occurrence of loop `number` ("Loop 05") in the given state.
QJsonObject loopsOccurrence(int number, const QString &status, const QString &state);

// Loops › Timeline over thirty loops: occurrences falling due put "Due work" above "Upcoming".
class LoopsTimeline : public LiveList {
public:
    LoopsTimeline();
    QWidget &screen() override { return *maintenance; }
    QWidget &area() override;
    QScrollBar &bar() override;
    QString recordAt(QPoint point) override;
    int rowCount() override;
    void publish(int above) override;
    QAbstractItemView *itemView() override;
    // Publishes these occurrences.
    void publishOccurrences(const QJsonArray &occurrences);

    AppModelFixture fixture;
    SnapshotJson snapshot;
    std::unique_ptr<MaintenanceView> maintenance;
};

// A conversation's transcript over thirty replies, with earlier ones loading above them.
class TranscriptList : public LiveList {
public:
    TranscriptList();
    QWidget &screen() override { return panel; }
    QWidget &area() override;
    QScrollBar &bar() override;
    // The id of the row there.
    QString recordAt(QPoint point) override;
    int rowCount() override;
    void publish(int above) override;
    // Shows the messages `first` to `last` as the member's conversation holds them.
    void show(int first, int last);
    bool building() override { return panel.workPending(); }

    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    TeamModel team{core};
    TeamTranscriptPanel panel{team, TeamLinkActions{}};
};

// The control of a list of widgets at `point` of its area, which a click or the keyboard gives the focus.
QWidget *controlAt(LiveList &list, QPoint point);
// `widget`'s frame in the list's area.
QRect frameInArea(LiveList &list, const QWidget &widget);

// The record of an item view's row, as a person and a screen reader meet it.
QString itemRecord(QAbstractItemView &view, QPoint point);

// Shows the list at the minimum window size with its first records, and checks that it has enough rows
// to scroll.
void showList(LiveList &list);
// Lets queued settling run.
void settle();
// Scrolls the list `along` the way to its end and lets it lay out what came into sight.
void scrollList(LiveList &list, double along);

} // namespace kelm::test
