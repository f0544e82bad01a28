// Transcript rows: which messages stand alone, how activity runs close, and how a finished turn folds
// its activity into one row before its final answer.
#include "model/team_chat_row.h"
#include "model/team_transcript_rows.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

// Fields not set here keep their defaults: no turn, phase, attachments, questions or times. Each
// test adds just what its case depends on.
TeamMessage message(qint64 seq, const QString &kind, const QString &status = "completed") {
    TeamMessage m;
    m.seq = seq;
    m.kind = kind;
    m.status = status;
    return m;
}

// Works on its own copy, so the message passed in can be reused. The phase is overwritten even
// when the argument is left out, which clears an earlier one.
TeamMessage inTurn(TeamMessage m, const QString &turn, std::optional<QString> phase = std::nullopt) {
    m.turnId = turn;
    m.phase = std::move(phase);
    return m;
}

// The turn runs from 10:00:00.500 to 10:02:05.900, which is 125.4 seconds. The rows built from it
// expect 125, so the fraction is dropped.
TeamMessage finalAnswer(qint64 seq, const QString &turn, const QString &status = "completed") {
    TeamMessage m = inTurn(message(seq, "agentMessage", status), turn, "final_answer");
    m.turnStartedAt = "2025-01-01T10:00:00.500Z";
    m.turnCompletedAt = "2025-01-01T10:02:05.900Z";
    return m;
}

// "id[seq,seq]" per row, durations as "id(duration)".
QStringList shape(const QList<TeamChatRow> &rows) {
    QStringList out;
    for (const TeamChatRow &row : rows) {
        QStringList seqs;
        for (const TeamMessage &m : row.messages)
            seqs.append(QString::number(m.seq));
        QString text = row.id + "[" + seqs.join(",") + "]";
        // Tests whether a duration is present, not whether it is above zero: a zero duration
        // prints "(0)", while a missing one prints nothing. Two of the cases below differ in just
        // this.
        if (row.durationSeconds)
            text += QString("(%1)").arg(*row.durationSeconds);
        out.append(text);
    }
    return out;
}

// The name is printed when a case fails; expected holds one shape() text per row, in display
// order.
struct RowsCase {
    const char *name;
    QList<TeamMessage> messages;
    QStringList expected;
};

