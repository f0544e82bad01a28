// The transcript's scrolling: following the end, keeping the owner's place through growth and earlier
// pages, remembered places per conversation, and building widgets only near the visible area.
#include "team/conversation/team_transcript_view.h"

#include "platform/defaults.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace kelm {
namespace {

// Rows are fixed-height labels; a row's height comes from its text ("h120" is 120 points tall).
class FixedRows : public TranscriptRowFactory {
public:
    QHash<QString, int> heights;
    int created = 0;
    int updated = 0;

    QWidget *createRow(const QString &id, QWidget *parent) override {
        ++created;
        auto *label = new QLabel(id, parent);
        label->setFixedHeight(heights.value(id, 50));
        return label;
    }
    void updateRow(const QString &id, QWidget *widget) override {
        ++updated;
        widget->setFixedHeight(heights.value(id, 50));
    }
    int estimatedHeight(const QString &, int) const override { return 30; }
};

QList<TranscriptRowKey> rows(int first, int last, const QString &version = "1") {
    QList<TranscriptRowKey> result;
    for (int i = first; i <= last; ++i)
        result.append({QStringLiteral("message:%1").arg(i), version});
    return result;
}

TranscriptUpdate conversation(const QString &id, QList<TranscriptRowKey> keys, qint64 jump = 0) {
    TranscriptUpdate update;
    update.conversationID = id;
    update.firstMessageID =
        keys.isEmpty() ? std::nullopt : std::optional<qint64>(keys.first().id.mid(8).toLongLong());
    update.jumpToLatest = jump;
    QStringList versions;
    for (const TranscriptRowKey &key : keys)
        versions.append(key.id + ":" + key.version);
    update.contentVersion = versions.join(',');
    update.rows = std::move(keys);
    return update;
}

struct TranscriptTest : ::testing::Test {
    FixedRows factory;
    TeamScrollPositions positions;
    std::unique_ptr<TeamTranscriptView> view;

