// The worktree storage records and the rules derived from them: strict decoding, the grace period, the
// window's row filter and the clean summary, and the two workspace replies.
#include "storage_json.h"

#include "model/team_workspace_records.h"
#include "model/worktree_storage.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace kelm {
namespace {

using namespace kelm::test;

// Gives the error as "path: reason", or an empty string when decoding succeeds, so a record that
// is accepted by mistake fails the comparison with the expected text. Only DecodeError is caught;
// another exception reaches GoogleTest and fails the test.
template <class T> QString decodeError(const QJsonObject &object) {
    try {
        decodeRecord<T>(storageBytes(object));
    } catch (const DecodeError &error) {
        return error.path() + ": " + error.reason();
    }
    return {};
}

TEST(StorageRecords, OptionalFieldsStayAbsentAndAMissingRequiredOneFailsTheList) {
    QJsonObject bare = storedWorktreeJson("c1");
    // projectId is the only optional member the sample record has; the other three checked below
    // are absent from it already.
    bare.remove("projectId");
    const WorktreeStorageSnapshot snapshot = decodeRecord<WorktreeStorageSnapshot>(
        storageBytes(storageListJson({bare, storedWorktreeJson("c2")})));
    ASSERT_EQ(snapshot.worktrees.size(), 2);
    const StoredWorktree &first = snapshot.worktrees.first();
    EXPECT_FALSE(first.projectId);
    EXPECT_FALSE(first.checkoutBytes);
    EXPECT_FALSE(first.ignoredFiles);
    EXPECT_FALSE(first.excluded);
    // An absent project and an id that is not in the list give the same text, so a worktree whose
    // project is gone still has a name to show.
    EXPECT_EQ(snapshot.projectName(first.projectId), "No project");
    EXPECT_EQ(snapshot.projectName(QString("p2")), "App");
    EXPECT_EQ(snapshot.projectName(QString("gone")), "No project");

    QJsonObject noRecovery = storedWorktreeJson("c2");
    noRecovery.remove("recoveryBytes");
    // The index in the path counts from 0, so the second worktree is worktrees[1]. The first one
    // being complete does not save the list.
    EXPECT_EQ(decodeError<WorktreeStorageSnapshot>(storageListJson({storedWorktreeJson("c1"), noRecovery})),
              "worktrees[1].recoveryBytes: required value is missing");
    QJsonObject policy = storagePolicyJson();
    // Projects are keyed by id, so the key p1 becomes part of the error path where a list would
    // have an index.
    policy.insert("projects", QJsonObject{{"p1", QJsonObject{{"mode", "off"}}}});
    EXPECT_EQ(decodeError<WorktreeStorageSnapshot>(storageListJson({}, policy)),
              "policy.projects.p1.days: required value is missing");
}

TEST(StorageRecords, EqualFileListsAreSharedAndEveryListIsStillDecodedStrictly) {
    const QJsonArray env{".env", "node_modules/"};
    const auto row = [](const QString &id, const QJsonValue &ignored, const QJsonValue &excluded) {
        return withField(withField(storedWorktreeJson(id), "ignoredFiles", ignored), "excluded", excluded);
    };
    // The rows cover each way a list can relate to earlier ones: equal to the one before, a
    // shorter beginning of it, the same first name with another second, empty, and null.
    const WorktreeStorageSnapshot snapshot =
        decodeRecord<WorktreeStorageSnapshot>(storageBytes(storageListJson(
            {row("c1", env, env), row("c2", env, QJsonArray{".env"}),
             row("c3", QJsonArray{".env", "dist/"}, env), row("c4", QJsonArray{}, QJsonValue::Null)})));
    const QList<StoredWorktree> &rows = snapshot.worktrees;
    ASSERT_EQ(rows.size(), 4);
    // Covers the first three rows only. The fourth has an empty list and a null one, which need
    // separate checks below.
    const QList<QString> expected[][2] = {{{".env", "node_modules/"}, {".env", "node_modules/"}},
                                          {{".env", "node_modules/"}, {".env"}},
                                          {{".env", "dist/"}, {".env", "node_modules/"}}};
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_EQ(rows.at(i).ignoredFiles, expected[i][0]) << i;
        EXPECT_EQ(rows.at(i).excluded, expected[i][1]) << i;
    }
    // Equal addresses mean both rows use one block of strings. constData() does not detach, so
    // looking does not itself make a copy.
    EXPECT_EQ(rows.at(1).ignoredFiles->constData(), rows.at(0).ignoredFiles->constData())
        << "shared, not copied";
    // An empty array is present with no names, while null counts as absent; the two must not be
    // merged.
    EXPECT_EQ(rows.at(3).ignoredFiles, QList<QString>());
    EXPECT_FALSE(rows.at(3).excluded);

