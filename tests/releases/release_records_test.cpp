/*
 * Checks release records and their catalog as plain values, with no window and no core running.
 * Most inputs are JSON from the fixture's helpers put through the real decoder, so a change to the
 * decoding rules shows up across these tests. From there they follow a record's life: strict
 * decoding, new drafts and drafts based on an earlier build, the parameters sent on saving, and
 * searching and grouping a list. Times are passed in wherever a date is compared, so the results
 * do not depend on the day or the machine's time zone.
 */
#include "release_fixture.h"

#include "model/release_build.h"
#include "model/release_catalog.h"
#include "model/work_search.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace kelm {
namespace {

using namespace test;

// Gives the path of the field that stopped the decoding, or an empty string when the JSON decodes,
// so a case that wrongly succeeds fails its comparison with the expected path.
QString decodeError(const QByteArray &json) {
    try {
        decodeRecord<ReleaseResponse>(json);
    } catch (const DecodeError &error) {
        return error.path();
    }
    return {};
}

TEST(ReleaseRecords, DecodesStrictlyAndKeepsAbsentApartFromEmpty) {
    // E3's "Included" differs from the known word by its capital alone, so three tasks give one
    // included and one planned.
    const QJsonArray tasks{linkJson("E1", "Login", "Features"),
                           linkJson("E2", "Export", "Bugs", "x", "planned"),
                           linkJson("E3", "Odd", "Bugs", "x", "Included")};
    const ReleaseResponse plain = decodeRecord<ReleaseResponse>(listReply({buildJson("A", "1.0", tasks)}));
    ASSERT_EQ(plain.builds.size(), 1);
    const ReleaseBuild &build = plain.builds.first();
    // Neither helper writes these three fields, so they must come out unset rather than false or
    // empty.
    EXPECT_FALSE(plain.trackReleases);
    EXPECT_FALSE(build.pullRequestUrls);
    EXPECT_FALSE(build.baselineBuildId);
    EXPECT_EQ(build.includedTasks().size(), 1);
    EXPECT_EQ(build.plannedTasks().size(), 1) << "an inclusion outside the vocabulary is in neither list";

    const auto one = [](const QJsonObject &build) {
        return decodeRecord<ReleaseResponse>(listReply({build})).builds.first();
    };
    // An empty array is a value and stays set, while null on the next line counts as absent. The
    // same split holds for baselineBuildId below, where "" stays set and null does not.
    EXPECT_EQ(one(with(buildJson("A", "1"), "pullRequestUrls", QJsonArray{})).pullRequestUrls,
              QList<QString>{});
    EXPECT_FALSE(one(with(buildJson("A", "1"), "pullRequestUrls", QJsonValue::Null)).pullRequestUrls);
    EXPECT_FALSE(one(with(buildJson("A", "1"), "baselineBuildId", QJsonValue::Null)).baselineBuildId);
    EXPECT_EQ(one(with(buildJson("A", "1"), "baselineBuildId", "")).baselineBuildId, QString());
    EXPECT_FALSE(
        decodeRecord<ReleaseResponse>(bytes({{"builds", QJsonArray{}}, {"trackReleases", QJsonValue::Null}}))
            .trackReleases);

    // Each path leads to the exact field, with indexes from zero: a summary missing from the first
    // task of the second build is "builds[1].tasks[0].summary". The revision case shows that the
    // string "1" is not taken for a number.
    struct Case {
        QByteArray json;
        const char *path;
    } failures[] = {
        {listReply({without(buildJson("A", "1"), "tasks")}), "builds[0].tasks"},
        {listReply({buildJson("A", "1"), with(buildJson("B", "1"), "tasks",
                                              QJsonArray{without(linkJson("E", "T", "C"), "summary")})}),
         "builds[1].tasks[0].summary"},
        {listReply({with(buildJson("A", "1"), "revision", "1")}), "builds[0].revision"},
        {bytes({{"trackReleases", true}}), "builds"},
    };
    for (const Case &c : failures)
        EXPECT_EQ(decodeError(c.json), QString::fromLatin1(c.path));
}

TEST(ReleaseRecords, DraftsTakeTodayInUtcAndBaselinesCarryIncludedTasks) {
    // 23:30 five hours behind UTC is already the next day in UTC; 00:30 an hour ahead is still the last.
    const QDateTime lateBehind(QDate(2025, 3, 14), QTime(23, 30), QTimeZone(-5 * 3600));
    // 23:30 plus five hours is 04:30 on the 15th.
    EXPECT_EQ(ReleaseBuild::draft("P", lateBehind).date, "2025-03-15");
    const QDateTime earlyAhead(QDate(2025, 3, 15), QTime(0, 30), QTimeZone(3600));
    // 00:30 less one hour is 23:30 on the 14th.
    EXPECT_EQ(ReleaseBuild::draft("P", earlyAhead).date, "2025-03-14");

    const ReleaseBuild first = ReleaseBuild::draft("P", lateBehind);
    ReleaseBuild second = ReleaseBuild::draft("P", lateBehind);
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.id, first.id.toUpper());
    EXPECT_EQ(first.channel, "testing");
    EXPECT_EQ(first.status, "draft");
    EXPECT_EQ(first.revision, 0);
    // With the ids made equal, the whole JSON can be compared. Both drafts were given the same
    // time, so their dates agree as well.
    second.id = first.id;
    EXPECT_EQ(toJson(second), toJson(first)) << "two drafts differ in their id alone";
    // An unset optional field is left out of the record's JSON altogether, not written as null.
    EXPECT_FALSE(toJson(first).contains("pullRequestUrls"));
    EXPECT_FALSE(toJson(first).contains("baselineBuildId"));