    void SetUp() override {
        view = std::make_unique<TeamTranscriptView>(factory, &positions);
        view->resize(400, 300);
        view->show();
    }
    void scrollTo(int y) { view->verticalScrollBar()->setValue(y); }
    int bottom() const { return view->documentHeight() - view->viewport()->height(); }
};

TEST_F(TranscriptTest, FollowsTheEndAndStopsWhenScrolledUp) {
    QSignalSpy following(view.get(), &TeamTranscriptView::followingLatestChanged);
    view->update(conversation("A", rows(1, 40)));
    EXPECT_TRUE(view->follows());
    EXPECT_EQ(view->scrollOffset(), bottom());

    scrollTo(bottom() - 200);
    EXPECT_FALSE(view->follows());
    EXPECT_TRUE(following.isEmpty()) << "published on the next turn, never inside an update";
    ASSERT_TRUE(test::spinUntil([&] { return !following.isEmpty(); }))
        << "the following state was never published";
    EXPECT_EQ(following.size(), 1) << "the first value was overtaken before delivery";
    EXPECT_EQ(following.last().first().toBool(), false);

    scrollTo(bottom());
    EXPECT_TRUE(view->follows()) << "back within half a point of the end";

    // A reply growing while followed stays in view.
    factory.heights["message:40"] = 400;
    auto grown = rows(1, 40);
    grown.last().version = "2";
    view->update(conversation("A", grown));
    EXPECT_EQ(view->scrollOffset(), bottom());
}

TEST_F(TranscriptTest, ShortTranscriptCountsAsFollowing) {
    view->update(conversation("A", rows(1, 2)));
    EXPECT_TRUE(view->follows());
    EXPECT_EQ(view->scrollOffset(), 0);
}

TEST_F(TranscriptTest, AWindowGrownUntilEverythingFitsFollowsAgain) {
    view->update(conversation("A", rows(1, 10)));
    scrollTo(100);
    ASSERT_FALSE(view->follows());
    view->resize(400, 480);
    EXPECT_FALSE(view->follows()) << "taller, but still short of the whole transcript";
    view->resize(400, 600);
    EXPECT_TRUE(view->follows()) << "nothing is left to scroll to";
    EXPECT_EQ(view->scrollOffset(), 0);
    // The transcript growing again keeps its end in view.
    view->update(conversation("A", rows(1, 20)));
    EXPECT_EQ(view->scrollOffset(), bottom());
}

TEST_F(TranscriptTest, KeepsThePlaceThroughGrowthAndEarlierPages) {
    view->update(conversation("A", rows(101, 200)));
    scrollTo(bottom() - 1000);
    const QString top = view->rowAt(view->scrollOffset());
    const int offset = view->scrollOffset() - view->rowTop(top);

    // Earlier messages above, and a reply growing below: the same row stays at the top.
    factory.heights["message:200"] = 500;
    auto more = rows(1, 200);
    more.last().version = "2";
    view->update(conversation("A", more));
    EXPECT_FALSE(view->follows());
    EXPECT_EQ(view->rowAt(view->scrollOffset()), top);
    EXPECT_EQ(view->scrollOffset() - view->rowTop(top), offset);

    // Rows above measured on the way up do not move what is shown either.
    for (int step = 0; step < 10; ++step) {
        scrollTo(view->scrollOffset() - 250);
        const QString shown = view->rowAt(view->scrollOffset());
        const int shownOffset = view->scrollOffset() - view->rowTop(shown);
        view->update(conversation("A", more));
        EXPECT_EQ(view->rowAt(view->scrollOffset()), shown);
        EXPECT_EQ(view->scrollOffset() - view->rowTop(shown), shownOffset);
    }
}

TEST_F(TranscriptTest, JumpToLatestFollowsAgain) {
    view->update(conversation("A", rows(1, 50)));
    scrollTo(100);
    EXPECT_FALSE(view->follows());
    view->update(conversation("A", rows(1, 51), 1));
    EXPECT_TRUE(view->follows());
    EXPECT_EQ(view->scrollOffset(), bottom());
}

TEST_F(TranscriptTest, RemembersPlacesPerConversation) {
    view->update(conversation("A", rows(1, 50)));
    scrollTo(300);
    // Rows measured on the way keep the row that was scrolled to in place, whatever its offset became.
    const int place = view->scrollOffset();
    const QString shown = view->rowAt(place);

    // A counter that changes with the switch is not a jump.
    view->update(conversation("B", rows(1, 5), 7));
    EXPECT_TRUE(view->follows());
    view->update(conversation("A", rows(1, 50), 7));
    EXPECT_FALSE(view->follows()) << "unchanged: same place";
    EXPECT_EQ(view->scrollOffset(), place);
    EXPECT_EQ(view->rowAt(place), shown);

    scrollTo(200);
    view->update(conversation("B", rows(1, 5), 7));
    auto changed = rows(1, 50);
    changed[10].version = "status changed";
    view->update(conversation("A", changed, 7));
    EXPECT_TRUE(view->follows()) << "a changed transcript opens at the end";
    EXPECT_EQ(view->scrollOffset(), bottom());
}

// Leaving a conversation's screen ends its view; the next one opens where the reader was, though it takes
// its first rows before it has its size and so lays them out at another width over estimated heights.
TEST_F(TranscriptTest, ANewViewOpensWhereTheReaderLeft) {
    for (int i = 1; i <= 60; ++i)
        factory.heights[QStringLiteral("message:%1").arg(i)] = 40 + (i % 7) * 60;
    view->update(conversation("A", rows(1, 60)));
    scrollTo(bottom() / 3);
    const QString shown = view->rowAt(view->scrollOffset());
    const int offset = view->scrollOffset() - view->rowTop(shown);
    ASSERT_FALSE(view->follows());
    view.reset();

    view = std::make_unique<TeamTranscriptView>(factory, &positions);
    view->update(conversation("A", rows(1, 60)));
    view->resize(400, 300);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    ASSERT_TRUE(test::spinUntil([&] { return !view->idleWorkPending(); }))
        << "the rows around the place were never all built";
    EXPECT_FALSE(view->follows()) << "the reader was not at the end";
    EXPECT_EQ(view->rowAt(view->scrollOffset()).toStdString(), shown.toStdString())
        << "opened at another message than the one the reader left";
    EXPECT_EQ(view->scrollOffset() - view->rowTop(shown), offset);
}

// A conversation opened, or opened again, in a frame whose budget is already spent still shows the rows in
// sight at once, at the end or at the place remembered: only the rows out of sight wait for idle steps. A
// later update of the same conversation keeps to its budget.
TEST_F(TranscriptTest, AConversationOpeningBuildsItsRowsInSightWhateverTheBudget) {
    const auto spent = [](TranscriptUpdate update) {
        update.buildDeadline = QDeadlineTimer(0);
        return update;
    };
    const auto inSightBuilt = [&] {
        const int top = view->scrollOffset();
        const int bottom = top + view->viewport()->height();
        bool all = true;
        for (int i = 0; i < view->rowCount(); ++i) {
            const QString id = view->rowID(i);
            const int rowTop = view->rowTop(id);
            if (rowTop < bottom && rowTop + 30 > top && !view->rowWidget(id))
                all = false;
        }
        return all && view->builtRowCount() > 0;
    };
    view->update(spent(conversation("A", rows(1, 50))));
    EXPECT_TRUE(inSightBuilt()) << "opened at the end";
    scrollTo(600);
    ASSERT_TRUE(test::spinUntil([&] { return !view->idleWorkPending(); }));
    const int place = view->scrollOffset();
    view->update(spent(conversation("B", rows(1, 5))));
    EXPECT_TRUE(inSightBuilt()) << "another conversation";
    view->update(spent(conversation("A", rows(1, 50))));
    EXPECT_EQ(view->scrollOffset(), place);
    EXPECT_TRUE(inSightBuilt()) << "opened again at its place";

    const int built = view->builtRowCount();
    view->update(spent(conversation("A", rows(1, 52))));
    EXPECT_EQ(view->builtRowCount(), built) << "an update of the shown conversation keeps to its budget";
}

// "Load earlier messages" stays the first row, or goes with the first page; either way the message the
// reader saw below it stays where it was.
TEST_F(TranscriptTest, EarlierMessagesArriveAboveTheMessageTheReaderSaw) {
    const auto page = [](int first, int last, bool more) {
        TranscriptUpdate update = conversation("A", rows(first, last));
        if (more)
            update.above = {{"earlier", "1"}};
        return update;
    };
    for (const bool more : {true, false}) {
        SCOPED_TRACE(more ? "more pages are left" : "the first page came");
        view->update(page(1001, 1100, true));
        scrollTo(0);
        ASSERT_FALSE(view->follows());
        const int onScreen = view->rowTop("message:1001") - view->scrollOffset();
        view->update(page(more ? 951 : 1, 1100, more));
        EXPECT_FALSE(view->follows());
        EXPECT_EQ(view->rowTop("message:1001") - view->scrollOffset(), onScreen)
            << "the message the reader saw moved; at the top now: "
            << view->rowAt(view->scrollOffset()).toStdString();
        view->update(conversation("other", rows(1, 3)));
    }
}

TEST_F(TranscriptTest, BuildsOnlyNearTheViewAndKeepsWidgetsById) {
    view->update(conversation("A", rows(1, 5000)));
    EXPECT_LT(view->builtRowCount(), 40);
    EXPECT_LT(factory.created, 40) << "opening at the end builds the end only";
    QWidget *last = view->rowWidget("message:5000");
    ASSERT_NE(last, nullptr);

    // One more message: the kept rows keep their widgets; only a changed row is updated.
    auto next = rows(1, 5001);
    next[4998].version = "2";
    view->update(conversation("A", next));
    EXPECT_EQ(view->rowWidget("message:5000"), last);
    EXPECT_EQ(factory.updated, 1);

    scrollTo(0);
    EXPECT_NE(view->rowWidget("message:1"), nullptr) << "the visible rows are built at once";
    EXPECT_TRUE(view->idleWorkPending());
    ASSERT_TRUE(test::spinUntil([&] { return !view->idleWorkPending(); }))
        << "the far rows were never given up when idle";
    EXPECT_EQ(view->rowWidget("message:5000"), nullptr) << "far rows give their widgets up";
    EXPECT_NE(view->rowWidget("message:12"), nullptr) << "rows a viewport ahead are built when idle";
    EXPECT_LT(view->builtRowCount(), 40);
}

TEST_F(TranscriptTest, RepeatedIdsStillGetRowsOfTheirOwn) {
    auto keys = rows(1, 3);
    keys.append(TranscriptRowKey{"message:3", "1"});
    view->update(conversation("A", keys));
    EXPECT_EQ(view->rowCount(), 4);
    EXPECT_EQ(view->documentHeight(), 4 * 50);
    view->update(conversation("A", rows(1, 3)));
    EXPECT_EQ(view->rowCount(), 3);
}

TEST_F(TranscriptTest, NarrowerWindowKeepsTheEndWhileFollowing) {
    view->update(conversation("A", rows(1, 80)));
    view->resize(250, 300);
    EXPECT_TRUE(view->follows());
    EXPECT_EQ(view->scrollOffset(), bottom());
}

// Rows are laid out for the width beside the scroll bar whether the transcript is on screen or not: one
// updated while hidden (another screen shown, the window not shown yet) is shown at its width at once.
TEST_F(TranscriptTest, RowsUpdatedWhileHiddenHaveTheWidthTheyHaveOnScreen) {
    view->update(conversation("A", rows(1, 40)));
    ASSERT_TRUE(test::spinUntil([&] { return view->verticalScrollBar()->isVisible(); }))
        << "the scroll bar never showed";
    view->update(conversation("A", rows(1, 40)));
    QWidget *last = view->rowWidget("message:40");
    ASSERT_TRUE(last);
    const int width = last->width();
    view->hide();
    auto grown = rows(1, 41);
    view->update(conversation("A", grown));
    view->show();
    for (const QString id : {"message:40", "message:41"}) {
        QWidget *row = view->rowWidget(id);
        ASSERT_TRUE(row) << id.toStdString();
        EXPECT_EQ(row->width(), width) << id.toStdString();
    }
}

// Rows whose content changes height on its own, as a disclosure opening or a diagram drawing does.
class GrowingRows : public TranscriptRowFactory {
public:
    // Rows whose height stands in for one still to be laid out.
    QSet<QString> provisional;
    // How tall a row is built, and guessed before it is; 50 where not given.
    QHash<QString, int> heights;
    QHash<QString, int> estimates;