    // A list that begins like one before it is still read element by element.
    struct Case {
        // The value goes into the second row, after a first row holding .env and node_modules/.
        // One case departs at the second element, one matches both and then has a third, and one
        // is no array at all. The error has to name the exact element, so a match at the start
        // cannot stand in for reading the rest.
        QJsonValue excluded;
        const char *error;
    } cases[] = {
        {QJsonArray{".env", 7}, "worktrees[1].excluded[1]: expected a string, found a number"},
        {QJsonArray{".env", "node_modules/", QJsonValue::Null},
         "worktrees[1].excluded[2]: expected a string, found null"},
        {".env", "worktrees[1].excluded: expected an array, found a string"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(decodeError<WorktreeStorageSnapshot>(
                      storageListJson({row("c1", env, env), row("c2", env, c.excluded)})),
                  c.error);
    }
}

// A worktree's members in the order given, as the core writes them (a QJsonObject would sort them).
QByteArray listInOrder(const QList<std::pair<QString, QJsonValue>> &members) {
    // The object is written by hand, which also allows a key to appear twice. Keys are not
    // escaped, so they have to be plain names.
    QByteArray worktree = "{";
    for (const auto &[key, value] : members) {
        // A QJsonDocument holds an array or an object, not a lone value. The value is therefore
        // wrapped in an array and the brackets are cut off again: 1200 is written as [1200] and
        // becomes 1200.
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        worktree +=
            (worktree.size() > 1 ? ",\"" : "\"") + key.toUtf8() + "\":" + wrapped.mid(1, wrapped.size() - 2);
    }
    worktree += "}";
    // Puts the worktree into an otherwise ordinary reply by replacing the empty array. This works
    // because the text is compact and has no space after the colon.
    return storageBytes(storageListJson({})).replace("\"worktrees\":[]", "\"worktrees\":[" + worktree + "]");
}

// The same members through a QJsonObject, which orders them by key. A repeated key would be
// overwritten here, so this form cannot express the repeated case.
QByteArray listSorted(const QList<std::pair<QString, QJsonValue>> &members) {
    QJsonObject worktree;
    for (const auto &[key, value] : members)
        worktree.insert(key, value);
    return storageBytes(storageListJson({worktree}));
}

// Joins the worktree's fields into one line, so two decodings are compared with a single check and
// a difference can be read from the output. A failure gives its path and reason in place of the
// fields, which lets errors be compared the same way.
QString describe(const QByteArray &reply) {
    try {
        const StoredWorktree w = decodeRecord<WorktreeStorageSnapshot>(reply).worktrees.value(0);
        // An absent list is written as a dash and an empty one as nothing, so the two stay
        // distinct.
        const auto texts = [](const std::optional<QList<QString>> &list) {
            return list ? QStringList(*list).join(",") : QString("-");
        };
        return QStringList{w.id,
                           w.memberId,
                           w.memberName,
                           w.title,
                           w.path,
                           w.lastUsedAt,
                           w.detail,
                           w.state,
                           w.projectId.value_or("-"),
                           QString::number(w.kept),
                           QString::number(w.removed),
                           QString::number(w.restorable),
                           QString::number(w.canClean),
                           QString::number(w.busy),
                           w.checkoutBytes ? QString::number(*w.checkoutBytes) : "-",
                           QString::number(w.recoveryBytes),
                           texts(w.ignoredFiles),
                           texts(w.excluded)}
            .join("|");
    } catch (const DecodeError &error) {
        return error.path() + ": " + error.reason();
    }
}

TEST(StorageRecords, AWorktreeReadsTheSameWhateverTheOrderOfItsMembers) {
    using Members = QList<std::pair<QString, QJsonValue>>;
    // The order matters to the code below: the fourteen required members come first and the four
    // optional ones last, and title and path stand at positions 3 and 4.
    const Members core{{"id", "c1"},
                       {"memberId", "m1"},
                       {"memberName", "Ada"},
                       {"title", "Chat"},
                       {"path", "/w/c1"},
                       {"lastUsedAt", "2026-01-01T00:00:00Z"},
                       {"detail", ""},
                       {"state", "ready"},
                       {"kept", false},
                       {"removed", false},
                       {"restorable", false},
                       {"canClean", true},
                       {"busy", false},
                       {"recoveryBytes", 0},
                       {"projectId", "p1"},
                       {"checkoutBytes", 1200},
                       {"ignoredFiles", QJsonArray{".env"}},
                       {"excluded", QJsonArray{".env"}}};
    // Changes the value in place, so the member keeps its position and only the value differs from
    // the usual record.
    const auto with = [&](const QString &key, const QJsonValue &value) {
        Members members = core;
        for (auto &[name, old] : members) {
            if (name == key)
                old = value;
        }
        return members;
    };
    const auto without = [&](const QString &key) {
        Members members = core;
        members.removeIf([&](const auto &member) { return member.first == key; });
        return members;
    };
    Members optionalsAbsent = core;
    // Keeps the first fourteen members, cutting off projectId, checkoutBytes, ignoredFiles and
    // excluded.
    optionalsAbsent.resize(14);
    Members reordered = core;
    std::swap(reordered[3], reordered[4]);
    Members unknown = core;
    // Goes between path and lastUsedAt, so the members after it have to be read correctly even
    // though each is one place later than usual.
    unknown.insert(5, {"branch", "kelm/c1"});
    Members repeated = core;
    // The second title directly follows the first. It is checked on its own after the loop,
    // because the sorted form cannot hold both.
    repeated.insert(4, {"title", "Other"});
    struct Case {
        const char *name;
        Members members;
        const char *error; // null when it decodes
    } cases[] = {
        {"as the core writes it", core, nullptr},
        {"optional members absent", optionalsAbsent, nullptr},
        {"optional members null", with("checkoutBytes", QJsonValue::Null), nullptr},
        {"two members swapped", reordered, nullptr},
        {"an unknown member", unknown, nullptr},
        {"a wrong type", with("title", 5), "worktrees[0].title: expected a string, found a number"},
        {"a required member missing", without("recoveryBytes"),
         "worktrees[0].recoveryBytes: required value is missing"},
        {"a required member null", with("kept", QJsonValue::Null),
         "worktrees[0].kept: required value is null"},
        {"an optional member of a wrong type", with("projectId", 3),
         "worktrees[0].projectId: expected a string, found a number"},
        {"a bad file name", with("excluded", QJsonArray{".env", 1}),
         "worktrees[0].excluded[1]: expected a string, found a number"},
        {"a fraction for a byte count", with("checkoutBytes", 1.5),
         "worktrees[0].checkoutBytes: expected an integer, found 1.5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString inOrder = describe(listInOrder(c.members));
        // Both orders have to agree for the failing cases too, so the error's path and wording may
        // not depend on where the member stood.
        EXPECT_EQ(inOrder, describe(listSorted(c.members)));
        if (c.error)
            EXPECT_EQ(inOrder, c.error);
        else
            EXPECT_TRUE(inOrder.startsWith("c1|m1|Ada|")) << inOrder.toStdString();
    }
    // A repeated member: the first one counts, as when it is read by name.
    EXPECT_EQ(describe(listInOrder(repeated)).section('|', 3, 3), "Chat");
}

TEST(StorageRecords, GraceEndsDaysAfterCleanupWasSwitchedOn) {
    // Days are added to the moment of switching on: 1 March 09:30 plus 5 days ends on 6 March
    // 09:30. An offset is honoured, so 10:30+01:00 is 09:30 UTC before the day is added. Clean-up
    // switched off, an empty time and an unreadable one have no end.
    struct Case {
        bool enabled;
        QString enabledAt;
        qint64 days;
        std::optional<QString> ends;
    } cases[] = {
        {true, "2026-03-01T09:30:00Z", 5, "2026-03-06T09:30:00.000Z"},
        {true, "2026-03-01T09:30:00.500Z", 5, "2026-03-06T09:30:00.500Z"},
        {true, "2026-03-01T10:30:00+01:00", 1, "2026-03-02T09:30:00.000Z"},
        {false, "2026-03-01T09:30:00Z", 5, std::nullopt},
        {true, "", 5, std::nullopt},
        {true, "1 March", 5, std::nullopt},
    };
    for (const Case &c : cases) {
        WorktreeStoragePolicy policy;
        policy.enabled = c.enabled;
        policy.enabledAt = c.enabledAt;
        policy.days = c.days;
        const std::optional<QDateTime> ends = policy.graceEndsAt();
        // Has to be an assertion that stops the test, because the comparison below reads c.ends
        // and needs it to hold a value whenever ends does.
        ASSERT_EQ(ends.has_value(), c.ends.has_value()) << c.enabledAt.toStdString();
        if (ends) {
            // This format always writes milliseconds, which is why whole seconds are expected with
            // .000.
            EXPECT_EQ(ends->toUTC().toString(Qt::ISODateWithMs), *c.ends) << c.enabledAt.toStdString();
        }
    }
}

TEST(StorageRecords, RowFilterFollowsProjectInactivityAndFreedSpace) {
    const QDateTime now = QDateTime::fromString("2026-03-10T12:00:00Z", Qt::ISODate);
    // Turns an age in seconds into the text form the records carry, so each case states an age and
    // not a date.
    const auto ago = [&](qint64 seconds) { return now.addSecs(-seconds).toString(Qt::ISODate); };
    // Only the members that the filter cases vary are set; the rest keep their defaults.
    const auto worktree = [](const QString &lastUsed, bool removed = false,
                             std::optional<QString> project = QString("p1")) {
        StoredWorktree w;
        w.lastUsedAt = lastUsed;
        w.removed = removed;
        w.projectId = project;
        return w;
    };
    // The filter values are the project, whether inactivity counts, whether freed rows are shown,
    // and the day count. Five days is 432,000 seconds: that exact age is listed, an hour less is
    // not. A time that cannot be read counts as inactive. A freed row is hidden unless asked for,
    // and is then listed even at an age of one minute.
    struct Case {
        const char *name;
        StoredWorktree worktree;
        WorktreeStorageFilter filter;
        bool listed;
    } cases[] = {
        {"exactly five days", worktree(ago(5 * 86'400)), {"all", true, false, 5}, true},
        {"four days 23 hours", worktree(ago(5 * 86'400 - 3'600)), {"all", true, false, 5}, false},
        {"unreadable time", worktree("yesterday"), {"all", true, false, 5}, true},
        {"inactivity off", worktree(ago(60)), {"all", false, false, 5}, true},
        {"edited day count", worktree(ago(2 * 86'400)), {"all", true, false, 2}, true},
        {"freed, hidden", worktree(ago(60), true), {"all", false, false, 5}, false},
        {"freed, shown whatever its age", worktree(ago(60), true), {"all", true, true, 5}, true},
        {"other project", worktree(ago(9 * 86'400)), {"p2", true, false, 5}, false},
        {"no project under a project",
         worktree(ago(9 * 86'400), false, std::nullopt),
         {"p1", true, false, 5},
         false},
        {"no project under all",
         worktree(ago(9 * 86'400), false, std::nullopt),
         {"all", true, false, 5},
         true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(worktreeListed(c.worktree, c.filter, now), c.listed) << c.name;
}

TEST(StorageRecords, CleanSummaryCountsCleanedResultsAndTheirBytes) {
    // The kept number is not counted from the results but is what remains of the 4 requested after
    // 3 cleaned. The two numeric sizes add up to 1,200,000,000 bytes, shown as 1.2 GB. A size that
    // is not a number adds nothing, though its worktree still counts as cleaned.
    const QList<QJsonObject> results{QJsonObject{{"status", "cleaned"}, {"freedBytes", 1'000'000'000}},
                                     QJsonObject{{"status", "cleaned"}, {"freedBytes", 200'000'000}},
                                     QJsonObject{{"status", "kept"}, {"freedBytes", 5}},
                                     QJsonObject{{"status", "cleaned"}, {"freedBytes", "lots"}}};
    EXPECT_EQ(storageCleanSummary(results, 4),
              QString::fromUtf8("3 cleaned · 1 kept · approximately 1.2 GB freed"));
    // With no results at all, both requested worktrees are reported as kept.
    EXPECT_EQ(storageCleanSummary({}, 2),
              QString::fromUtf8("0 cleaned · 2 kept · approximately ") + formattedBytes(0) + " freed");
}

TEST(StorageRecords, ByteCountsUseDecimalUnitsWithoutEmptyTenths) {
    // Units step by 1,000, so 999 stays in bytes and 500,000 is 500 kB. One decimal is shown only
    // when it is not zero: 1 GB, but 1.2 GB for 1,234,567,890.
    const std::pair<qint64, const char *> cases[] = {{0, "0 bytes"},
                                                     {999, "999 bytes"},
                                                     {500'000, "500 kB"},
                                                     {1'000'000'000, "1 GB"},
                                                     {1'234'567'890, "1.2 GB"}};
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(formattedBytes(bytes).toStdString(), text);
}

TEST(StorageRecords, ConfigureSendsEveryExceptionInheritIncluded) {
    WorktreeStoragePolicy policy;
    policy.revision = 4;
    policy.enabled = true;
    policy.days = 9;
    // An inherit entry is sent with its day count, although it changes nothing now, and so is an
    // entry under an id like "gone". Nothing is filtered out on the way to the core.
    policy.projects.insert("p1", {"inherit", 5});
    policy.projects.insert("gone", {"custom", 30});
    EXPECT_EQ(
        policy.configureParams(),
        (QJsonObject{{"expectedRevision", 4},
                     {"enabled", true},
                     {"days", 9},
                     {"projects", QJsonObject{{"p1", QJsonObject{{"mode", "inherit"}, {"days", 5}}},
                                              {"gone", QJsonObject{{"mode", "custom"}, {"days", 30}}}}}}));
}

TEST(StorageRecords, WorkspaceRepliesDecodeStrictly) {
    // branch and canMarkRemoved are left out on purpose: the first has to decode as absent and the
    // second as false.
    const QJsonObject details{{"path", "/w"},         {"sourcePath", "/src"}, {"removed", false},
                              {"sizeComplete", true}, {"removable", true},    {"tracked", 3},
                              {"untracked", 1},       {"ignored", 2},         {"blockers", QJsonArray{}}};
    const TeamWorkspaceDetails decoded = decodeRecord<TeamWorkspaceDetails>(storageBytes(details));
    EXPECT_FALSE(decoded.canMarkRemoved);
    EXPECT_FALSE(decoded.branch);
    EXPECT_EQ(decoded.ignored, 2);
    QJsonObject noBlockers = details;
    // An empty blockers list is accepted, a missing one is not, so "nothing blocks" has to be said
    // outright.
    noBlockers.remove("blockers");
    EXPECT_EQ(decodeError<TeamWorkspaceDetails>(noBlockers), "blockers: required value is missing");

    EXPECT_EQ(decodeError<GitSetupState>({{"status", "ready"}, {"detail", "Ready."}}),
              "path: required value is missing");
    // Only the first six characters are compared. They show that the error names path, and leave
    // the wording of the reason open.
    EXPECT_EQ(decodeError<GitSetupState>({{"status", "ready"}, {"path", 1}, {"detail", ""}}).left(6),
              "path: ");
    // The id joins member and conversation with a colon, so equal conversation ids under different
    // members stay apart.
    EXPECT_EQ((TeamWorkspaceTarget{"m1", "c1"}).id(), "m1:c1");
}

} // namespace
} // namespace kelm