// Row ids carry the grouping rule. A message that stands alone is "message:" plus its sequence
// number, an open or unfolded run is "activity:" plus the number of its first message, and a
// folded turn is "progress:" plus the turn id. An activity id therefore stays the same while its
// run grows.
TEST(TeamChatRow, GroupsTranscripts) {
    const TeamMessage user = message(1, "userMessage");
    const TeamMessage tool1 = inTurn(message(2, "commandExecution"), "t");
    const TeamMessage tool2 = inTurn(message(4, "commandExecution"), "t");
    const TeamMessage commentary = inTurn(message(3, "agentMessage"), "t", "commentary");
    // Same sequence number and turn as the plain commentary, so the questions alone decide whether
    // it folds into the progress row or keeps a row of its own.
    TeamMessage askingCommentary = commentary;
    askingCommentary.questions = R"({"questions":[]})";
    TeamMessage attached = message(5, "commandExecution");
    attached.attachments = QList<TeamImageAttachment>{TeamImageAttachment{}};
    // answerReceiptFor holds the sequence number of the message being answered. 1 is the user
    // message in the list, so this receipt is hidden; 99 matches nothing, so the orphan below must
    // stay visible.
    TeamMessage receipt = message(6, "userMessage");
    receipt.questions = R"({"questions":[],"answerReceiptFor":1})";
    TeamMessage orphanReceipt = receipt;
    orphanReceipt.questions = R"({"questions":[],"answerReceiptFor":99})";
    // The turn completes an hour before it starts. The difference is held to zero rather than
    // shown as a negative time.
    TeamMessage backwards = finalAnswer(5, "t");
    backwards.turnCompletedAt = "2025-01-01T09:00:00Z";
    // With one end of the turn unknown the activity still folds, but the row carries no duration.
    TeamMessage untimed = finalAnswer(5, "t");
    untimed.turnStartedAt.reset();

    // In the notice case a completed notice joins the activity run, while a failed notice, an
    // error and a warning stand alone. The run is still open when messages 3 and 4 arrive, so it
    // comes out last although it began with message 2. A failed final answer closes the run
    // without folding it, so message 7 starts a new activity row.
    const RowsCase cases[] = {
        {"empty", {}, {}},
        {"finished turn folds",
         {user, tool1, tool2, finalAnswer(5, "t")},
         {"message:1[1]", "progress:t[2,4](125)", "message:5[5]"}},
        {"running turn keeps commentary above its growing run",
         {user, tool1, commentary, tool2},
         {"message:1[1]", "message:3[3]", "activity:2[2,4]"}},
        {"finished commentary folds",
         {user, tool1, commentary, finalAnswer(5, "t")},
         {"message:1[1]", "progress:t[2,3](125)", "message:5[5]"}},
        {"commentary with questions keeps its row",
         {user, tool1, askingCommentary, finalAnswer(5, "t")},
         {"message:1[1]", "message:3[3]", "progress:t[2](125)", "message:5[5]"}},
        {"two final answers give one progress row",
         {tool1, finalAnswer(5, "t"), finalAnswer(6, "t")},
         {"progress:t[2](125)", "message:5[5]", "message:6[6]"}},
        {"failed final answer only closes the run",
         {tool1, finalAnswer(5, "t", "failed"), message(7, "commandExecution")},
         {"activity:2[2]", "message:5[5]", "activity:7[7]"}},
        {"notice status decides",
         {message(1, "notice", "failed"), message(2, "notice"), message(3, "error"),
          message(4, "warning", "inProgress")},
         {"message:1[1]", "message:3[3]", "message:4[4]", "activity:2[2]"}},
        {"attachment stands alone", {attached}, {"message:5[5]"}},
        {"user message closes a run", {message(2, "reasoning"), user}, {"activity:2[2]", "message:1[1]"}},
        {"receipt of a present message is hidden", {user, receipt}, {"message:1[1]"}},
        {"receipt of a missing message stays", {user, orphanReceipt}, {"message:1[1]", "message:6[6]"}},
        {"negative duration is zero", {tool1, backwards}, {"progress:t[2](0)", "message:5[5]"}},
        {"missing time gives no duration", {tool1, tool2, untimed}, {"progress:t[2,4]", "message:5[5]"}},
    };
    for (const RowsCase &c : cases)
        EXPECT_EQ(shape(TeamChatRow::rows(c.messages)), c.expected) << c.name;
}

// Each snapshot is the whole conversation at one moment, not the messages added since the one
// before.
struct History {
    const char *name;
    QList<QList<TeamMessage>> snapshots;
};

// Runs of snapshots of one conversation, each reaching across what an update could keep in its own way.
std::vector<History> histories() {
    // Gives three consecutive numbers: an owner's message outside any turn, then a command and a
    // commentary inside the turn. turn(10, "b") yields 10, 11 and 12. No final answer is included,
    // so the turn is still open.
    auto turn = [](qint64 user, const QString &id) {
        return QList<TeamMessage>{message(user, "userMessage"),
                                  inTurn(message(user + 1, "commandExecution"), id),
                                  inTurn(message(user + 2, "agentMessage"), id, "commentary")};
    };
    // The first list is taken by value, so appending leaves the caller's snapshot as it was.
    auto plus = [](QList<TeamMessage> list, const QList<TeamMessage> &more) {
        list.append(more);
        return list;
    };
    const QList<TeamMessage> two = plus(turn(1, "a"), turn(10, "b"));
    TeamMessage late = inTurn(message(30, "commandExecution"), "a"); // a finished turn's item arriving late
    // Points at message 2, a command in the first turn. Hiding or showing this receipt depends on
    // a message well before the end of the list.
    TeamMessage receipt = message(31, "userMessage");
    receipt.questions = R"({"questions":[],"answerReceiptFor":2})";
    // Points at message 40, which is missing from the first snapshot and arrives in the second.
    // The receipt has to show at first and disappear afterwards, although the receipt itself has
    // not changed.
    TeamMessage forward = message(20, "userMessage");
    forward.questions = R"({"questions":[],"answerReceiptFor":40})";
    // Keeps sequence number 2 and changes only the text, so comparing numbers alone would miss it.
    // shape() prints no text; the key and hash comparisons are where such a change can show.
    TeamMessage edited = two[1];
    edited.text = "changed";
    QList<TeamMessage> changed = two;
    changed[1] = edited;
    // Differs from its earlier snapshot only in the read revision of message 40.
    QList<TeamMessage> read = plus(two, {message(40, "agentMessage")});
    read.last().readRevision = 1;

    // Tests below pick entries by position: the second history must start with the two open turns,
    // and the first must have a fourth snapshot in which both turns are finished. Keep those
    // places when adding or moving a history.
    return {
        {"turns finish one after another",
         {turn(1, "a"), plus(turn(1, "a"), {finalAnswer(4, "a")}),
          plus(plus(turn(1, "a"), {finalAnswer(4, "a")}), turn(10, "b")),
          plus(plus(plus(turn(1, "a"), {finalAnswer(4, "a")}), turn(10, "b")), {finalAnswer(13, "b")})}},
        {"an open turn finishes after the next owner's message",
         {two, plus(two, {finalAnswer(40, "a")}), plus(two, {finalAnswer(40, "a"), finalAnswer(41, "b")})}},
        {"a finished turn gains an item",
         {plus(two, {finalAnswer(40, "a")}), plus(two, {finalAnswer(40, "a"), late})}},
        {"a receipt reaches back", {two, plus(two, {receipt})}},
        {"an early receipt meets its message",
         {plus(two, {forward}), plus(two, {forward, message(40, "userMessage")})}},
        {"a kept message changes", {two, changed, two}},
        {"earlier messages arrive above", {turn(10, "b"), two}},
        {"messages go away", {two, turn(1, "a"), {}}},
        {"a sequence number repeats", {two, plus(two, {message(11, "commandExecution")})}},
        {"a reply is read", {plus(two, {message(40, "agentMessage")}), read}},
    };
}