    // The fields are filled so that each rule of a baseline draft shows. The channel differs from
    // a new draft's "testing", so keeping it is visible, and the notes, links and build number
    // hold something to clear. Of the four tasks just E1 and E3 are exactly "included", and both
    // are "changed", so "carried" must overwrite that.
    const ReleaseBuild published = decodeBuild(
        with(with(with(buildJson("B", "2.0",
                                 {linkJson("E1", "One", "C"), linkJson("E2", "Two", "C", "s", "planned"),
                                  linkJson("E3", "Three", "C", "s", "included", "changed"),
                                  linkJson("E4", "Four", "C", "s", "Included")}),
                       "channel", "public"),
                  "pullRequestUrls", QJsonArray{"https://x/pull/1"}),
             "internalNotes", "notes"));
    const ReleaseBuild next = published.baselineDraft(lateBehind);
    EXPECT_EQ(next.channel, "public");
    EXPECT_EQ(next.status, "draft");
    EXPECT_EQ(next.version, "2.0");
    EXPECT_EQ(next.title, published.title);
    EXPECT_TRUE(next.buildNumber.isEmpty());
    EXPECT_TRUE(next.internalNotes.isEmpty());
    EXPECT_TRUE(next.artifactUrl.isEmpty());
    EXPECT_FALSE(next.pullRequestUrls);
    EXPECT_EQ(next.baselineBuildId, QString("B"));
    EXPECT_TRUE(toJson(next).contains("baselineBuildId"));
    ASSERT_EQ(next.tasks.size(), 2);
    EXPECT_EQ(next.tasks[0].entryId, "E1");
    EXPECT_EQ(next.tasks[1].entryId, "E3");
    for (const ReleaseTaskLink &task : next.tasks) {
        EXPECT_EQ(task.inclusion, "included");
        EXPECT_EQ(task.changeType, "carried");
    }

    // With no included task the draft starts with an empty list but still names the build it came
    // from.
    const ReleaseBuild allPlanned =
        decodeBuild(buildJson("C", "1", {linkJson("E", "T", "C", "s", "planned")}));
    EXPECT_TRUE(allPlanned.baselineDraft().tasks.isEmpty());
    EXPECT_EQ(allPlanned.baselineDraft().baselineBuildId, QString("C"));
}

