// The knowledge model over a transport that answers out of order.
#include "knowledge/knowledge_model.h"
#include "knowledge_fake_fixture.h"
#include "platform/defaults.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTemporaryDir>

namespace kelm {
namespace {

using namespace test;

// Drives a KnowledgeModel over a fake transport that holds each request until something answers
// it, so a test can choose the order in which replies arrive. One route starts a coroutine without
// awaiting it, finds the held request, answers it and lets the transport settle before checking
// the model. The other sets transport.rule, which answers by method name, so the model call can be
// awaited outright; a rule that returns nullopt leaves the request held. The helpers here build
// the JSON replies. The memory tests also write to a Defaults file in a temporary directory,
// through which a chosen space outlives its model.
QByteArray catalogue(const QList<QJsonObject> &spaces) {
    QJsonArray list;
    for (const QJsonObject &space : spaces)
        list.append(space);
    return knowledgeJson(QJsonObject{{"spaces", list}, {"members", QJsonArray()}});
}

// The name repeats the id, and the revision is fixed at 4, the number the configure test expects
// back as expectedRevision. The optional keys are left out rather than sent as null, so a decoded
// space has no value for them.
QJsonObject spaceJson(const QString &id, const QString &scope, std::optional<QString> memberId = std::nullopt,
                      std::optional<QString> membershipVersion = std::nullopt) {
    QJsonObject space{{"id", id}, {"scope", scope}, {"name", id}, {"revision", 4}, {"grants", QJsonArray()}};
    if (memberId)
        space.insert("memberId", *memberId);
    if (membershipVersion)
        space.insert("membershipVersion", *membershipVersion);
    return space;
}

QStringList ids(const QList<KnowledgeDocument> &documents) {
    QStringList out;
    for (const KnowledgeDocument &document : documents)
        out.append(document.id);
    return out;
}

// Passes the object through the record decoder, so the document handed to select has the same
// shape as one that came in a reply.
KnowledgeDocument decoded(const QJsonObject &object) {
    return decodeRecord<KnowledgeDocument>(knowledgeJson(object));
}

// The transport is declared before the model because the model's initializer takes its request
// function from it. Members are destroyed in reverse order, so the transport also outlives the
// model.
class KnowledgeModelTest : public ::testing::Test {
protected:
    // Answers the oldest held request for the method and waits until the model has taken the
    // reply, so expectations can follow at once. A failed ASSERT returns from this helper only;
    // the calling test carries on.
    void answer(const QString &method, const QByteArray &bytes) {
        const auto call = transport.next(method);
        ASSERT_TRUE(call) << method.toStdString();
        call->answer(bytes);
        ASSERT_TRUE(transport.settle()) << method.toStdString() << "'s answer never reached the model";
    }
    // Requests still held are failed here, while the transport and the model both exist; the
    // fixture's members are destroyed only after TearDown.
    void TearDown() override { transport.failAll(); }