// After every snapshot the builder must give exactly the rows a full pass gives, whatever it kept.
TEST(TeamChatRowBuilder, MatchesAFullPassThroughEveryHistory) {
    for (const History &history : histories()) {
        // One builder lives through a whole history, so rows kept from one snapshot are carried
        // into the next. A new history starts with a new builder.
        TeamChatRowBuilder builder;
        for (qsizetype i = 0; i < history.snapshots.size(); ++i)
            EXPECT_EQ(shape(builder.update(history.snapshots[i])),
                      shape(TeamChatRow::rows(history.snapshots[i])))
                << history.name << ", snapshot " << i;
    }

    // Copied out, because the list returned by histories() is gone once this statement ends.
    const QList<TeamMessage> two = histories()[1].snapshots.front();
    TeamChatRowBuilder growing;
    growing.update(two);
    // The last owner's message is 10. Ahead of it stand message:1, message:3 and activity:2, the
    // commentary sitting above the run of its unfinished turn, which makes the three kept rows.
    growing.update(two + QList<TeamMessage>{message(40, "agentMessage")});
    EXPECT_EQ(growing.keptRows(), 3) << "the rows before the last owner's message are kept";
}

// Worked out snapshot after snapshot, the keys and read hash are those of a first pass over the last
// one, and the unchanged count is exactly the keys the two share from the front.
TEST(TeamTranscriptRows, MatchAFirstPassThroughEveryHistory) {
    for (const History &history : histories()) {
        TeamTranscriptRows rows;
        QList<TranscriptRowKey> before;
        for (qsizetype i = 0; i < history.snapshots.size(); ++i) {
            SCOPED_TRACE(std::string(history.name) + ", snapshot " + std::to_string(i));
            const QList<TeamMessage> &messages = history.snapshots[i];
            const qsizetype unchanged = rows.update(messages, "Ada");
            // A new object has nothing to reuse, so its keys and content hash serve as the
            // reference for the long-lived one.
            TeamTranscriptRows first;
            first.update(messages, "Ada");
            EXPECT_EQ(rows.keys(), first.keys());
            EXPECT_EQ(rows.contentHash(), first.contentHash());
            EXPECT_EQ(rows.readHash(), teamMessagesReadHash(messages));
            // Counts by hand how many leading keys equal those of the previous snapshot. Before
            // the first snapshot there are none, so the expected count is 0; the same holds when
            // the new list is empty. The size checks come first to keep both index accesses in
            // range.
            qsizetype shared = 0;
            while (shared < before.size() && shared < rows.keys().size() &&
                   before[shared] == rows.keys()[shared])
                ++shared;
            EXPECT_EQ(unchanged, shared);
            // Taken after the comparison, so that before still holds the previous snapshot's keys
            // while they are counted.
            before = rows.keys();
        }
    }

    const QList<TeamMessage> snapshot = histories().front().snapshots[3];
    TeamTranscriptRows rows;
    rows.update(snapshot, "Ada");
    const QList<TranscriptRowKey> asAda = rows.keys();
    EXPECT_EQ(rows.update(snapshot, "Ada"), asAda.size()) << "the same list again";
    EXPECT_EQ(rows.update(snapshot, "Grace"), 0) << "the member's name shows in every row";
    EXPECT_NE(rows.keys(), asAda);
    // The id was taken under "Ada" and is looked up after the change to "Grace". It still finds
    // the last row, so the name changes the keys but not their ids.
    EXPECT_EQ(rows.indexOf(asAda.last().id), asAda.size() - 1);
    EXPECT_EQ(rows.indexOf("message:999"), -1);

    TeamTranscriptRows repeated;
    // Both messages carry number 1, which would give both rows the same id if it came from the
    // number alone.
    repeated.update({message(1, "userMessage"), message(1, "userMessage")}, "Ada");
    EXPECT_EQ(repeated.keys().size(), 2);
    EXPECT_NE(repeated.keys()[0].id, repeated.keys()[1].id)
        << "a repeated sequence number gets an id of its own";
}

