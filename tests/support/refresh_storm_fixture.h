// A scripted core that answers the Team area's refreshes with the same records again and again, then with
// one member changed: the screens open over it must hold still through the repeats and update only the
// changed member. Members m1 "Ada" (whose conversation c1 is open) and m2 "Grace" of project P1; c1 lists
// `accountCount` Codex accounts and the core `connectionCount` integration connections.
#pragma once

#include "main_window_fixture.h"

#include "model/integration_connection.h"
#include "model/team_overview_member.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <functional>

namespace kelm {
class TeamModel;
}

namespace kelm::test {

// What the Team model told its observers, counted from when it was made.
struct TeamChangeCounts {
    int members = 0;
    QStringList member; // ids, in order
    int overviewMembers = 0;
    QStringList overviewMember;
    QStringList overviewConversation; // "member/conversation"
    int overviewUpdated = 0;

    int total() const {
        return members + int(member.size()) + overviewMembers + int(overviewMember.size()) +
               int(overviewConversation.size()) + overviewUpdated;
    }
};

class RefreshStormFixture {
public:
    static constexpr int stormLength = 20;

    explicit RefreshStormFixture(int accountCount = 8, int connectionCount = 8);
    RefreshStormFixture(const RefreshStormFixture &) = delete;
    RefreshStormFixture &operator=(const RefreshStormFixture &) = delete;
    ~RefreshStormFixture();

    WindowHarness harness;
    AppModel &app() { return *harness.model; }
    TeamModel &team();

    // Starts the application model and opens Ada's conversation c1.
    void start();
    // `stormLength` refreshes, each answered with the records already held.
    void storm();
    // One refresh in which Grace (m2) has started working: her member record, her overview entry and her
    // conversation's summary change; Ada's stay as they were.
    void changeAnotherMember();

    // Counts the Team model's change signals from now on.
    void countChanges();
    const TeamChangeCounts &counts() const { return m_counts; }

    QList<IntegrationConnection> connections() const { return m_connections; }
    void setConnections(QList<IntegrationConnection> connections) { m_connections = std::move(connections); }
    // Edits the open conversation's record before each answer.
    std::function<void(QJsonObject &state)> editState;

private:
    QJsonObject stateJson() const;
    QJsonObject overviewJson() const;

    int m_accountCount;
    QList<IntegrationConnection> m_connections;
    QString m_graceStatus = QStringLiteral("ready");
    TeamChangeCounts m_counts;
    QObject m_counter;
};

} // namespace kelm::test
