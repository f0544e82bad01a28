// Knowledge records: decoding, drafts, access sections and the grouped document list.
#include "knowledge/knowledge_document_list.h"
#include "knowledge/views/knowledge_library_view.h"
#include "model/knowledge_records.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

namespace kelm {
namespace {

// Checks the knowledge records without a transport: JSON decoding, the parameters a draft sends,
// and the grouping of members, documents and spaces under headings. Small builders make records
// with just the fields a case needs. The grouping tests flatten the result to a list of strings,
// so one comparison covers both the grouping and the order. The document list is also tested as a
// Qt item model, where an appended page has to arrive as row inserts.
KnowledgeMember member(const QString &id, const QString &name,
                       std::optional<QString> projectId = std::nullopt,
                       const QString &role = QStringLiteral("project_member")) {
    return KnowledgeMember{id, name, role, std::nullopt, std::move(projectId)};
}

Project project(const QString &id, const QString &name, std::optional<QString> groupId = std::nullopt) {
    Project out;
    out.id = id;
    out.name = name;
    out.groupId = std::move(groupId);
    return out;
}

// Without a title the id stands in for it. The body is left unset, which the draft test relies on.
KnowledgeDocument document(const QString &id, const QString &folder, const QString &title = QString()) {
    KnowledgeDocument out;
    out.id = id;
    out.spaceId = QStringLiteral("s");
    out.title = title.isEmpty() ? id : title;
    out.folder = folder;
    out.revision = 1;
    return out;
}

QStringList ids(const QList<KnowledgeMember> &members) {
    QStringList out;
    for (const KnowledgeMember &m : members)
        out.append(m.id);
    return out;
}

// Missing optional fields decode to no value, while a missing revision is an error. The second
// document of the page lacks it, so the error's path has index 1.
TEST(KnowledgeRecords, DecodesOptionalFieldsAndNamesTheBadPath) {
    const auto space = decodeRecord<KnowledgeSpace>(
        QByteArray(R"({"id":"s","scope":"organization","name":"Org","revision":2,"grants":[]})"));
    EXPECT_FALSE(space.membershipVersion);
    EXPECT_FALSE(space.memberId);
    const auto doc = decodeRecord<KnowledgeDocument>(QByteArray(
        R"({"id":"d","spaceId":"s","title":"T","folder":"","sourceUrl":"","createdAt":"a","updatedAt":"b","updatedBy":"You","revision":3})"));
    EXPECT_FALSE(doc.body);
    EXPECT_FALSE(doc.trashed());
    try {
        decodeRecord<KnowledgePage>(QByteArray(
            R"({"documents":[{"id":"d","spaceId":"s","title":"T","folder":"","sourceUrl":"","createdAt":"a","updatedAt":"b","updatedBy":"You","revision":1},)"
            R"({"id":"e","spaceId":"s","title":"T","folder":"","sourceUrl":"","createdAt":"a","updatedAt":"b","updatedBy":"You"}]})"));
        // Reached only if decoding did not throw; without it the test would pass when no error was
        // raised.
        FAIL() << "a document without a revision decoded";
    } catch (const DecodeError &error) {
        EXPECT_EQ(error.path(), QStringLiteral("documents[1].revision"));
    }
}

// The id and expected revision are sent as a pair or not at all. With id "d" and no revision, or
// revision 3 and no id, the parameters hold neither key.
TEST(KnowledgeRecords, DraftParamsCarryTheDocumentOnlyWhenIdAndRevisionAreBothKnown) {
    KnowledgeDocument source = document(QStringLiteral("d"), QStringLiteral("F"));
    source.revision = 7;
    const KnowledgeDraft a = KnowledgeDraft::editing(source);
    const KnowledgeDraft b = KnowledgeDraft::editing(source);
    // Two drafts of one document are told apart by their own ids but share the documentID they
    // would save to.
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.documentID, b.documentID);
    EXPECT_EQ(a.params().value("body").toString(), QString()) << "an absent body is edited as empty";
    // toString also gives an empty string for a missing key, so this check is what proves that the
    // body is sent as a string.
    EXPECT_TRUE(a.params().value("body").isString());
    EXPECT_EQ(a.params().value("expectedRevision").toInteger(), 7);
    struct Case {
        std::optional<QString> id;
        std::optional<qint64> revision;
        bool sendsDocument;
    } cases[] = {
        {QStringLiteral("d"), 3, true}, {QStringLiteral("d"), std::nullopt, false}, {std::nullopt, 3, false}};
    for (const Case &c : cases) {
        KnowledgeDraft draft = KnowledgeDraft::newDocument(QStringLiteral("s"), QStringLiteral(" T "));
        draft.documentID = c.id;
        draft.expectedRevision = c.revision;
        const QJsonObject params = draft.params();
        EXPECT_EQ(params.contains("id"), c.sendsDocument);
        EXPECT_EQ(params.contains("expectedRevision"), c.sendsDocument);
        EXPECT_EQ(params.value("title").toString(), QStringLiteral(" T ")) << "nothing is trimmed";
    }
}

// Names sort without regard to case and with digits read as numbers, so "Notes 2" precedes "Notes
// 10". The role puts "Zulu Chief" ahead of names that sort before it. The input has "b2" before
// "a1", so their order in the result comes from the ids and not from the input.
TEST(KnowledgeRecords, AccessSectionsOrderMembersAsAFileBrowserDoes) {
    const QList<KnowledgeMember> members{
        member("z", "Zed"),        member("cos", "Zulu Chief", std::nullopt, "chief_of_staff"),
        member("n10", "Notes 10"), member("n2", "Notes 2"),
        member("b2", "alpha"),     member("a1", "alpha"),
        member("cap", "Alpha"),
    };
    const auto sections = KnowledgeAccessSection::make(members, {}, {});
    ASSERT_EQ(sections.size(), 1);
    EXPECT_EQ(sections[0].title, QStringLiteral("Organization"));
    // The Chief of Staff first; case only breaks ties, so both "alpha" come together; equal names by id.
    EXPECT_EQ(ids(sections[0].members), QStringList({"cos", "a1", "b2", "cap", "n2", "n10", "z"}));
}

// Sections follow the order of the projects, and one without members, such as "Empty", gets none.
// Once a group exists, its projects come first with the group's name in front, and "Beta" moves
// behind them as ungrouped. A member whose project isn't listed goes to "Other projects", at the
// end.
TEST(KnowledgeRecords, AccessSectionsFollowProjectBuckets) {
    const QList<KnowledgeMember> members{member("m1", "One", "p1"), member("m2", "Two", "p2"),
                                         member("m3", "Three", "gone"), member("m4", "Four", "p3")};
    const QList<Project> projects{project("p1", "Alpha", "g"), project("p2", "Beta"),
                                  project("p3", "Gamma", "g"), project("p4", "Empty", "g")};
    ProjectGroup group;
    group.id = "g";
    group.name = "Group";
    struct Case {
        QList<ProjectGroup> groups;
        QStringList titles;
    } cases[] = {
        {{}, {"Alpha", "Beta", "Gamma", "Other projects"}},
        {{group}, {"Group / Alpha", "Group / Gamma", "Ungrouped / Beta", "Other projects"}},
    };
    for (const Case &c : cases) {
        QStringList titles;
        for (const KnowledgeAccessSection &section :
             KnowledgeAccessSection::make(members, projects, c.groups))
            titles.append(section.title);
        EXPECT_EQ(titles, c.titles);
    }
    EXPECT_TRUE(KnowledgeAccessSection::make({}, projects, {}).isEmpty());
    // With no projects given, all four members point at unknown ones, so they share the single
    // section "other" and no Organization section appears.
    const auto orphans = KnowledgeAccessSection::make(members, {}, {});
    ASSERT_EQ(orphans.size(), 1);
    EXPECT_EQ(orphans[0].id, QStringLiteral("other"));
    EXPECT_EQ(orphans[0].members.size(), 4);
}

// Folders are compared by character code, so "Zeta" comes before "alpha", unlike member names. The
// empty folder sorts first and is titled "Documents". Within a folder, documents keep their input
// order.
TEST(KnowledgeRecords, DocumentListGroupsFoldersInPlainOrder) {
    const QList<KnowledgeDocument> documents{document("1", "alpha"), document("2", "Zeta"), document("3", ""),
                                             document("4", "alpha"), document("5", "Zeta")};
    QStringList shown;
    // A row's document is an index into the list passed in, and it is read only for rows that are
    // not headers.
    for (const KnowledgeListRow &row : knowledgeListRows(documents))
        shown.append(row.header ? QStringLiteral("[") + knowledgeFolderTitle(row.folder) + "]"
                                : documents[row.document].id);
    EXPECT_EQ(shown, QStringList({"[Documents]", "3", "[Zeta]", "2", "5", "[alpha]", "1", "4"}));
}

// When the new list begins with the documents already shown, rows are inserted around them and no
// reset is sent, since a reset would make an attached view drop its selection and scroll position.
TEST(KnowledgeRecords, DocumentListInsertsAnAppendedPageInPlace) {
    KnowledgeDocumentList list(nullptr);
    // The tester watches the model's signals and aborts the run if the inserts break the item
    // model contract, for example by announcing the wrong row range.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QList<KnowledgeDocument> documents{document("1", "b"), document("2", "d")};
    list.setDocuments(documents);
    int resets = 0;
    int inserts = 0;
    // Connected after the first load, so a reset from that load isn't counted.
    QObject::connect(&list, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&list, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    documents += QList<KnowledgeDocument>{document("3", "a"), document("4", "b"), document("5", "c"),
                                          document("6", "e")};
    list.setDocuments(documents);
    EXPECT_EQ(resets, 0);
    EXPECT_GT(inserts, 0);
    // Six documents plus a header for each of the five folders "a" to "e". "b" and "d" keep their
    // headers, and document 4 goes in below document 1.
    ASSERT_EQ(list.rowCount(), 11);
    QStringList shown;
    for (int row = 0; row < list.rowCount(); ++row)
        shown.append(list.index(row).data(KnowledgeDocumentList::HeaderRole).toBool()
                         ? QStringLiteral("[") + list.index(row).data().toString() + "]"
                         : list.index(row).data(KnowledgeDocumentList::DocumentIdRole).toString());
    EXPECT_EQ(shown, QStringList({"[a]", "3", "[b]", "1", "4", "[c]", "5", "[d]", "2", "[e]", "6"}));
    // A list that does not extend the shown one starts over.
    list.setDocuments({document("9", "z")});
    // The new list doesn't start with document 1, so the model resets once and holds one header
    // and one document.
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(list.rowCount(), 2);
}

// The picker opens with a prompt row, then the organization's space. Under each project its own
// space comes before its members' spaces, which sort by number, so "Notes 2" precedes "Notes 10".
// A member space without a project goes under "Organization members". The space "Lost" names a
// project that isn't listed, so it gets no row.
TEST(KnowledgeRecords, SpacePickerOffersSectionsInOrder) {
    auto space = [](const QString &id, const QString &scope, const QString &name,
                    std::optional<QString> projectId = std::nullopt) {
        KnowledgeSpace out;
        out.id = id;
        out.scope = scope;
        out.name = name;
        out.projectId = std::move(projectId);
        return out;
    };
    const QList<KnowledgeSpace> spaces{
        space("m10", "member", "Notes 10", "p"), space("org", "organization", "Org"),
        space("m2", "member", "Notes 2", "p"),   space("proj", "project", "Zed", "p"),
        space("solo", "member", "Chief"),        space("lost", "project", "Lost", "gone")};
    QStringList shown;
    for (const KnowledgeSpaceChoice &choice : knowledgeSpaceChoices(spaces, {project("p", "Website")}, {}))
        shown.append(choice.section ? QStringLiteral("# ") + choice.title : choice.title);
    EXPECT_EQ(shown, QStringList({"Choose a space", "Org", "# Website", "Zed", "Notes 2", "Notes 10",
                                  "# Organization members", "Chief"}));
}

} // namespace
} // namespace kelm