    KnowledgeFakeTransport transport;
    KnowledgeModel model{transport.request()};
};

// Two searches overlap and their replies come in both orders. Either way the list, the next offset
// and the loading state must be those of query "b", the search started last.
TEST_F(KnowledgeModelTest, TheNewestSearchWinsWhicheverReplyComesFirst) {
    for (const bool newestFirst : {true, false}) {
        model.setSpaceID(QStringLiteral("s"));
        model.setQuery(QStringLiteral("a"));
        QCoro::Task<void> first = model.search(false);
        model.setQuery(QStringLiteral("b"));
        QCoro::Task<void> second = model.search(false);
        // next gives the oldest held request without removing it, so this is the search for "a";
        // the one for "b" is last in the pending list.
        const auto older = transport.next("team.knowledge.search");
        ASSERT_TRUE(older);
        EXPECT_EQ(older->params.value("query").toString(), QStringLiteral("a"));
        EXPECT_EQ(older->params.value("limit").toInt(), 50);
        const auto newer = transport.pending().last();
        if (newestFirst) {
            // Only the "b" page carries a next offset. Finding 50 at the end therefore shows that
            // the paging position, too, came from the newer search and was not cleared by the
            // older reply.
            newer->answer(knowledgePageJson({knowledgeDocumentJson("b1", "s")}, 50));
            ASSERT_TRUE(transport.settle()) << "an answer never reached the model";
            older->answer(knowledgePageJson({knowledgeDocumentJson("a1", "s")}));
        } else {
            older->answer(knowledgePageJson({knowledgeDocumentJson("a1", "s")}));
            ASSERT_TRUE(transport.settle()) << "an answer never reached the model";
            EXPECT_TRUE(model.loading()) << "a superseded reply does not end the newer search";
            EXPECT_TRUE(model.documents().isEmpty());
            newer->answer(knowledgePageJson({knowledgeDocumentJson("b1", "s")}, 50));
        }
        ASSERT_TRUE(transport.settle()) << "an answer never reached the model";
        EXPECT_EQ(ids(model.documents()), QStringList({"b1"}));
        EXPECT_EQ(model.nextOffset(), 50);
        EXPECT_FALSE(model.loading());
        model.setQuery(QStringLiteral("reset"));
    }
}

// The first page returns next offset 50, search(true) sends that offset, and the second page has
// none, which ends the paging. Asking for more continues only under the filters that produced the
// shown list.
TEST_F(KnowledgeModelTest, PagesAppendWhileTheSearchIsTheSameAndStartOverOtherwise) {
    model.setSpaceID(QStringLiteral("s"));
    QCoro::Task<void> first = model.search(false);
    answer("team.knowledge.search", knowledgePageJson({knowledgeDocumentJson("1", "s")}, 50));
    QCoro::Task<void> more = model.search(true);
    // This only looks at the held request; the answer call below finds the same one again.
    EXPECT_EQ(transport.next("team.knowledge.search")->params.value("offset").toInt(), 50);
    EXPECT_EQ(ids(model.documents()), QStringList({"1"})) << "the shown list stays until the page arrives";
    answer("team.knowledge.search", knowledgePageJson({knowledgeDocumentJson("2", "s")}));
    EXPECT_EQ(ids(model.documents()), QStringList({"1", "2"}));
    EXPECT_FALSE(model.nextOffset());
    model.setDeleted(true);
    // This asks for the next page, but the Trash filter has changed since the last search. It is
    // therefore treated as a new search: the list empties before any reply, and the offset sent is
    // 0.
    QCoro::Task<void> trash = model.search(true);
    EXPECT_TRUE(model.documents().isEmpty()) << "another filter never shows the old list";
    EXPECT_EQ(transport.next("team.knowledge.search")->params.value("offset").toInt(), 0);
    answer("team.knowledge.search", knowledgePageJson({}));
}

// A search without a space sends nothing, so no reply will come to end the loading state; the call
// has to end it itself. It must also supersede the search still running for "s", whose late
// document would otherwise fill a list that belongs to no space.
TEST_F(KnowledgeModelTest, ASearchWithoutASpaceEndsTheBusyState) {
    model.setSpaceID(QStringLiteral("s"));
    QCoro::Task<void> running = model.search(false);
    EXPECT_TRUE(model.loading());
    model.setSpaceID(std::nullopt);
    QCoro::Task<void> none = model.search(false);
    EXPECT_FALSE(model.loading());
    EXPECT_EQ(transport.sent("team.knowledge.search").size(), 1) << "nothing is sent without a space";
    answer("team.knowledge.search", knowledgePageJson({knowledgeDocumentJson("late", "s")}));
    EXPECT_FALSE(model.loading());
    EXPECT_TRUE(model.documents().isEmpty());
}

// A read's reply is applied only if no later selection was made, the space is unchanged and the
// document's trashed state matches the list being shown. Each part of the test breaks one of these
// conditions.
TEST_F(KnowledgeModelTest, SelectionReadsApplyOnlyWhileCurrent) {
    model.setSpaceID(QStringLiteral("s"));
    const KnowledgeDocument a = decoded(knowledgeDocumentJson("a", "s"));
    const KnowledgeDocument b = decoded(knowledgeDocumentJson("b", "s"));
    QCoro::Task<void> readA = model.select(a);
    QCoro::Task<void> readB = model.select(b);
    // The list is copied before anything is answered, so index 0 stays the read of "a" and index 1
    // the read of "b".
    const auto pending = transport.pending();
    ASSERT_EQ(pending.size(), 2);
    pending[1]->answer(knowledgeJson(knowledgeDocumentJson("b", "s")));
    ASSERT_TRUE(transport.settle()) << "an answer never reached the model";
    pending[0]->answer(knowledgeJson(knowledgeDocumentJson("a", "s")));
    ASSERT_TRUE(transport.settle()) << "an answer never reached the model";
    ASSERT_TRUE(model.selected());
    EXPECT_EQ(model.selected()->id, QStringLiteral("b"));

    // A read that returns after the space changed is dropped.
    model.setSelected(std::nullopt);
    QCoro::Task<void> readAgain = model.select(a);
    model.setSpaceID(QStringLiteral("other"));
    answer("team.knowledge.read", knowledgeJson(knowledgeDocumentJson("a", "s")));
    EXPECT_FALSE(model.selected());

    // A live document read while the Trash is shown leaves the selection as it was.
    model.setSpaceID(QStringLiteral("s"));
    model.setDeleted(true);
    QCoro::Task<void> readLive = model.select(a);
    answer("team.knowledge.read", knowledgeJson(knowledgeDocumentJson("a", "s")));
    EXPECT_FALSE(model.selected());
}

// The three refreshes share one model, so their order matters. The first has no current space and
// takes the member's "m"; the second keeps "m" because it is still listed; the third finds that
// "gone" is not listed and falls back to "org", the first in the catalogue.
TEST_F(KnowledgeModelTest, RefreshPrefersTheMemberSpaceOnlyWhenNoneIsCurrent) {
    transport.rule = [](const QString &method, const QJsonObject &) -> std::optional<QByteArray> {
        if (method == "team.knowledge.spaces")
            return catalogue(
                {spaceJson("org", "organization"), spaceJson("m", "member", QStringLiteral("member"))});
        if (method == "team.knowledge.search")
            return knowledgePageJson({});
        return std::nullopt;
    };
    await(model.refresh(QStringLiteral("member")));
    EXPECT_EQ(model.spaceID(), QStringLiteral("m"));
    await(model.refresh(QStringLiteral("nobody")));
    EXPECT_EQ(model.spaceID(), QStringLiteral("m")) << "a valid current space stays";
    model.setSpaceID(QStringLiteral("gone"));
    await(model.refresh(QStringLiteral("nobody")));
    EXPECT_EQ(model.spaceID(), QStringLiteral("org")) << "the first space when the member has none";
}

// On its first refresh a model takes the initial member's space, else the remembered one if the
// catalogue lists it, else the first listed.
TEST(KnowledgeModelMemory, ANewModelStartsFromTheSpaceChosenLastWhileItIsListed) {
    struct Case {
        const char *name;
        std::optional<QString> remembered;
        std::optional<QString> initialMember;
        QString expected;
    };
    const QList<Case> cases{
        {"the remembered space", QStringLiteral("p"), std::nullopt, QStringLiteral("p")},
        {"the first space when the remembered one is gone", QStringLiteral("gone"), std::nullopt,
         QStringLiteral("org")},
        {"the first space when none is remembered", std::nullopt, std::nullopt, QStringLiteral("org")},
        {"the member's space over the remembered one", QStringLiteral("p"), QStringLiteral("member"),
         QStringLiteral("m")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own directory, defaults, transport and model, so a space stored by
        // one case can't decide the next.
        QTemporaryDir config;
        Defaults defaults(config.filePath("defaults.json"));
        if (c.remembered)
            defaults.setValue("knowledge.space.w", *c.remembered);
        KnowledgeFakeTransport transport;
        // "org" comes first and "p" second, so ending on "p" can only come from memory and not
        // from the first-space fallback.
        transport.rule = [](const QString &method, const QJsonObject &) -> std::optional<QByteArray> {
            if (method == "team.knowledge.spaces")
                return catalogue({spaceJson("org", "organization"), spaceJson("p", "project"),
                                  spaceJson("m", "member", QStringLiteral("member"))});
            if (method == "team.knowledge.search")
                return knowledgePageJson({});
            return std::nullopt;
        };
        KnowledgeModel model(transport.request());
        // Memory has to be attached before refresh, since refresh is where the starting space is
        // picked.
        model.rememberSpace(defaults, "knowledge.space.w");
        await(model.refresh(c.initialMember));
        EXPECT_EQ(model.spaceID(), c.expected);
    }
}

// Choosing a space writes it to the defaults at once. Clearing the choice writes nothing, so "p"
// is still there for the next model.
TEST(KnowledgeModelMemory, TheSpaceChosenIsKeptAndChoosingNoneKeepsTheOneBefore) {
    QTemporaryDir config;
    Defaults defaults(config.filePath("defaults.json"));
    KnowledgeFakeTransport transport;
    KnowledgeModel model(transport.request());
    model.rememberSpace(defaults, "knowledge.space.w");
    model.setSpaceID(QStringLiteral("p"));
    EXPECT_EQ(defaults.string("knowledge.space.w"), QStringLiteral("p"));
    model.setSpaceID(std::nullopt);
    EXPECT_EQ(defaults.string("knowledge.space.w"), QStringLiteral("p"));
    KnowledgeModel other(transport.request());
    other.setSpaceID(QStringLiteral("m"));
    EXPECT_EQ(defaults.string("knowledge.space.w"), QStringLiteral("p"))
        << "a model without memory keeps none";
}

// A link gives only a document id; the space and the Trash filter come from the document once it
// is read. It lies in "p" while "org" is listed first, so ending on "p" shows that the document's
// own space won. The old query is cleared, as it could hide the document from the list.
TEST_F(KnowledgeModelTest, OpeningALinkToATrashedDocumentShowsItInItsSpacesTrash) {
    transport.rule = [](const QString &method, const QJsonObject &params) -> std::optional<QByteArray> {
        if (method == "team.knowledge.spaces")
            return catalogue({spaceJson("org", "organization"), spaceJson("p", "project")});
        if (method == "team.knowledge.search")
            return knowledgePageJson(params.value("deleted").toBool()
                                         ? QList<QJsonObject>{knowledgeDocumentJson("d", "p", "", true)}
                                         : QList<QJsonObject>{});
        if (method == "team.knowledge.read")
            return knowledgeJson(knowledgeDocumentJson("d", "p", "", true));
        return std::nullopt;
    };
    model.setQuery(QStringLiteral("old query"));
    await(model.openDocument(QStringLiteral("d")));
    EXPECT_EQ(model.spaceID(), QStringLiteral("p"));
    EXPECT_TRUE(model.deleted());
    EXPECT_TRUE(model.query().isEmpty());
    ASSERT_TRUE(model.selected());
    EXPECT_EQ(model.selected()->id, QStringLiteral("d"));

    // This rule leaves team.knowledge.read unanswered, so the request stays held and the test can
    // fail it by hand.
    transport.rule = [](const QString &method, const QJsonObject &) -> std::optional<QByteArray> {
        if (method == "team.knowledge.spaces")
            return catalogue({spaceJson("org", "organization")});
        if (method == "team.knowledge.search")
            return knowledgePageJson({});
        return std::nullopt;
    };
    QCoro::Task<void> opening = model.openDocument(QStringLiteral("missing"));
    // The read may not have been sent yet when openDocument first suspends, so the test runs the
    // event loop until the request appears.
    ASSERT_TRUE(spinUntil([&] { return transport.next("team.knowledge.read") != nullptr; }))
        << "opening the document never asked the core for it";
    transport.next("team.knowledge.read")->fail(QStringLiteral("This document no longer exists."));
    // A failed read reaches the caller as an exception, unlike a search reply that can't be
    // decoded, which ends up in model.error().
    EXPECT_THROW(await(std::move(opening)), CoreError);
}

// Without a version the key must be missing altogether, not null or empty. The revision comes from
// the space passed in, and the name is sent with its outer spaces.
TEST_F(KnowledgeModelTest, ConfigureSendsTheMembershipVersionOnlyWhenTheSpaceHasOne) {
    transport.rule = [](const QString &method, const QJsonObject &) -> std::optional<QByteArray> {
        if (method == "team.knowledge.configure")
            return QByteArray("{}");
        if (method == "team.knowledge.spaces")
            return catalogue({});
        return std::nullopt;
    };
    for (const std::optional<QString> &version : {std::optional<QString>(), std::optional<QString>("v7")}) {
        const KnowledgeSpace space =
            decodeRecord<KnowledgeSpace>(knowledgeJson(spaceJson("s", "project", std::nullopt, version)));
        await(model.configure(space, QStringLiteral(" Name "), {KnowledgeGrant{"m", "read"}}));
        // Sent requests pile up over both rounds, so the last one belongs to this round.
        const QJsonObject sent = transport.sent("team.knowledge.configure").last();
        EXPECT_EQ(sent.contains("membershipVersion"), version.has_value());
        EXPECT_EQ(sent.value("expectedRevision").toInt(), 4);
        EXPECT_EQ(sent.value("name").toString(), QStringLiteral(" Name "));
        EXPECT_EQ(sent.value("grants").toArray().first().toObject().value("access").toString(),
                  QStringLiteral("read"));
    }
}

// Saving selects the document in the reply and reloads the list from offset 0. Trashing then sends
// that document's revision, 1, as the expected one, and clears the selection even though the
// search rule still lists the document.
TEST_F(KnowledgeModelTest, SavingSelectsTheSavedDocumentAndTrashingClearsIt) {
    model.setSpaceID(QStringLiteral("s"));
    transport.rule = [](const QString &method, const QJsonObject &) -> std::optional<QByteArray> {
        if (method == "team.knowledge.save")
            return knowledgeJson(knowledgeDocumentJson("new", "s"));
        if (method == "team.knowledge.trash")
            return knowledgeJson(knowledgeDocumentJson("new", "s", "", true, 2));
        if (method == "team.knowledge.search")
            return knowledgePageJson({knowledgeDocumentJson("new", "s")});
        return std::nullopt;
    };
    await(model.save(KnowledgeDraft::newDocument(QStringLiteral("s"), QStringLiteral("T"))));
    ASSERT_TRUE(model.selected());
    EXPECT_EQ(model.selected()->id, QStringLiteral("new"));
    EXPECT_EQ(transport.sent("team.knowledge.search").last().value("offset").toInt(), 0);
    await(model.trashOrRestore(*model.selected()));
    EXPECT_FALSE(model.selected());
    EXPECT_EQ(transport.sent("team.knowledge.trash").last().value("expectedRevision").toInt(), 1);
}

// A refresh re-reads the document shown; when the person saves another meanwhile, the saved one stays.
TEST_F(KnowledgeModelTest, ASavedDocumentStaysSelectedWhenAnEarlierReadAnswersAfterIt) {
    model.setSpaceID(QStringLiteral("s"));
    QCoro::Task<void> rereading = model.select(decoded(knowledgeDocumentJson("shown", "s")));
    QCoro::Task<void> saving =
        model.save(KnowledgeDraft::newDocument(QStringLiteral("s"), QStringLiteral("Saved")));
    // The read began before the save but is answered after it, so the save's selection has to make
    // that read stale. The search is answered last because the list is reloaded only once the save
    // has its reply.
    answer("team.knowledge.save", knowledgeJson(knowledgeDocumentJson("saved", "s")));
    answer("team.knowledge.read", knowledgeJson(knowledgeDocumentJson("shown", "s")));
    answer("team.knowledge.search",
           knowledgePageJson({knowledgeDocumentJson("shown", "s"), knowledgeDocumentJson("saved", "s")}));
    ASSERT_TRUE(model.selected()) << "Company Docs shows no document after saving one";
    EXPECT_EQ(model.selected()->id.toStdString(), "saved")
        << "Company Docs went back to the document shown before the save";
}

// One bad document rejects the page. The error names its zero-based position, so the second
// document gives documents[1].revision. The search catches the error itself: the await returns
// normally and loading ends.
TEST_F(KnowledgeModelTest, ABadDocumentInASearchReplyShowsTheDecodersPath) {
    model.setSpaceID(QStringLiteral("s"));
    QJsonObject bad = knowledgeDocumentJson("2", "s");
    bad.remove("revision");
    transport.rule = [bad](const QString &, const QJsonObject &) -> std::optional<QByteArray> {
        return knowledgePageJson({knowledgeDocumentJson("1", "s"), bad});
    };
    await(model.search(false));
    ASSERT_TRUE(model.error());
    EXPECT_TRUE(model.error()->contains(QStringLiteral("documents[1].revision")))
        << model.error()->toStdString();
    EXPECT_FALSE(model.loading());
}

} // namespace
} // namespace kelm