TEST(ReleaseRecords, PullRequestLabels) {
    // The short label needs an owner, a repository, "pull" and a number, and ignores what follows,
    // such as "/files". Other addresses fall back to host and path: "pulls" is a different word,
    // and "acme/pull/42" has one part too few. The fallback shows the path decoded, so "a%20b"
    // reads "a b".
    struct Case {
        const char *url;
        const char *label;
    } cases[] = {
        {"https://forge.example/acme/app/pull/42", "PR #42 \u00b7 acme/app"},
        {"https://forge.example/acme/app/pull/42/files", "PR #42 \u00b7 acme/app"},
        {"https://forge.example/acme/app/pulls/42", "forge.example/acme/app/pulls/42"},
        {"https://forge.example/acme/pull/42", "forge.example/acme/pull/42"},
        {"https://gitlab.example/acme/app/-/merge_requests/7", "gitlab.example/acme/app/-/merge_requests/7"},
        {"https://forge.example/a%20b/app/merge/1", "forge.example/a b/app/merge/1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pullRequestLabel(QUrl(QString::fromUtf8(c.url))), QString::fromUtf8(c.label)) << c.url;
    // A file address has no host, so "Pull request" stands in front of the path instead.
    EXPECT_EQ(pullRequestLabel(QUrl("file:///acme/x")), "Pull request/acme/x");
}

TEST(ReleaseRecords, SaveParamsFollowTheEditor) {
    ReleaseBuild build = ReleaseBuild::draft("P");
    build.version = " 1.4.0 ";
    build.tasks = {
        decodeBuild(buildJson("X", "1", {linkJson("E1", "One", "C"), linkJson("E2", "Two", "D")})).tasks};
    // The text is split into lines, each line is trimmed and blank ones are dropped, so this input
    // leaves "A" and "B". The tab and the carriage return go with the trimming.
    const QJsonObject fresh =
        releaseSaveParams(build, build, QStringLiteral("  A  \n\n   \n\tB\r\n"), QString());
    EXPECT_EQ(fresh.value("pullRequestUrls").toArray(), (QJsonArray{"A", "B"}));
    EXPECT_FALSE(fresh.contains("expectedRevision")) << "a new record sends no revision";
    // Unlike the record's own JSON, the save parameters always carry baselineBuildId, as null when
    // there is none.
    EXPECT_TRUE(fresh.value("baselineBuildId").isNull());
    EXPECT_TRUE(fresh.contains("baselineBuildId"));
    EXPECT_EQ(fresh.value("correction").toString(), "");
    EXPECT_EQ(fresh.value("version").toString(), " 1.4.0 ") << "sent as typed";
    // Fixes the number of keys, so a field added to or dropped from the request fails here even if
    // no other check names it.
    EXPECT_EQ(fresh.size(), 16);
    const QJsonArray tasks = fresh.value("tasks").toArray();
    ASSERT_EQ(tasks.size(), 2);
    // Qt returns an object's keys sorted. The link's title and collection name are not sent.
    EXPECT_EQ(tasks[0].toObject().keys(), (QStringList{"changeType", "entryId", "inclusion", "summary"}));
    EXPECT_EQ(tasks[1].toObject().value("entryId").toString(), "E2");

    // Nothing but white space and line breaks, U+2028 among them, gives an empty array, not null.
    EXPECT_EQ(
        releaseSaveParams(build, build, QStringLiteral("  \n \u2028 \r\n\t"), {}).value("pullRequestUrls"),
        QJsonArray{});
    // The two arguments are made to disagree, to show which one each field comes from: the
    // revision 4 is taken from the stored record, while the stored baseline "B0" gives way to the
    // edited record's missing one.
    ReleaseBuild stored = build;
    stored.revision = 4;
    stored.baselineBuildId = QStringLiteral("B0");
    const QJsonObject correction = releaseSaveParams(stored, build, {}, QStringLiteral("Fix"));
    EXPECT_EQ(correction.value("expectedRevision").toInteger(), 4) << "the revision the sheet opened with";
    EXPECT_TRUE(correction.value("baselineBuildId").isNull()) << "the edited record's baseline is sent";
    EXPECT_EQ(correction.value("correction").toString(), "Fix");
    // U+0085, U+2029, form feed and vertical tab each end a line. The no-break space and the
    // ideographic space after "e" are trimmed off.
    EXPECT_EQ(pullRequestLines(QStringLiteral("a\u0085b\u2029c\fd\ve\u00a0\u3000")),
              (QList<QString>{"a", "b", "c", "d", "e"}));
}

TEST(ReleaseCatalog, FiltersByWordsAndCollectionAndGroupsByVersion) {
    // D has "login" in its link alone and "public" as its channel alone, so a search that looked
    // in either would find it wrongly. C has its words in the title, one of them accented, and no
    // tasks.
    const ReleaseCatalog catalog({
        decodeBuild(with(buildJson("A", "2.0", {linkJson("E1", "Fix LOGIN flow", "Features", "Small")}),
                         "internalNotes", "nothing")),
        decodeBuild(buildJson("B", "1.9", {linkJson("E2", "Café menu", "Bugs", "Résumé of the fix")})),
        decodeBuild(with(buildJson("C", "2.0"), "title", "Logïn screen fix")),
        decodeBuild(
            with(with(buildJson("D", "3.0"), "channel", "public"), "artifactUrl", "https://login.example")),
    });
    // The catalog answers with indexes into its own list; they are turned into ids here so that
    // the cases can be read, and their order is compared too.
    const auto ids = [&](const QString &search, const QString &collection = {}) {
        QStringList result;
        for (const qsizetype index : catalog.visible(search, collection))
            result.append(catalog.builds().at(index).id);
        return result;
    };
    // Each word must be found somewhere in the build's searchable text, and a collection narrows
    // the result further: "fix" alone fits A, B and C, but with "Features" just A is left.
    struct Case {
        QString search;
        QString collection;
        QStringList expected;
    } cases[] = {
        {"", "", {"A", "B", "C", "D"}},
        {"fix  login", "", {"A", "C"}}, // double space, any order, any place, accents ignored
        {"FIX\tlogin", "", {"A", "C"}},
        {"cafe resume", "", {"B"}}, // a word in the task title, the other in its summary
        {"public", "", {}},         // the channel is not searched
        {"2025-03-14", "", {}},     // nor the date
        {"example", "", {}},        // nor the links
        {"features", "", {}},       // nor the collections
        {"2.0 (112)", "", {"A", "C"}},
        {"", "Bugs", {"B"}},
        {"", "bugs", {}}, // collections compare exactly
        {"fix", "Features", {"A"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids(c.search, c.collection), c.expected)
            << c.search.toStdString() << "|" << c.collection.toStdString();
    // The names come sorted, not in the order of the builds, where "Features" is first. Builds
    // without tasks add nothing.
    EXPECT_EQ(catalog.collectionChoices(), (QStringList{"Bugs", "Features"}));

    for (const ReleaseBuild &build : catalog.builds())
        EXPECT_EQ(ReleaseCatalog::foldedText(build), foldForSearch(ReleaseCatalog::searchableText(build)))
            << "folding piece by piece folds the whole text";

    // Groups follow the first appearance of each version and are not sorted by number, hence 2.0,
    // 1.9, 3.0. C, at index 2, joins the group that A opened, although B lies between them.
    const QList<ReleaseVersionGroup> groups = catalog.grouped(catalog.visible({}, {}));
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].version, "2.0");
    EXPECT_EQ(groups[0].builds, (QList<qsizetype>{0, 2}));
    EXPECT_EQ(groups[1].version, "1.9");
    EXPECT_EQ(groups[2].version, "3.0");
}

} // namespace
} // namespace kelm
