/*
 * Scripts the answers a fake core gives to the Team model's calls and counts the change signals
 * those answers cause. The constructor registers handlers that build each reply when the call
 * arrives, from member state shared by all of them, so a changed status or connection list shows
 * in the next answer without registering anything again. A check calls start() first, then
 * countChanges(), then storm() or changeAnotherMember(), and reads the counts; counting earlier
 * would include the signals of the start itself.
 */
#include "refresh_storm_fixture.h"

#include "team/model/team_model.h"

namespace kelm::test {

namespace {

// The revision and both times are constants, so two answers for the same member can differ only in
// the status.
QJsonObject stormMemberJson(const QString &id, const QString &name, const QString &status) {
    return {{"id", id},
            {"projectId", "P1"},
            {"credentialId", "k-" + id},
            {"name", name},
            {"instructions", ""},
            {"repositoryPath", "/src/" + id},
            {"model", ""},
            {"createdAt", "2025-01-01T00:00:00Z"},
            {"updatedAt", "2025-01-01T00:00:00Z"},
            {"networkAccess", false},
            {"revoked", false},
            {"revision", 1},
            {"capabilities", QJsonArray{"project.read"}},
            {"status", status}};
}

// The status goes into both the member and its one conversation, so a new status changes two
// levels of the overview at once. The conversation's id comes from the member's: m2 gets c-m2.
TeamOverviewMember stormOverviewMember(const QString &id, const QString &name, const QString &status) {
    TeamOverviewMember member;
    member.id = id;
    member.projectId = QStringLiteral("P1");
    member.name = name;
    member.status = status;
    member.conversationId = QStringLiteral("c-") + id;
    TeamOverviewConversation conversation;
    conversation.id = QStringLiteral("c-") + id;
    conversation.title = QStringLiteral("Plan");
    conversation.updatedAt = QStringLiteral("2025-01-01T00:00:00Z");
    conversation.status = status;
    member.conversations = {conversation};
    return member;
}

// QJsonObject keeps its keys sorted, so equal objects give the same bytes whatever order they were
// filled in.
QByteArray stormBytes(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

RefreshStormFixture::RefreshStormFixture(int accountCount, int connectionCount)
    : m_accountCount(accountCount) {
    for (int i = 0; i < connectionCount; ++i) {
        IntegrationConnection connection;
        connection.id = QStringLiteral("conn%1").arg(i);
        connection.name = QStringLiteral("Tracker %1").arg(i);
        connection.provider = QStringLiteral("custom");
        connection.endpoint = QStringLiteral("https://tools.example/%1").arg(i);
        connection.credentialRef = QStringLiteral("ref%1").arg(i);
        connection.revision = 1;
        connection.transport = QStringLiteral("http");
        m_connections.append(connection);
    }
    FakeCore &core = *harness.core;
    // Grace's status is read through `this` at each call, here and in overviewJson(), so the list
    // and the overview agree on it within one refresh.
    core.on("team.list", [this](const QJsonObject &) {
        return FakeReply::ok(
            stormBytes({{"members", QJsonArray{stormMemberJson("m1", "Ada", "ready"),
                                               stormMemberJson("m2", "Grace", m_graceStatus)}}}));
    });
    core.on("team.overview",
            [this](const QJsonObject &) { return FakeReply::ok(stormBytes(overviewJson())); });
    core.on("team.state", [this](const QJsonObject &) { return FakeReply::ok(stormBytes(stateJson())); });
    core.on("team.integrations.list", [this](const QJsonObject &) {
        QJsonArray list;
        for (const IntegrationConnection &connection : m_connections)
            list.append(connection.toJson());
        return FakeReply::ok(stormBytes({{"connections", list}}));
    });
    // These calls need an answer but no content, so each gets the same empty object.
    for (const char *method : {"team.connect", "team.workspace.display", "team.accounts.list", "team.read"})
        core.reply(method, FakeReply::ok("{}"));
}

RefreshStormFixture::~RefreshStormFixture() = default;

TeamModel &RefreshStormFixture::team() {
    return harness.model->team();
}

QJsonObject RefreshStormFixture::overviewJson() const {
    return toJson(TeamOverview{
        {stormOverviewMember(QStringLiteral("m1"), QStringLiteral("Ada"), QStringLiteral("ready")),
         stormOverviewMember(QStringLiteral("m2"), QStringLiteral("Grace"), m_graceStatus)}});
}

// Builds the open conversation's record afresh for each call; with the same account count and no
// edit, every result is equal.
QJsonObject RefreshStormFixture::stateJson() const {
    QJsonArray profiles;
    QJsonArray preferences;
    for (int i = 0; i < m_accountCount; ++i) {
        // The first account must be called "default", since the policies and codexAccountId below
        // name it: a count of 3 gives default, acct1 and acct2.
        const QString id = i == 0 ? QStringLiteral("default") : QStringLiteral("acct%1").arg(i);
        profiles.append(
            QJsonObject{{"id", id},
                        {"name", QStringLiteral("Account %1").arg(i)},
                        {"createdAt", "2025-01-01T00:00:00Z"},
                        {"revision", 1},
                        {"preferred", false},
                        {"checked", true},
                        {"signingIn", false},
                        {"account", QJsonObject{{"type", "chatgpt"}, {"email", id + "@example.com"}}}});
        preferences.append(QJsonObject{{"accountId", id}, {"useAutomatically", true}});
    }
    // Takes `preferences` by reference, so it is called only after the loop has filled the list;
    // both scopes then carry the same accounts.
    const auto policy = [&](const QString &scope) {
        return QJsonObject{{"scope", scope},          {"revision", 1},
                           {"useGlobal", false},      {"automaticSwitch", false},
                           {"accounts", preferences}, {"defaultAccountId", "default"}};
    };
    QJsonObject state{
        {"codexExecutable", "codex"},
        {"conversations", QJsonArray{QJsonObject{{"id", "c1"},
                                                 {"memberId", "m1"},
                                                 {"title", "Conversation"},
                                                 {"createdAt", "2025-01-01T00:00:00Z"},
                                                 {"updatedAt", "2025-01-01T00:00:00Z"}}}},
        {"conversationId", "c1"},
        {"messages", QJsonArray{}},
        {"status", "ready"},
        {"models", QJsonArray{}},
        {"approvals", QJsonArray{}},
        {"codexAccounts", profiles},
        {"accountPolicies", QJsonObject{{"global", policy("global")}, {"agent", policy("agent")}}},
        {"codexAccountId", "default"},
        {"accountRevision", 1}};
    // Runs last, so an edit can override any field set above. The test is needed because calling
    // an empty std::function throws.
    if (editState)
        editState(state);
    return state;
}

void RefreshStormFixture::start() {
    harness.start();
    team().selectProject(QStringLiteral("P1"));
    await(team().refresh());
    await(team().openConversation(QStringLiteral("m1"), QStringLiteral("c1"), true));
    // Whatever the start scheduled has settled before anything is counted.
    await(team().refresh());
}

void RefreshStormFixture::storm() {
    // Each refresh is awaited before the next begins, so they run one after another.
    for (int i = 0; i < stormLength; ++i)
        await(team().refresh());
}

void RefreshStormFixture::changeAnotherMember() {
    // Set before the refresh, which would otherwise bring the old status. The status stays
    // "working", so a second call brings no further change.
    m_graceStatus = QStringLiteral("working");
    await(team().refresh());
}

void RefreshStormFixture::countChanges() {
    m_counts = TeamChangeCounts();
    TeamModel *model = &team();
    // Drops the connections of an earlier call, which would otherwise count each signal twice;
    // other receivers of the model's signals keep theirs.
    QObject::disconnect(model, nullptr, &m_counter, nullptr);
    QObject::connect(model, &TeamModel::membersChanged, &m_counter, [this] { ++m_counts.members; });
    QObject::connect(model, &TeamModel::memberChanged, &m_counter,
                     [this](const QString &id) { m_counts.member.append(id); });
    QObject::connect(model, &TeamModel::overviewMembersChanged, &m_counter,
                     [this] { ++m_counts.overviewMembers; });
    QObject::connect(model, &TeamModel::overviewMemberChanged, &m_counter,
                     [this](const QString &id) { m_counts.overviewMember.append(id); });
    // Both ids are kept in one string: a change to Grace's conversation is recorded as m2/c-m2.
    QObject::connect(model, &TeamModel::overviewConversationChanged, &m_counter,
                     [this](const QString &member, const QString &conversation) {
                         m_counts.overviewConversation.append(member + QLatin1Char('/') + conversation);
                     });
    QObject::connect(model, &TeamModel::overviewUpdated, &m_counter, [this] { ++m_counts.overviewUpdated; });
}

} // namespace kelm::test
