// The collection screen, its backlog or its roadmap: the collection's name with "Milestones", "Steps" and
// "New entry" over its outline panes, side by side in a splitter (the Backlog alone on the backlog screen;
// the Backlog and the Roadmap, with the daily allowance row above them, on the roadmap screen), the
// entry inspector as the last pane (Ctrl+I), the unsaved-changes banner while an outline write has failed,
// and the sheets of the collection: milestones, a new child entry, entry planning and entry details.
#pragma once

#include "model/project.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStackedWidget;

namespace kelm {

namespace ui {
class AnnouncedLabel;
}

class AppModel;
class DatesRoadmap;
class EntryDetailSheet;
class EntryInspector;
class EntryPlanningView;
class MilestonesView;
class PaceControls;

class CollectionView : public QWidget {
    Q_OBJECT
public:
    // Makes the outline of one placement of a collection under `parent`; `addChild` opens the new-entry
    // sheet under an entry. The outline is another subsystem's widget, so the shell supplies it.
    using OutlineBuilder =
        std::function<QWidget *(const QString &collectionID, const QString &placement,
                                std::function<void(const Entry &)> addChild, QWidget *parent)>;

    CollectionView(AppModel &model, Collection collection, bool roadmap, OutlineBuilder outlines,
                   QWidget *parent = nullptr);

    const Collection &collection() const { return m_collection; }
    bool roadmap() const { return m_roadmap; }
    // The outline pane of "backlog" or "roadmap"; none when the screen has no such pane.
    QWidget *outline(const QString &placement) const;
    // The Roadmap pane's dates face; none until the collection's roadmap has been in its dates mode.
    DatesRoadmap *datesRoadmap() const { return m_dates; }
    PaceControls *paceControls() const { return m_pace; }
    QSplitter *panes() const { return m_panes; }
    // None until the inspector is first shown.
    EntryInspector *inspector() const { return m_inspector; }
    bool inspectorShown() const;
    // Ctrl+I: shows or hides the inspector pane.
    void toggleInspector();
    // The unsaved-changes banner, shown while an outline write has failed.
    QWidget *banner() const { return m_banner; }
    // The mode picker's segments, "List" and "Dates".
    QAbstractButton *modeButton(const QString &mode) const;
    QWidget *emptyState(const QString &placement) const;
    QPushButton *detailsButton() const { return m_details; }
    MilestonesView *milestonesSheet() const;
    EntryPlanningView *planningSheet() const;
    EntryDetailSheet *detailSheet() const;
    void showMilestones();

    // The titles of a collection's live entries in one pane, children indented under their parents.
    static QStringList entryLines(const QList<Entry> &entries, const QString &collectionID,
                                  const QString &placement);
    // The live entries of the collection in that placement, nested ones included.
    static qsizetype entryCount(const QList<Entry> &entries, const QString &collectionID,
                                const QString &placement);

private:
    struct Pane {
        QString placement;
        QWidget *outline = nullptr;
        QLabel *count = nullptr;
        QWidget *empty = nullptr;
    };

    QWidget *makeHeader();
    QWidget *makeBanner();
    QWidget *makeFooter();
    QWidget *makePane(const QString &title, const QString &placement);
    QWidget *makeOutlineContent(Pane &pane, QWidget *parent);
    void openNewEntry(std::optional<Entry> parent, const QString &placement);
    void collectionChanged();
    void chooseMode(const QString &mode);
    void syncMode();
    void syncBanner();
    void focusOutline();
    void syncCounts();
    void syncEmptyStates();
    void syncSelection();
    void syncPlanning();
    void syncDetail();
    const Pane *pane(const QString &placement) const;

    QPointer<AppModel> m_model;
    Collection m_collection;
    bool m_roadmap;
    OutlineBuilder m_outlines;
    QLabel *m_name = nullptr;
    PaceControls *m_pace = nullptr;
    QWidget *m_banner = nullptr;
    ui::AnnouncedLabel *m_bannerMessage = nullptr; // why the outline could not be saved
    QWidget *m_retry = nullptr;
    QSplitter *m_panes = nullptr;
    QList<Pane> m_outlinePanes;
    QStackedWidget *m_roadmapStack = nullptr;
    QButtonGroup *m_modes = nullptr;
    DatesRoadmap *m_dates = nullptr;
    QScrollArea *m_inspectorPane = nullptr;
    EntryInspector *m_inspector = nullptr;
    QPushButton *m_details = nullptr;
    QAbstractButton *m_inspectorToggle = nullptr;
    QPointer<MilestonesView> m_milestones;
    QPointer<EntryPlanningView> m_planning;
    QString m_planningEntryID;
    QPointer<EntryDetailSheet> m_detail;
};

} // namespace kelm