    QWidget *createRow(const QString &id, QWidget *parent) override {
        auto *row = new QWidget(parent);
        auto *column = new QVBoxLayout(row);
        column->setContentsMargins(0, 0, 0, 0);
        auto *content = new QLabel(id, row);
        content->setObjectName("content");
        content->setFixedHeight(heights.value(id, 50));
        column->addWidget(content);
        return row;
    }
    void updateRow(const QString &, QWidget *) override {}
    int estimatedHeight(const QString &id, int) const override { return estimates.value(id, 50); }
    bool heightProvisional(const QString &id, const QWidget *) const override {
        return provisional.contains(id);
    }
};

struct GrowingTranscriptTest : ::testing::Test {
    GrowingRows factory;
    TeamScrollPositions positions;
    std::unique_ptr<TeamTranscriptView> view;

    void SetUp() override {
        view = std::make_unique<TeamTranscriptView>(factory, &positions);
        view->resize(400, 300);
        view->show();
    }
    int bottom() const { return view->documentHeight() - view->viewport()->height(); }
    void grow(const QString &id, int height) {
        QWidget *row = view->rowWidget(id);
        ASSERT_TRUE(row);
        row->findChild<QLabel *>("content")->setFixedHeight(height);
        // The row's layout asks again on the next turns of the loop, as it does in the application.
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        ASSERT_TRUE(test::spinUntil([&] { return !view->idleWorkPending(); }))
            << "the rows were never all built";
    }
    // Each built row is placed where the one above it ends, as tall as it asks to be.
    void expectNoOverlap(int count) {
        for (int i = 1; i < count; ++i) {
            const QString id = QStringLiteral("message:%1").arg(i);
            const QString next = QStringLiteral("message:%1").arg(i + 1);
            QWidget *row = view->rowWidget(id);
            QWidget *below = view->rowWidget(next);
            if (!row || !below)
                continue;
            EXPECT_EQ(row->geometry().height(), row->sizeHint().height()) << id.toStdString();
            EXPECT_EQ(below->geometry().top(), row->geometry().bottom() + 1) << next.toStdString();
        }
    }
};

TEST_F(GrowingTranscriptTest, ARowGrowingOnItsOwnPushesTheRowsBelowDown) {
    view->update(conversation("A", rows(1, 4)));
    ASSERT_TRUE(view->follows());
    const int below = view->rowTop("message:3");
    grow("message:2", 170);
    EXPECT_EQ(view->rowTop("message:3"), below + 120);
    EXPECT_EQ(view->rowWidget("message:3")->geometry().top(),
              view->rowTop("message:3") - view->scrollOffset());
    expectNoOverlap(4);
    grow("message:2", 20);
    EXPECT_EQ(view->rowTop("message:3"), below - 30) << "and pulls them up when it shrinks";
    expectNoOverlap(4);
}

TEST_F(GrowingTranscriptTest, ARowGrowingAboveTheFollowedEndKeepsTheEndInView) {
    view->update(conversation("A", rows(1, 30)));
    ASSERT_TRUE(test::spinUntil([&] { return !view->idleWorkPending(); })) << "the rows were never all built";
    QSignalSpy following(view.get(), &TeamTranscriptView::followingLatestChanged);
    ASSERT_TRUE(view->follows());
    for (const int height : {180, 80, 400}) {
        SCOPED_TRACE(height);
        grow("message:29", height);
        EXPECT_TRUE(view->follows());
        EXPECT_EQ(view->scrollOffset(), view->documentHeight() - view->viewport()->height());
        QWidget *last = view->rowWidget("message:30");
        ASSERT_TRUE(last);
        EXPECT_EQ(last->geometry().bottom() + 1, view->viewport()->height()) << "the end stays in view";
        expectNoOverlap(30);
    }
    for (const QList<QVariant> &published : following)
        EXPECT_TRUE(published.first().toBool()) << "the end was never left, not even for a moment";
}

TEST_F(GrowingTranscriptTest, ARowGrowingAboveTheOwnersPlaceKeepsWhatTheyRead) {
    view->update(conversation("A", rows(1, 30)));
    view->verticalScrollBar()->setValue(view->rowTop("message:10"));
    ASSERT_FALSE(view->follows());
    ASSERT_TRUE(test::spinUntil([&] { return !view->idleWorkPending(); }))
        << "the rows around message 10 were never all built";
    const int offset = view->scrollOffset() - view->rowTop("message:10");
    grow("message:9", 300);
    EXPECT_EQ(view->rowAt(view->scrollOffset()), "message:10");
    EXPECT_EQ(view->scrollOffset() - view->rowTop("message:10"), offset);
    EXPECT_EQ(view->rowWidget("message:10")->geometry().top(), -offset);
}

TEST_F(GrowingTranscriptTest, TheBottomOfAReplyStillToBeLaidOutIsNotTheEnd) {
    // A long last reply shows a few screens of plain text while its layout is worked out.
    view->update(conversation("A", rows(1, 10)));
    ASSERT_TRUE(test::spinUntil([&] { return !view->idleWorkPending(); }));
    view->verticalScrollBar()->setValue(0);
    ASSERT_FALSE(view->follows());
    factory.provisional.insert("message:10");
    grow("message:10", 900);
    ASSERT_FALSE(view->follows());

    view->verticalScrollBar()->setValue(bottom());
    EXPECT_FALSE(view->follows()) << "the bottom of a provisional row started following the end";
    ASSERT_EQ(view->rowAt(view->scrollOffset()), "message:10");
    const int offset = view->scrollOffset() - view->rowTop("message:10");

    factory.provisional.clear();
    grow("message:10", 30000);
    EXPECT_FALSE(view->follows());
    EXPECT_EQ(view->rowAt(view->scrollOffset()), "message:10");
    EXPECT_EQ(view->scrollOffset() - view->rowTop("message:10"), offset) << "the reader kept their place";
    EXPECT_LT(view->scrollOffset(), bottom() - 20000) << "the reader was thrown to the end";

    // Laid out, its bottom is the transcript's end again.
    view->verticalScrollBar()->setValue(bottom());
    EXPECT_TRUE(view->follows());
}

// Coming back to a long reply, its widget shows a few screens of plain text while its layout is worked
// out again. The reader's place deep inside it holds from the first frame, over the height it had, and
// stays once the layout is done.
TEST_F(GrowingTranscriptTest, APlaceInsideAReplyLaidOutAgainHoldsFromTheFirstFrame) {
    factory.heights["message:5"] = 3000;
    view->update(conversation("back", rows(1, 10)));
    view->verticalScrollBar()->setValue(view->rowTop("message:5") + 1500);
    ASSERT_TRUE(test::spinUntil([&] { return !view->idleWorkPending(); })) << "the rows were never all built";
    ASSERT_EQ(view->rowAt(view->scrollOffset()), "message:5");
    const int below = view->rowTop("message:6") - view->rowTop("message:5");
    view.reset();

    factory.provisional.insert("message:5");
    factory.heights["message:5"] = 400;
    view = std::make_unique<TeamTranscriptView>(factory, &positions);
    view->resize(400, 300);
    view->show();
    view->update(conversation("back", rows(1, 10)));
    const auto expectPlace = [&](const char *when) {
        EXPECT_EQ(view->rowAt(view->scrollOffset()).toStdString(), "message:5") << when;
        EXPECT_EQ(view->scrollOffset() - view->rowTop("message:5"), 1500) << when;
        EXPECT_EQ(view->rowTop("message:6") - view->rowTop("message:5"), below)
            << when << ": the rows below the reply moved";
        EXPECT_FALSE(view->follows()) << when;
    };
    expectPlace("as it opens");
    ASSERT_TRUE(test::spinUntil([&] { return !view->idleWorkPending(); })) << "the rows were never all built";
    expectPlace("while the reply is plain text");

    factory.provisional.clear();
    grow("message:5", 3000);
    expectPlace("once the reply is laid out");
}

// A place whose reply's height is not known at this width: the reader meets the rows below the plain text
// until it is laid out, then stands where they left, however far the rows below took them.
TEST_F(GrowingTranscriptTest, APlacePastAReplyStillPlainTextWaitsForItsLayout) {
    for (int i = 1; i <= 40; ++i)
        factory.heights[QStringLiteral("message:%1").arg(i)] = 100;
    factory.heights["message:5"] = 400;
    factory.estimates["message:5"] = 5000; // guessed from its length
    factory.provisional.insert("message:5");
    const TranscriptUpdate update = conversation("unmeasured", rows(1, 40));
    positions.save("unmeasured", {update.contentVersion, 2000, false, "message:5", 2500});
    view->update(update);
    ASSERT_TRUE(test::spinUntil([&] { return !view->idleWorkPending(); })) << "the rows were never all built";
    ASSERT_NE(view->rowAt(view->scrollOffset()), "message:5") << "the plain text reached the place";

    factory.provisional.clear();
    grow("message:5", 4000);
    EXPECT_EQ(view->rowAt(view->scrollOffset()).toStdString(), "message:5");
    EXPECT_EQ(view->scrollOffset() - view->rowTop("message:5"), 2500) << "the reader lost the place";
    EXPECT_FALSE(view->follows());
}

// The place is stored a moment after the reader stops, while the view stays: a quit or a crash later on
// still finds it. Coming back to the end stores that too.
TEST_F(TranscriptTest, ThePlaceIsStoredAMomentAfterTheReaderStops) {
    view->update(conversation("A", rows(1, 50)));
    scrollTo(300);
    const QString shown = view->rowAt(view->scrollOffset());
    EXPECT_FALSE(positions.value("A")) << "stored at once, on every step of a scroll";
    ASSERT_TRUE(test::spinUntil([&] { return positions.value("A").has_value(); }))
        << "the place was never stored";
    EXPECT_FALSE(positions.value("A")->follows);
    EXPECT_EQ(positions.value("A")->row, shown);

    scrollTo(bottom());
    ASSERT_TRUE(test::spinUntil([&] { return positions.value("A")->follows; })) << "the end was never stored";
}

// Places away from the end outlive the application in the defaults: read back by the next run, written as
// they change, the end left out (a conversation opens there anyway). A saved place that does not read as one
// is left out alone.
TEST(TranscriptPositions, PlacesAwayFromTheEndAreKeptInTheDefaults) {
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.json");
    const QString key = "team.places.normal";
    const TeamScrollPositions::Position place{"v1", 1200, false, "message:7", 35};
    {
        Defaults defaults(path);
        TeamScrollPositions positions;
        positions.keepIn(defaults, key);
        positions.save("A", place);
        positions.save("B", {"v2", 0, true, {}, 0});
        positions.save("C", {"v3", 40, false, "message:2", 0});
        positions.remove("C");
        ASSERT_TRUE(defaults.flush());
    }
    Defaults again(path);
    TeamScrollPositions next;
    next.keepIn(again, key);
    EXPECT_EQ(next.value("A"), place);
    EXPECT_FALSE(next.value("B")) << "the end was kept";
    EXPECT_FALSE(next.value("C")) << "a place removed was kept";

    next.save("A", {"v1", 0, true, {}, 0});
    ASSERT_TRUE(again.flush());
    EXPECT_FALSE(Defaults(path).contains(key)) << "a place back at the end stayed in the defaults";

    struct Case {
        const char *name;
        QJsonValue saved;
    };
    const QJsonObject good{{"version", "v"}, {"y", 10}, {"row", "message:1"}, {"rowOffset", 4}};
    const auto without = [&](const char *field) {
        QJsonObject object = good;
        object.remove(field);
        return object;
    };
    const auto with = [&](const char *field, const QJsonValue &value) {
        QJsonObject object = good;
        object.insert(field, value);
        return object;
    };
    const Case cases[] = {
        {"a number", 5},
        {"no version", without("version")},
        {"a version of another type", with("version", 3)},
        {"no offset", without("y")},
        {"an offset of another type", with("y", "10")},
        {"no row", without("row")},
        {"an offset into the row of another type", with("rowOffset", QJsonValue())},
    };
    for (const Case &c : cases) {
        Defaults defaults(dir.filePath(QString("bad-%1.json").arg(&c - cases)));
        defaults.setValue(key, QJsonObject{{"bad", c.saved}, {"good", good}});
        TeamScrollPositions positions;
        positions.keepIn(defaults, key);
        EXPECT_FALSE(positions.value("bad")) << c.name;
        EXPECT_TRUE(positions.value("good")) << c.name << ": a good place went with the bad one";
    }
}

TEST(TranscriptPositions, TheHundredAndFirstForgetsTheRest) {
    TeamScrollPositions positions;
    for (int i = 0; i < 100; ++i)
        positions.save(QString::number(i), {"v", 10, false});
    positions.save("5", {"v", 20, false});
    EXPECT_EQ(positions.values().size(), 100);
    positions.save("new", {"v", 30, false});
    EXPECT_EQ(positions.values().size(), 1);
    EXPECT_TRUE(positions.value("new"));
}

} // namespace
} // namespace kelm
