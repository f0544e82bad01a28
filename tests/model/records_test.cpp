/*
 * Checks how JSON records are decoded, and how the decoded records then answer questions about
 * themselves. Most checks start from a valid object of the fixture, change or drop a member, and
 * pass the result to decodeJson when it should be accepted or to decodeFailure when it should be
 * refused. Refusals are often matched on the member path in the message, so that a failure for
 * some other reason does not count. The project access test differs: it decodes projects merely as
 * input and then follows one selection through a sequence of mode changes, where each step depends
 * on the one before. The tests share no state and can run in any order.
 */
#include "model/agent_connection.h"
#include "model/project.h"
#include "model/work_summary.h"
#include "model/workflow_template.h"
#include "model_fixture.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

using test::decodeFailure;
using test::decodeJson;
using test::with;
using test::without;

TEST(ProjectRecords, EntryVocabulariesAndMilestones) {
    const Entry plain = decodeJson<Entry>(test::entryJson());
    EXPECT_FALSE(plain.isMilestone());
    EXPECT_FALSE(plain.targetDate);
    EXPECT_EQ(plain.originLabel(), "Human");
    EXPECT_EQ(plain.updatedAt, "2025-01-02T10:00:00.250Z"); // kept as sent

    // The milestone is held as a QJsonValue so that one table can mix numbers with null. Exactly 1
    // marks a milestone; 0, 2 and null still decode but do not.
    struct Case {
        QJsonValue milestone;
        bool isMilestone;
    } milestones[] = {{1, true}, {0, false}, {2, false}, {QJsonValue::Null, false}};
    for (const Case &c : milestones)
        EXPECT_EQ(decodeJson<Entry>(with(test::entryJson(), "milestone", c.milestone)).isMilestone(),
                  c.isMilestone);
    // A boolean is refused outright and not taken as 1, so the flag has to arrive as a number.
    EXPECT_FALSE(decodeFailure<Entry>(with(test::entryJson(), "milestone", true)).isEmpty());

    EXPECT_EQ(decodeJson<Entry>(with(test::entryJson(), "origin", "agent")).originLabel(), "Agent");
    // The match is case-sensitive, and an origin that is not recognised falls back to "Human"
    // instead of failing the whole entry.
    EXPECT_EQ(decodeJson<Entry>(with(test::entryJson(), "origin", "Agent")).originLabel(), "Human");
    EXPECT_EQ(decodeJson<Entry>(with(test::entryJson(), "origin", "robot")).originLabel(), "Human");

    // A null targetDate must read the same as a missing one, while a deletedAt that is present is
    // kept as the string sent.
    const Entry trashed = decodeJson<Entry>(
        with(with(test::entryJson(), "deletedAt", "2025-02-01T00:00:00Z"), "targetDate", QJsonValue::Null));
    EXPECT_EQ(trashed.deletedAt, QString("2025-02-01T00:00:00Z"));
    EXPECT_FALSE(trashed.targetDate);

    EXPECT_TRUE(decodeJson<Collection>(test::collectionJson()).showsDatedRoadmap());
    // A mode other than "dates" still decodes and merely turns the dated roadmap off, whereas
    // leaving the member out is an error.
    EXPECT_FALSE(
        decodeJson<Collection>(with(test::collectionJson(), "roadmapMode", "timeline")).showsDatedRoadmap());
    EXPECT_FALSE(decodeFailure<Collection>(without(test::collectionJson(), "roadmapMode")).isEmpty());
    EXPECT_FALSE(decodeFailure<Project>(without(test::projectJson(), "timezone")).isEmpty());
}

TEST(WorkflowRecords, StepsFieldsAndGroups) {
    const WorkflowStep step = decodeJson<WorkflowStep>(test::workflowStepJson());
    EXPECT_FALSE(step.requiresApproval());
    EXPECT_FALSE(step.groupId);
    // Missing, checked above, and null both mean that no approval is required; it takes an
    // explicit true to ask for it.
    EXPECT_FALSE(decodeJson<WorkflowStep>(with(test::workflowStepJson(), "requireApproval", QJsonValue::Null))
                     .requiresApproval());
    EXPECT_TRUE(
        decodeJson<WorkflowStep>(with(test::workflowStepJson(), "requireApproval", true)).requiresApproval());

    // Workflow group positions must be whole numbers: 1.5 is refused with a message naming the
    // member, and 2 is accepted. Entries differ, as their fixture decodes with position 1.5.
    const QJsonObject group{{"id", "g"}, {"collectionId", "c1"}, {"title", "Review"}, {"position", 1.5}};
    EXPECT_TRUE(decodeFailure<WorkflowGroup>(group).contains("position"))
        << decodeFailure<WorkflowGroup>(group).toStdString();
    EXPECT_EQ(decodeJson<WorkflowGroup>(with(group, "position", 2)).collectionId, "c1");
    // Run groups name their run instead of a collection.
    EXPECT_FALSE(decodeFailure<RunGroup>(group).isEmpty());

    const QJsonObject select =
        with(with(test::fieldJson(), "type", "select"), "options", QJsonArray{"a", "b"});
    // Decoding the same JSON twice gives equal fields, so equality compares contents. The order of
    // the options counts, so a, b differs from b, a.
    const WorkflowField ab = decodeJson<WorkflowField>(select);
    EXPECT_EQ(ab, decodeJson<WorkflowField>(select));
    EXPECT_NE(ab, decodeJson<WorkflowField>(with(select, "options", QJsonArray{"b", "a"})));
    EXPECT_NE(ab, decodeJson<WorkflowField>(with(select, "required", false)));
}

