// The toolbar's Team status: how many agents across all projects run, have unread replies or need the
// owner's input, each a button that opens the organization dashboard filtered to them, beside a button
// that opens it unfiltered. The labelled counts give way to symbols when the toolbar lacks the room.
#pragma once

#include "model/team_overview_filter.h"
#include "model/team_overview_member.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;

namespace kelm {

class AppModel;
class TeamModel;

class TeamStatusIndicator : public QWidget {
    Q_OBJECT
public:
    TeamStatusIndicator(AppModel &model, TeamModel &team, QWidget *parent = nullptr);

    // running, unread and input, in that order.
    static const QList<TeamOverviewFilter> &shownFilters();
    static QString symbol(TeamOverviewFilter filter);
    static int count(const QList<TeamOverviewMember> &members, TeamOverviewFilter filter);
    // "3 agents · Running · all projects"
    static QString helpText(TeamOverviewFilter filter, int count);
    // "3 agents, Needs input. Open Organization."
    static QString accessibleText(TeamOverviewFilter filter, int count);
    // Orange only for members who need input, and only when there are some.
    static bool highlighted(TeamOverviewFilter filter, int count);

    QToolButton *organizationButton() const { return m_organization; }
    // The count button of that filter, in the form shown.
    QToolButton *countButton(TeamOverviewFilter filter) const;
    QLabel *unavailableLabel() const { return m_unavailable; }
    bool compact() const { return m_compact; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static QString buttonText(TeamOverviewFilter filter, int count, bool compact);
    QWidget *makeCounts();
    int countsWidth(bool compact) const;
    void present(bool compact);
    void refresh();
    void chooseForm();
    void open(TeamOverviewFilter filter);

    QPointer<AppModel> m_model;
    QPointer<TeamModel> m_team;
    QToolButton *m_organization;
    QWidget *m_counts;
    QLabel *m_unavailable;
    QHash<TeamOverviewFilter, QToolButton *> m_buttons;
    bool m_compact = false;
};

} // namespace kelm
