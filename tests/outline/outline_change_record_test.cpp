// Outline changes kept over a quit come back as the same requests to the core, and a record that is not one
// is left out rather than sent.
#include "outline/outline_change_record.h"
#include "outline/outline_request.h"
#include "outline/quick_add.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace kelm {
namespace {

// Starts from quickAddEntry() for a complete entry and sets only the revision the test cares
// about.
Entry recordedEntry(const QString &id, qint64 revision) {
    Entry entry = quickAddEntry(id, QStringLiteral("C1"), std::nullopt, QStringLiteral("backlog"),
                                QStringLiteral("2024-05-01T09:00:00Z"));
    entry.revision = revision;
    return entry;
}

// Flattens a change into one comparable string: the method, a space and the compact JSON
// parameters. QJsonObject keeps its keys sorted, so equal parameters give equal text whatever
// order they were inserted in.
QByteArray recordedRequest(const OutlineChange &change, const QList<Entry> &entries) {
    const std::optional<OutlineRequest> request = outlineRequest(change, entries);
    if (!request)
        return "none";
    return request->method.toUtf8() + ' ' + QJsonDocument(request->params).toJson(QJsonDocument::Compact);
}

TEST(OutlineChangeRecord, EveryKindComesBackAsTheSameRequest) {
    Entry inserted = quickAddEntry(QStringLiteral("N1"), QStringLiteral("C1"), QStringLiteral("P1"),
                                   QStringLiteral("roadmap"), QStringLiteral("2024-05-01T09:00:00Z"));
    // The curly quotes lie outside ASCII, so the title also checks that text survives being
    // written as JSON and parsed again.
    inserted.title = QStringLiteral("Typed \u201cfirst\u201d");
    // The optional fields appear both set and unset: an insert with and without a following
    // sibling, a move without a parent, a selection without a beforeID. The selection lists E2
    // before E1, so sorting the ids on the way would change its request.
    const QList<OutlineChange::Action> actions = {
        OutlineChange::Insert{inserted, QStringLiteral("B1")},
        OutlineChange::Insert{inserted, std::nullopt},
        OutlineChange::Rename{QStringLiteral("E1"), QStringLiteral("Untitled entry"),
                              QStringLiteral("Typed")},
        OutlineChange::Move{QStringLiteral("E1"), std::nullopt, QStringLiteral("E2"),
                            QStringLiteral("backlog")},
        OutlineChange::MoveSelection{{QStringLiteral("E2"), QStringLiteral("E1")},
                                     QStringLiteral("P1"),
                                     std::nullopt,
                                     QStringLiteral("roadmap")},
        OutlineChange::Trash{QStringLiteral("E2")},
    };
    // Revisions 4 and 7 differ, so a request that carries a revision shows which entry it was
    // taken from.
    const QList<Entry> entries = {recordedEntry(QStringLiteral("E1"), 4),
                                  recordedEntry(QStringLiteral("E2"), 7)};
    QList<OutlineChange> changes;
    for (const OutlineChange::Action &action : actions)
        changes.append(OutlineChange::make(action));

    // Through the text a defaults file keeps.
    const QJsonArray kept =
        QJsonDocument::fromJson(QJsonDocument(outlineChangeRecords(changes)).toJson()).array();
    // The time passed here is later than the one the inserted entry was made with, and the
    // requests must still match.
    const QList<OutlineChange::Action> back =
        outlineChangesFromRecords(kept, QStringLiteral("2024-06-01T00:00:00Z"));
    // Has to stop the test on a mismatch, because a dropped record would shift the pairs and make
    // back.at(i) run out of range.
    ASSERT_EQ(back.size(), changes.size());
    for (qsizetype i = 0; i < changes.size(); ++i) {
        const OutlineChange again = OutlineChange::make(back.at(i));
        EXPECT_EQ(recordedRequest(again, entries), recordedRequest(changes.at(i), entries)) << "change " << i;
    }
}

TEST(OutlineChangeRecord, ARecordThatIsNotAChangeIsLeftOut) {
    // The one complete record. It goes last in the array, so reading has to carry on past the bad
    // ones to reach it.
    const QJsonObject rename{{"kind", "rename"}, {"id", "E1"}, {"from", "a"}, {"to", "b"}};
    // Each of the others breaks one rule: a required field is missing, an id or id list is empty,
    // the kind is unknown, or the item is not an object. For ids holding "E1" and 3, the whole
    // record is dropped, not just the number.
    const QJsonArray records = {
        QJsonObject{{"kind", "rename"}, {"id", "E1"}, {"from", "a"}}, // no new title
        QJsonObject{
            {"kind", "insert"}, {"id", "N1"}, {"placement", "backlog"}, {"title", "t"}}, // no collection
        QJsonObject{{"kind", "move"}, {"id", ""}, {"placement", "backlog"}},
        QJsonObject{{"kind", "moveSelection"}, {"ids", QJsonArray{}}, {"placement", "backlog"}},
        QJsonObject{{"kind", "moveSelection"}, {"ids", QJsonArray{"E1", 3}}, {"placement", "backlog"}},
        QJsonObject{{"kind", "trash"}},
        QJsonObject{{"kind", "rewrite"}, {"id", "E1"}},
        QJsonValue(42),
        rename,
    };
    const QList<OutlineChange::Action> back =
        outlineChangesFromRecords(records, QStringLiteral("2024-06-01T00:00:00Z"));
    ASSERT_EQ(back.size(), 1);
    // get_if gives null for another kind, so a wrong alternative fails the next check instead of
    // throwing.
    const auto *kept = std::get_if<OutlineChange::Rename>(&back.first());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->to, QStringLiteral("b"));
}

} // namespace
} // namespace kelm
