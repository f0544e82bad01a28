// Under the transcript while the conversation has unread replies: "3 unread replies in this
// conversation" and "Mark all read".
#pragma once

#include "model/team_records.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace kelm {

class TeamModel;

class TeamUnreadBar : public QWidget {
    Q_OBJECT
public:
    explicit TeamUnreadBar(TeamModel &team, QWidget *parent = nullptr);

    static QString text(qint64 count);
    // Hidden unless the record counts at least one unread reply.
    void showCount(const QString &memberID, const std::optional<TeamState> &state);
    QLabel *label() const { return m_text; }
    QPushButton *markAllButton() const { return m_markAll; }

private:
    TeamModel &m_team;
    QString m_memberID;
    std::optional<TeamState> m_state;
    QLabel *m_text;
    QPushButton *m_markAll;
};

} // namespace kelm
