// The transcript's indicators of agent work: a collapsible run of activity items, and the line under
// the transcript while a turn runs.
#pragma once

#include "model/team_records.h"
#include "ui/markdown/team_link_actions.h"

#include <QDateTime>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace kelm {

class TeamDisclosure;

// "Activity · 3 items" or "Worked for 2m 5s", with counts of failed and interrupted items; opened, the
// items as message views.
class TeamActivityView : public QWidget {
    Q_OBJECT
public:
    TeamActivityView(QList<TeamMessage> messages, QString memberName, std::optional<qint64> durationSeconds,
                     TeamLinkActions links, QWidget *parent = nullptr);

    // Keeps the group open or closed as the owner left it.
    void setMessages(QList<TeamMessage> messages, QString memberName, std::optional<qint64> durationSeconds);
    TeamDisclosure *disclosure() const { return m_disclosure; }
    QString summaryText() const;
    // "2 failed", "1 interrupted": empty when there are none.
    QString failedText() const;
    QString interruptedText() const;
    bool spinning() const;

signals:
    // The owner opened or closed the group.
    void toggled(bool expanded);

private:
    void rebuild();

    QList<TeamMessage> m_messages;
    QString m_memberName;
    std::optional<qint64> m_duration;
    TeamLinkActions m_links;
    TeamDisclosure *m_disclosure = nullptr;
};

// "Working for 3m 12s", redrawn every second, or "Needs your input" while the agent waits.
class TeamWorkingView : public QWidget {
    Q_OBJECT
public:
    TeamWorkingView(std::optional<QString> startedAt, bool waiting, QWidget *parent = nullptr);

    void setTurn(std::optional<QString> startedAt, bool waiting);
    // Tests pass a fixed clock.
    void setClock(std::function<QDateTime()> now);
    QString text() const;

private:
    void redraw();

    std::optional<QString> m_startedAt;
    bool m_waiting = false;
    std::function<QDateTime()> m_now;
    QTimer m_tick;
    QLabel *m_icon;
    QWidget *m_spinner;
    QLabel *m_text;
};

} // namespace kelm