TEST(TeamChatRow, Labels) {
    EXPECT_EQ(teamActivitySummary(1, std::nullopt), "Activity \u00b7 1 item");
    EXPECT_EQ(teamActivitySummary(0, std::nullopt), "Activity \u00b7 0 items");
    EXPECT_EQ(teamActivitySummary(2, 0), "Worked for 0m 0s");
    // 3725 seconds is 62 times 60 plus 5. Minutes are not carried into hours, and a duration that
    // is present, even zero, replaces the item count.
    EXPECT_EQ(teamActivitySummary(2, 3725), "Worked for 62m 5s");

    const QDateTime at = QDateTime::fromString("2025-01-01T10:03:12Z", Qt::ISODate);
    EXPECT_EQ(teamWorkingElapsed(QString("2025-01-01T10:00:00Z"), at), " for 3m 12s");
    // From 10:00:00.250 to 10:03:12 is 191.75 seconds, cut to 191, hence 3m 11s. A start later
    // than the given time counts as zero, and an absent or unreadable start gives just an
    // ellipsis.
    EXPECT_EQ(teamWorkingElapsed(QString("2025-01-01T10:00:00.250Z"), at), " for 3m 11s");
    EXPECT_EQ(teamWorkingElapsed(QString("2025-01-01T11:00:00Z"), at), " for 0m 0s");
    EXPECT_EQ(teamWorkingElapsed(QString("yesterday"), at), "\u2026");
    EXPECT_EQ(teamWorkingElapsed(std::nullopt, at), "\u2026");
}

TEST(TeamChatRow, DuplicateQuestions) {
    // Builds an approval from question texts alone; an empty list gives an approval without
    // questions.
    const auto approval = [](QStringList texts) {
        TeamApproval a;
        for (const QString &text : texts)
            a.questions.append(TeamQuestion{"q", text, std::nullopt, std::nullopt});
        return a;
    };
    const QList<TeamApproval> one{approval({"Which  branch should I use?"})};
    // The first approval adds nothing, so the combined text is "First? Second?".
    const QList<TeamApproval> two{approval({}), approval({"First?", "Second?"})};
    // Runs of whitespace count as one space and the ends are trimmed before comparing, but case
    // still matters. The question texts are compared as one joined whole, so repeating only the
    // first of two questions is no duplicate. Blank text never matches, even when there are no
    // questions to compare with.
    EXPECT_TRUE(TeamQuestionPresentation::duplicates("Which branch   should I use?\n", one));
    EXPECT_FALSE(TeamQuestionPresentation::duplicates("which branch should I use?", one));
    EXPECT_FALSE(TeamQuestionPresentation::duplicates(" \n\t", {approval({})}));
    EXPECT_TRUE(TeamQuestionPresentation::duplicates("First? Second?", two));
    EXPECT_FALSE(TeamQuestionPresentation::duplicates("First?", two));
}

} // namespace
} // namespace kelm
