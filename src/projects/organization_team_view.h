// The organization Team dashboard: every member of every project (or of one), grouped by project group and
// project, after the Chief of Staff section, with a filter for who works and who waits for the owner. One
// list model drawn by a delegate; rows are kept by key and changed in place as the overview reloads.
#pragma once

#include "projects/organization_team_delegate.h"
#include "projects/team_input_details.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QListView;
class QPushButton;

namespace kelm {

class AppModel;
class InlineError;
class OrganizationTeamList;
class OrganizationTeamModel;
class TeamInputDetails;
class TeamModel;

class OrganizationTeamView : public QWidget {
    Q_OBJECT
public:
    OrganizationTeamView(AppModel &model, TeamModel &team, std::optional<QString> projectID,
                         QWidget *parent = nullptr);

    std::optional<QString> projectID() const { return m_projectID; }
    void setProjectID(std::optional<QString> projectID);

    QLabel *title() const { return m_title; }
    QComboBox *filterPicker() const { return m_filter; }
    InlineError *error() const { return m_error; }
    QPushButton *retryButton() const { return m_retry; }
    OrganizationTeamList *list() const { return m_list; }
    OrganizationTeamModel *rows() const { return m_rows; }
    TeamInputDetails *inputDetails() const { return m_details; }

    // What a click on that part of the row does; public so that tests act as a click would.
    void activate(int row, OrganizationTeamDelegate::Part part);
    // What pressing that control of the row does with the keyboard: Main presses the row itself.
    void press(int row, OrganizationTeamDelegate::Part part);
    // Rebuilds the rows from the models now (normally deferred to the next turn of the event loop).
    void refreshNow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleRefresh();
    void showConversationsMenu(int row, const QPoint &at);
    void showInputDetails(int row);

    QPointer<AppModel> m_model;
    QPointer<TeamModel> m_team;
    std::optional<QString> m_projectID;
    QLabel *m_title;
    QComboBox *m_filter;
    InlineError *m_error;
    QPushButton *m_retry;
    OrganizationTeamList *m_list;
    OrganizationTeamModel *m_rows;
    OrganizationTeamDelegate *m_delegate;
    QPointer<TeamInputDetails> m_details;
    bool m_refreshQueued = false;
};

} // namespace kelm