TEST(ConnectionRecords, Decoding) {
    const Credential credential = decodeJson<Credential>(test::credentialJson());
    EXPECT_EQ(credential.accessMode, ProjectAccessMode::Selected);
    EXPECT_FALSE(credential.isRevoked());
    EXPECT_EQ(decodeJson<Credential>(with(test::credentialJson(), "accessMode", "all")).accessMode,
              ProjectAccessMode::All);
    // An empty project list is valid in selected mode; it is not treated as a missing member.
    EXPECT_TRUE(decodeJson<Credential>(with(test::credentialJson(), "projectIds", QJsonArray{}))
                    .projectIds.isEmpty());
    EXPECT_FALSE(
        decodeJson<Credential>(with(test::credentialJson(), "revokedAt", QJsonValue::Null)).isRevoked());
    EXPECT_TRUE(decodeJson<Credential>(with(test::credentialJson(), "revokedAt", "2025-03-01T00:00:00Z"))
                    .isRevoked());
    // Access modes need an exact match, including case and leading space. Unlike an entry's origin
    // there is no fallback, so an unknown mode is refused.
    for (const char *mode : {"All", "none", "", " all"}) {
        const QString failure = decodeFailure<Credential>(with(test::credentialJson(), "accessMode", mode));
        EXPECT_TRUE(failure.contains("accessMode: unknown access mode")) << failure.toStdString();
    }

    // A null credentialId decodes to an empty optional, so an event need not belong to a
    // credential. The numeric id is strict: the string "4" is not converted.
    const QJsonObject event{{"id", 4},
                            {"credentialId", QJsonValue::Null},
                            {"kind", "k"},
                            {"actor", "agent"},
                            {"text", "Connected"},
                            {"createdAt", "2025-01-01T00:00:00Z"}};
    EXPECT_FALSE(decodeJson<ConnectionActivity>(event).credentialId);
    EXPECT_FALSE(decodeFailure<ConnectionActivity>(with(event, "id", "4")).isEmpty());

    // Without an error member the optional stays empty, but urls has to be sent even when the
    // server has none to list.
    const MCPHTTPStatus status =
        decodeJson<MCPHTTPStatus>(QJsonObject{{"running", true}, {"urls", QJsonArray{"u"}}});
    EXPECT_FALSE(status.error);
    EXPECT_FALSE(decodeFailure<MCPHTTPStatus>(QJsonObject{{"running", true}}).isEmpty());

    const QJsonObject mcp{{"stdioEnabled", true},
                          {"httpEnabled", false},
                          {"http", QJsonObject{{"host", "127.0.0.1"}, {"port", 37375}}}};
    const MCPSettings settings = decodeJson<MCPSettings>(mcp);
    EXPECT_EQ(settings, decodeJson<MCPSettings>(mcp));
    // Only the nested port changes, from 37375 to 37376, which shows that equality reaches into
    // the http settings.
    EXPECT_NE(settings, decodeJson<MCPSettings>(
                            with(mcp, "http", QJsonObject{{"host", "127.0.0.1"}, {"port", 37376}})));
    // The message gives the dotted path from the outer object, so a bad port is reported as
    // http.port and not just port.
    EXPECT_TRUE(decodeFailure<MCPSettings>(with(mcp, "http", QJsonObject{{"host", "h"}, {"port", "80"}}))
                    .contains("http.port"));
}

TEST(ProjectAccessSelection, ChooseAndPayload) {
    const QList<Project> offered = {decodeJson<Project>(with(test::projectJson(), "id", "p3")),
                                    decodeJson<Project>(with(test::projectJson(), "id", "p1")),
                                    decodeJson<Project>(with(test::projectJson(), "id", "p2"))};
    const QSet<QString> all = {"p1", "p2", "p3"};

    // Starts in All mode with no ids, so the ids expected after the next call can only come from
    // the offered projects.
    ProjectAccessSelection selection{ProjectAccessMode::All, {}};
    selection.choose(ProjectAccessMode::Selected, offered);
    EXPECT_EQ(selection.projectIDs, all);

    selection.projectIDs = {"p2"};
    selection.choose(ProjectAccessMode::Selected, offered); // same mode keeps the choice
    EXPECT_EQ(selection.projectIDs, QSet<QString>{"p2"});
    // Switching to All leaves the earlier ids in place but the payload omits them, so stale ids
    // are not sent.
    selection.choose(ProjectAccessMode::All, offered);
    EXPECT_EQ(selection.projectIDs, QSet<QString>{"p2"});
    EXPECT_EQ(selection.payload(), (QJsonObject{{"mode", "all"}}));
    selection.choose(ProjectAccessMode::All, offered);
    EXPECT_EQ(selection.projectIDs, QSet<QString>{"p2"});
    selection.choose(ProjectAccessMode::Selected, offered); // back to selected selects every offered project
    EXPECT_EQ(selection.projectIDs, all);

    // A QSet has no fixed iteration order, so the payload must sort the ids to be predictable. The
    // order is by character, not by number or alphabet: "10" precedes "9" because '1' is below
    // '9', and "C" precedes "a" because capitals come before small letters.
    selection.projectIDs = {"b", "C", "a", "10", "9"};
    EXPECT_EQ(selection.payload(),
              (QJsonObject{{"mode", "selected"}, {"projectIds", QJsonArray{"10", "9", "C", "a", "b"}}}));
    // With nothing selected the payload still carries an empty projectIds array, which keeps "no
    // projects" distinct from "all".
    selection.projectIDs.clear();
    EXPECT_EQ(selection.payload(), (QJsonObject{{"mode", "selected"}, {"projectIds", QJsonArray{}}}));
}

TEST(WorkRecords, Decoding) {
    // A null queue gives an empty optional, while an empty array, tested further down, gives a
    // list that is present with no items. Callers can tell the two apart.
    const WorkSnapshot work = decodeJson<WorkSnapshot>(with(test::workJson(), "queued", QJsonValue::Null));
    EXPECT_FALSE(work.queued);
    EXPECT_FALSE(work.summary);
    const WorkSnapshot queued =
        decodeJson<WorkSnapshot>(with(test::workJson(), "queued", QJsonArray{test::queuedJson()}));
    // These are ASSERT checks because the following lines dereference the optional and read its
    // first item, so the test must stop here if either is missing.
    ASSERT_TRUE(queued.queued);
    ASSERT_EQ(queued.queued->size(), 1);
    EXPECT_EQ(queued.queued->at(0).conversationId, "conversationId-value");
    EXPECT_TRUE(decodeJson<WorkSnapshot>(with(test::workJson(), "queued", QJsonArray{})).queued->isEmpty());
    EXPECT_TRUE(decodeFailure<WorkSnapshot>(without(test::workJson(), "groups")).contains("groups"));
    // The first item is complete and the second lacks one member, so the path must carry the
    // zero-based index of the faulty one, for example queued[1].memberId.
    for (const char *key : {"memberId", "createdAt", "detail"}) {
        const QString failure = decodeFailure<WorkSnapshot>(with(
            test::workJson(), "queued", QJsonArray{test::queuedJson(), without(test::queuedJson(), key)}));
        EXPECT_TRUE(failure.contains(QStringLiteral("queued[1].%1").arg(key))) << failure.toStdString();
    }

    const TaskHistoryPage page = decodeJson<TaskHistoryPage>(QJsonObject{{"events", QJsonArray{}}});
    EXPECT_TRUE(page.events.isEmpty());
    EXPECT_FALSE(page.nextBeforeId);
    EXPECT_EQ(decodeJson<TaskHistoryPage>(
                  QJsonObject{{"events", QJsonArray{test::activityJson(9)}}, {"nextBeforeId", 9}})
                  .nextBeforeId,
              9);
    EXPECT_FALSE(decodeFailure<Activity>(with(test::activityJson(), "id", "12")).isEmpty());

    const WorkSummaryReply reply = decodeJson<WorkSummaryReply>(
        QJsonObject{{"work", test::workJson()}, {"velocity", test::velocityJson()}});
    EXPECT_EQ(reply.velocity.projects.size(), 1);
    // The fixture's baseline day has 1 completion and today has 2, so getting 1 shows that the
    // baseline was read and not today.
    EXPECT_EQ(reply.velocity.workspace.baseline.at(0).completed, 1);
    EXPECT_FALSE(reply.velocity.workspace.historyStartedOn);
    EXPECT_TRUE(
        decodeFailure<WorkSummaryReply>(QJsonObject{{"work", test::workJson()}}).contains("velocity"));
    // The member to drop sits two levels down and without() works on one level, so the whole
    // workspace object is replaced. The expected message spells out the full path from the reply.
    QJsonObject velocity = test::velocityJson();
    velocity.insert("workspace", without(test::velocitySummaryJson("w"), "undatedCompletions"));
    EXPECT_TRUE(
        decodeFailure<WorkSummaryReply>(QJsonObject{{"work", test::workJson()}, {"velocity", velocity}})
            .contains("velocity.workspace.undatedCompletions"));
}

} // namespace
} // namespace kelm
