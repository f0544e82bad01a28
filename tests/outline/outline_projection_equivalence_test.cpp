// The projection against a straightforward one written from its rules: random outlines (orphans, cycles,
// ties, trashed entries, two collections) under random queues of every kind of change.
#include "outline_entries.h"
#include "state/outline_queue.h"

#include <gtest/gtest.h>

#include <random>

using namespace kelm;
using namespace kelm::test;
using Insert = OutlineChange::Insert;
using Rename = OutlineChange::Rename;
using Move = OutlineChange::Move;
using MoveSelection = OutlineChange::MoveSelection;
using Trash = OutlineChange::Trash;

namespace {

// Every rule of the projection as a linear scan, one step at a time.
namespace straightforward {

// With duplicate ids the first in list order wins, so a rename or move acts on that one entry even
// though the branch of the id covers them all. Returns -1 when no entry has the id.
qsizetype indexOf(const QList<Entry> &entries, const QString &id) {
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].id == id)
            return i;
    }
    return -1;
}

// The live sibling after the first of `after`'s own id, by position then list order.
std::optional<QString> nextSibling(const Entry &after, const QList<Entry> &entries) {
    // Holds list indexes, added in list order, so that the stable sort settles equal positions by
    // that order.
    QList<qsizetype> group;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry &entry = entries[i];
        if (!entry.deletedAt && entry.collectionId == after.collectionId && entry.parentId == after.parentId)
            group.append(i);
    }
    std::stable_sort(group.begin(), group.end(),
                     [&](qsizetype a, qsizetype b) { return entries[a].position < entries[b].position; });
    for (qsizetype k = 0; k < group.size(); ++k) {
        // Compares ids, not entries: in a group A, B, A the answer after either A is B. A trashed
        // `after` is not in the group, so it has no next sibling unless a live one shares its id.
        if (entries[group[k]].id == after.id)
            return k + 1 < group.size() ? std::optional(entries[group[k + 1]].id) : std::nullopt;
    }
    return std::nullopt;
}

// The id itself is always in the result, even when no entry has it. Trashed entries are followed
// like live ones.
QSet<QString> branchIDs(const QString &id, const QList<Entry> &entries) {
    QSet<QString> ids{id};
    // Passes repeat until one adds nothing, because a child may stand before its parent in the
    // list. With C under B, B under A and the list C, B, A, the first pass from A adds B, the
    // second adds C and the third ends the loop. An id is added once, so a cycle ends too.
    for (bool grew = true; grew;) {
        grew = false;
        for (const Entry &entry : entries) {
            if (entry.parentId && ids.contains(*entry.parentId) && !ids.contains(entry.id)) {
                ids.insert(entry.id);
                grew = true;
            }
        }
    }
    return ids;
}

// Puts the entry at `index` among the live siblings of its current parent and collection, then
// renumbers the group, so the parent must be set before the call. With A, B, C at 0, 1, 2 and C
// placed before B, the group without C is A, B, `at` is 1, and A, C, B get 0, 1, 2.
void place(qsizetype index, const std::optional<QString> &beforeID, QList<Entry> &entries) {
    const Entry target = entries[index];
    QList<qsizetype> group;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry &entry = entries[i];
        // Other entries with the target's id are left out as well, so a duplicate keeps its old
        // position. The target's own deletedAt is not looked at: a trashed entry is placed too.
        if (i != index && !entry.deletedAt && entry.parentId == target.parentId &&
            entry.collectionId == target.collectionId && entry.id != target.id)
            group.append(i);
    }
    std::stable_sort(group.begin(), group.end(),
                     [&](qsizetype a, qsizetype b) { return entries[a].position < entries[b].position; });
    // The end of the group is the answer when there is no beforeID, and also when it names an
    // entry outside the group.
    qsizetype at = group.size();
    for (qsizetype k = 0; beforeID && k < group.size(); ++k) {
        if (entries[group[k]].id == *beforeID) {
            at = k;
            break;
        }
    }
    group.insert(at, index);
    // The whole group is rewritten to whole numbers from 0, so ties and half positions in it are
    // gone afterwards.
    for (qsizetype k = 0; k < group.size(); ++k)
        entries[group[k]].position = double(k);
}

void move(const Move &move, QList<Entry> &entries) {
    const qsizetype index = indexOf(entries, move.id);
    if (index < 0)
        return;
    // Taken before the parent changes, and used twice: to refuse a bad target and to spread the
    // placement.
    const QSet<QString> branch = branchIDs(move.id, entries);
    // The branch holds the moved id itself, so moving an entry under itself or a descendant
    // changes nothing, not even its position. A parent that does not exist is accepted.
    if (move.parentID && branch.contains(*move.parentID))
        return;
    // Has to be read before parentId is overwritten on the next line. When parent and placement
    // both stay, the move is a plain reorder, and descendants with another placement keep theirs;
    // otherwise the whole branch takes the new one.
    const bool keeps = entries[index].parentId == move.parentID && entries[index].placement == move.placement;
    entries[index].parentId = move.parentID;
    for (Entry &entry : entries) {
        if (!keeps && branch.contains(entry.id))
            entry.placement = move.placement;
    }
    place(index, move.beforeID, entries);
}

// Changes are applied in queue order, each to the result of those before it. `entries` comes by
// value, so the caller's list is untouched.
QList<Entry> project(const QList<OutlineChange> &changes, QList<Entry> entries) {
    for (const OutlineChange &change : changes) {
        if (const auto *insert = std::get_if<Insert>(&change.action)) {
            // An insert replaces every entry that has its id. The new one goes last, which is why
            // its index is size() - 1.
            entries.removeIf([&](const Entry &entry) { return entry.id == insert->entry.id; });
            entries.append(insert->entry);
            place(entries.size() - 1, insert->beforeID, entries);
        } else if (const auto *rename = std::get_if<Rename>(&change.action)) {
            if (const qsizetype index = indexOf(entries, rename->id); index >= 0)
                entries[index].title = rename->to;
        } else if (const auto *single = std::get_if<Move>(&change.action)) {
            move(*single, entries);
        } else if (const auto *selection = std::get_if<MoveSelection>(&change.action)) {
            // The branches are gathered before anything moves, and a target inside one of them
            // drops the whole change, so a selection is never moved in part for that reason.
            QSet<QString> branches;
            for (const QString &id : selection->ids)
                branches.unite(branchIDs(id, entries));
            if ((selection->parentID && branches.contains(*selection->parentID)) ||
                (selection->beforeID && branches.contains(*selection->beforeID)))
                continue;
            // Going one by one before the same sibling keeps the selection's order: A and B before
            // X give A X, then A B X. With no beforeID each goes to the end, which gives the same
            // order.
            for (const QString &id : selection->ids)
                move(Move{id, selection->parentID, selection->beforeID, selection->placement}, entries);
        } else if (const auto *trash = std::get_if<Trash>(&change.action)) {
            const QSet<QString> branch = branchIDs(trash->id, entries);
            for (Entry &entry : entries) {
                // Entries trashed earlier keep their own time. The rest get a fixed text, which
                // outcome() prints, so the projection under test has to use the same one.
                if (branch.contains(entry.id) && !entry.deletedAt)
                    entry.deletedAt = QStringLiteral("pending");
            }
        }
    }
    return entries;
}

} // namespace straightforward

// The dash keeps an absent value apart from an empty one in the compared text.
QString optional(const std::optional<QString> &text) {
    return text ? *text : QStringLiteral("-");
}

// What the projection decides about each entry, a line each in list order.
std::string outcome(const QList<Entry> &entries) {
    QStringList result;
    // Revision, notes and the other fields not printed here are outside the comparison; a test
    // that cares about them has to check them itself.
    for (const Entry &entry : entries) {
        result.append(QStringLiteral("%1 parent=%2 at=%3 title=%4 %5 %6 deleted=%7")
                          .arg(entry.id, optional(entry.parentId), QString::number(entry.position),
                               entry.title, entry.placement, entry.collectionId, optional(entry.deletedAt)));
    }
    return result.join(QLatin1Char('\n')).toStdString();
}

// A QSet has no fixed iteration order, so the ids are sorted before they are compared as text.
std::string sorted(const QSet<QString> &ids) {
    QStringList list(ids.cbegin(), ids.cend());
    list.sort();
    return list.join(QLatin1Char(' ')).toStdString();
}

// Used for the failure traces. The last branch takes any action type not named above it, which
// here is Trash.
QString describe(const OutlineChange &change) {
    return std::visit(
        [](const auto &action) -> QString {
            using T = std::decay_t<decltype(action)>;
            if constexpr (std::is_same_v<T, Insert>)
                return QStringLiteral("insert %1 under %2 before %3")
                    .arg(action.entry.id, optional(action.entry.parentId), optional(action.beforeID));
            else if constexpr (std::is_same_v<T, Rename>)
                return QStringLiteral("rename %1 to %2").arg(action.id, action.to);
            else if constexpr (std::is_same_v<T, Move>)
                return QStringLiteral("move %1 under %2 before %3 to %4")
                    .arg(action.id, optional(action.parentID), optional(action.beforeID), action.placement);
            else if constexpr (std::is_same_v<T, MoveSelection>)
                return QStringLiteral("move %1 under %2 before %3 to %4")
                    .arg(action.ids.join(QLatin1Char(',')), optional(action.parentID),
                         optional(action.beforeID), action.placement);
            else
                return QStringLiteral("trash %1").arg(action.id);
        },
        change.action);
}

// Makes one random case per seed. Call entries() first: it fills m_ids, from which changes() draws
// its targets. All draws share one generator, so adding, removing or reordering a draw changes
// every case after it. A seed repeats its case with the same toolchain; the results of the
// distribution and the order in which call arguments are evaluated may differ with another.
class RandomOutline {
public:
    RandomOutline(unsigned seed, bool duplicateIDs)
        : m_random(seed)
        , m_duplicateIDs(duplicateIDs) {}

    QList<Entry> entries() {
        QList<Entry> entries;
        // Both ends count, so there are 0 to 40 entries and the empty outline comes up too.
        const int count = pick(40);
        for (int i = 0; i < count; ++i) {
            QString id = QStringLiteral("e%1").arg(i);
            // The entry takes a number below its own, so e3 may become a second e1. No entry is
            // then called e3 unless a later one takes that id, and a parent e3 points at nothing.
            if (m_duplicateIDs && i > 0 && chance(15))
                id = QStringLiteral("e%1").arg(pick(i - 1));
            m_ids.append(id);
            // Positions are 0 to 5, some with a half added, so at most twelve values serve up to
            // 40 entries and ties are common.
            Entry entry = outlineEntry(id, parent(i), pick(5) + (chance(30) ? 0.5 : 0), placement(),
                                       chance(15) ? QStringLiteral("c2") : QStringLiteral("c1"));
            if (chance(10))
                entry = trashed(entry);
            entries.append(entry);
        }
        return entries;
    }

    QList<OutlineChange> changes() {
        QList<OutlineChange> changes;
        // From 1 to 15 changes. Callers rely on at least one when they read first().
        const int count = 1 + pick(14);
        for (int i = 0; i < count; ++i)
            changes.append(change(action()));
        return changes;
    }

    QString anyID() {
        // An id no entry starts with, so changes with an unknown target are covered. The empty
        // check also keeps pick() from getting a maximum of -1.
        if (m_ids.isEmpty() || chance(8))
            return QStringLiteral("ghost");
        return m_ids[pick(int(m_ids.size()) - 1)];
    }
    std::optional<QString> maybeID() { return chance(35) ? std::nullopt : std::optional(anyID()); }

private:
    std::mt19937 m_random;
    bool m_duplicateIDs;
    QStringList m_ids;
    // Not reset between calls to changes(), so a second queue from the same outline goes on with
    // new numbers instead of repeating n0.
    int m_fresh = 0;

    // The maximum is included: pick(4) gives one of five values.
    int pick(int max) { return std::uniform_int_distribution<int>(0, max)(m_random); }
    // pick(99) gives 0 to 99, so chance(15) holds for the 15 values 0 to 14.
    bool chance(int percent) { return pick(99) < percent; }
    QString placement() { return chance(50) ? QStringLiteral("backlog") : QStringLiteral("roadmap"); }

    // Mostly a tree, with some parents further down the list (cycles among them) and some missing.
    std::optional<QString> parent(int index) {
        // One roll is split into bands: 0 to 29 top level, 30 to 84 an earlier entry, 85 to 94 any
        // entry up to five places further on, 95 to 99 a missing parent. For index 3 the third
        // band draws e0 to e8, so e3 may become its own parent. Index 0 returns early, which keeps
        // pick(index - 1) at 0 or above.
        const int roll = pick(99);
        if (roll < 30 || index == 0)
            return std::nullopt;
        if (roll < 85)
            return QStringLiteral("e%1").arg(pick(index - 1));
        if (roll < 95)
            return QStringLiteral("e%1").arg(pick(index + 5));
        return QStringLiteral("ghost");
    }

    OutlineChange::Action action() {
        switch (pick(4)) {
        case 0: {
            // About three in ten inserts use a drawn id, so replacing an entry is tested beside
            // adding one.
            const QString id = chance(70) ? QStringLiteral("n%1").arg(m_fresh++) : anyID();
            // Added before the parent and the sibling are drawn, so an entry can be inserted under
            // itself or before itself.
            m_ids.append(id);
            Entry entry = outlineEntry(id, maybeID(), pick(3), placement(), chance(10) ? "c2" : "c1");
            if (chance(5))
                entry = trashed(entry);
            return Insert{entry, maybeID()};
        }
        case 1:
            // The second value, the title being replaced, is left empty; the straightforward
            // rename does not read it.
            return Rename{anyID(), QString(), QStringLiteral("renamed %1").arg(pick(9))};
        case 2:
            return Move{anyID(), maybeID(), maybeID(), placement()};
        case 3: {
            QStringList ids;
            // One to three draws, with repeats dropped, so a selection may end up shorter than the
            // count drawn.
            for (int n = 1 + pick(2); n > 0; --n) {
                const QString id = anyID();
                if (!ids.contains(id))
                    ids.append(id);
            }
            return MoveSelection{ids, maybeID(), maybeID(), placement()};
        }
        default:
            return Trash{anyID()};
        }
    }
};

// For each seed, compares two projections, one branch and one placement. An ASSERT leaves the
// function at the first difference, so the trace names the seed and queue that failed.
void expectSameAsStraightforward(bool duplicateIDs) {
    for (unsigned seed = 1; seed <= 2000; ++seed) {
        RandomOutline outline(seed, duplicateIDs);
        const QList<Entry> entries = outline.entries();
        const QList<OutlineChange> changes = outline.changes();
        QStringList queue;
        for (const OutlineChange &change : changes)
            queue.append(describe(change));
        SCOPED_TRACE(
            QStringLiteral("seed %1: %2").arg(seed).arg(queue.join(QStringLiteral("; "))).toStdString());

        ASSERT_EQ(outcome(OutlineChange::project(changes, entries)),
                  outcome(straightforward::project(changes, entries)));
        // Again over the same entries, as each queue change does: what the first projection did stays
        // out of the second.
        const QList<OutlineChange> more = outline.changes();
        ASSERT_EQ(outcome(OutlineChange::project(more, entries)),
                  outcome(straightforward::project(more, entries)))
            << "then " << describe(more.first()).toStdString();

        // May be the unknown id, whose branch is then just that id.
        const QString id = outline.anyID();
        ASSERT_EQ(sorted(OutlineChange::branchIDs(id, entries)),
                  sorted(straightforward::branchIDs(id, entries)))
            << id.toStdString();

        const std::optional<QString> before = outline.maybeID();
        QList<Entry> placed = entries;
        OutlineChange::place(id, before, placed);
        QList<Entry> expected = entries;
        // The straightforward place() takes an index, so the id is looked up first. For an id no
        // entry has, the list is expected back unchanged.
        if (const qsizetype index = straightforward::indexOf(entries, id); index >= 0)
            straightforward::place(index, before, expected);
        ASSERT_EQ(outcome(placed), outcome(expected))
            << id.toStdString() << " before " << optional(before).toStdString();
    }
}

// Whatever state the projection is in (as given, indexed in place, projected afresh), the sibling after each
// entry is the one the straightforward rule finds.
void expectSameNextSiblings(const OutlineProjection &projection) {
    const QList<Entry> &entries = projection.entries();
    for (const Entry &entry : entries) {
        ASSERT_EQ(optional(projection.nextSibling(entry)),
                  optional(straightforward::nextSibling(entry, entries)))
            << "after " << entry.id.toStdString();
    }
}

// Changes queued one or two at a time and taken in place, as a person queues them: after each, the same
// outline as projecting the whole queue afresh, and every collection whose entries changed is named.
void expectInPlaceSameAsStraightforward(bool duplicateIDs) {
    int extended = 0;
    int batches = 0;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        RandomOutline outline(seed, duplicateIDs);
        const QList<Entry> entries = outline.entries();
        // Two queues joined, so that a projection is extended many times over what earlier changes
        // left.
        const QList<OutlineChange> all = outline.changes() + outline.changes();
        QList<OutlineChange> queued;
        OutlineProjection projection;
        // Starts from an empty queue, so the first check sees the entries as given.
        projection.reset(queued, entries);
        expectSameNextSiblings(projection);
        QStringList steps;
        for (qsizetype next = 0; next < all.size();) {
            const qsizetype from = queued.size();
            // Sizes depend on the seed: an odd seed takes changes in twos, an even one takes a
            // single change and then twos. The last step may be one short.
            for (qsizetype n = 1 + (seed + next) % 2; n > 0 && next < all.size(); --n) {
                steps.append(describe(all[next]));
                queued.append(all[next++]);
            }
            SCOPED_TRACE(
                QStringLiteral("seed %1: %2").arg(seed).arg(steps.join(QStringLiteral("; "))).toStdString());
            ++batches;
            // This copy shares its storage with the projection until one of them is written to, so
            // the check below fails if extend() writes into a list already handed out.
            const QList<Entry> before = projection.entries();
            QSet<QString> changed;
            // False means the changes were not taken in place, and the projection is then built
            // anew from the whole queue. Either way the checks after it are the same.
            if (projection.extend(queued, from, &changed)) {
                ++extended;
                // Checked in one direction: a changed collection must be named, but naming one
                // that did not change is allowed.
                const QStringList expected = changedCollections(before, projection.entries());
                for (const QString &collection : expected)
                    ASSERT_TRUE(changed.contains(collection)) << collection.toStdString();
            } else {
                projection.reset(queued, entries);
            }
            ASSERT_EQ(outcome(projection.entries()), outcome(straightforward::project(queued, entries)));
            // The first `from` changes are the queue as it was before this step.
            ASSERT_EQ(outcome(before), outcome(straightforward::project(queued.first(from), entries)))
                << "a list shared before the change keeps what it held";
            expectSameNextSiblings(projection);
        }
    }
    // Without this, an extend() that always declined would pass every comparison above. 11 of 20
    // steps is enough, 10 is not.
    EXPECT_GT(extended * 2, batches) << "most changes are taken in place";
}

// A queue headed by a rename the core then writes: the projection takes the written entry in place of the
// stored one as projecting the rest of the queue over the new entries would, or declines.
void expectWrittenRenameSameAsStraightforward(bool duplicateIDs) {
    int taken = 0;
    for (unsigned seed = 1; seed <= 600; ++seed) {
        RandomOutline outline(seed, duplicateIDs);
        const QList<Entry> entries = outline.entries();
        if (entries.isEmpty())
            continue;
        // Walks through the list as the seed grows: seed 45 over 40 entries picks index 5.
        const qsizetype at = qsizetype(seed % entries.size());
        const Entry stored = entries[at];
        QList<OutlineChange> queue = outline.changes();
        // The rename heads the queue when the projection is built, and leaves it below once the
        // core has written it.
        queue.prepend(change(Rename{stored.id, stored.title, QStringLiteral("written")}));
        OutlineProjection projection;
        projection.reset(queue, entries);
        const QList<Entry> before = projection.entries();

        Entry written = stored;
        written.title = QStringLiteral("written");
        written.notes = QStringLiteral("noted by the core");
        ++written.revision;
        if (seed % 7 == 0)
            written.position += 1; // the core placed it elsewhere: only a new projection knows where
        // What the core holds after the write: the same list with one entry exchanged. The rest of
        // the queue projected over it is the expected outcome.
        QList<Entry> now = entries;
        now[at] = written;
        queue.removeFirst();
        SCOPED_TRACE(QStringLiteral("seed %1: %2 written; then %3")
                         .arg(seed)
                         .arg(stored.id, describe(queue.first()))
                         .toStdString());

        QSet<QString> changed;
        // Declining is a valid answer and ends this seed; only an accepted entry is compared.
        if (!projection.takeWritten(queue, stored, written, &changed))
            continue;
        ++taken;
        ASSERT_EQ(outcome(projection.entries()), outcome(straightforward::project(queue, now)));
        // outcome() does not print notes, so this is what shows that the written entry itself came
        // in and not just its title.
        for (const Entry &entry : projection.entries()) {
            if (entry.id == stored.id) {
                ASSERT_EQ(entry.notes, written.notes);
            }
        }
        for (const QString &collection : changedCollections(before, projection.entries()))
            ASSERT_TRUE(changed.contains(collection)) << collection.toStdString();
        // The earlier list must still read as the old entries with the rename at the head of the
        // queue.
        ASSERT_EQ(
            outcome(before),
            outcome(straightforward::project(
                QList<OutlineChange>{change(Rename{stored.id, stored.title, "written"})} + queue, entries)))
            << "a list shared before keeps what it held";
    }
    // Keeps the test from passing because takeWritten() declined nearly everything: more than 200
    // of the 600 seeds have to be accepted.
    EXPECT_GT(taken, 200);
}

} // namespace

TEST(OutlineProjectionEquivalence, AWrittenRenameIsTakenAsTheStraightforwardRulesProjectIt) {
    expectWrittenRenameSameAsStraightforward(false);
    expectWrittenRenameSameAsStraightforward(true);
}

TEST(OutlineProjectionEquivalence, ChangesTakenInPlaceProjectAsTheStraightforwardRules) {
    expectInPlaceSameAsStraightforward(false);
    expectInPlaceSameAsStraightforward(true);
}

TEST(OutlineProjectionEquivalence, RandomQueuesProjectAsTheStraightforwardRules) {
    expectSameAsStraightforward(false);
}

// An id held by several entries: every one of them belongs to the branch of that id.
TEST(OutlineProjectionEquivalence, RandomQueuesOverDuplicateIDsProjectAsTheStraightforwardRules) {
    expectSameAsStraightforward(true);
}

TEST(OutlineProjectionEquivalence, AChangedListIsProjectedAsItIsNow) {
    QList<Entry> entries = {outlineEntry("A"), outlineEntry("B", std::nullopt, 1), outlineEntry("A1", "A")};
    // No entry is called C at first, so the move does nothing until C is appended further down.
    const QList<OutlineChange> changes = {change(Trash{"A"}),
                                          change(Move{"C", "B", std::nullopt, "backlog"})};
    const QList<Entry> before = entries;
    // The result is not used. The call is there so that anything remembered from it is out of date
    // by the next projections.
    OutlineChange::project(changes, entries);

    // The same list changed in place, then grown: each projection reads it as it is.
    entries[2].parentId = QStringLiteral("B");
    EXPECT_EQ(outcome(OutlineChange::project(changes, entries)),
              outcome(straightforward::project(changes, entries)));
    // C starts under A1 on the roadmap, and the queued move now finds it and puts it last under B,
    // behind A1, which was moved there by hand.
    entries.append(outlineEntry("C", "A1", 0, "roadmap"));
    EXPECT_EQ(outcome(OutlineChange::project(changes, entries)),
              outcome(straightforward::project(changes, entries)));
    EXPECT_EQ(group(OutlineChange::project(changes, entries), "B"), "A1 C");
    // And a list projected before is still projected as it was.
    EXPECT_EQ(outcome(OutlineChange::project(changes, before)),
              outcome(straightforward::project(changes, before)));
}

TEST(OutlineProjectionEquivalence, ANewListOfTheSameOutlineIsReadFromItself) {
    const QList<OutlineChange> changes = {change(Rename{"A1", "A1", "Named"}),
                                          change(Move{"A1", "B", "B1", "roadmap"})};
    QList<Entry> fresh;
    {
        // The inner scope ends the old list's life before `fresh` is projected, so nothing may
        // still lean on its strings.
        const QList<Entry> old = {outlineEntry("A"), outlineEntry("B", std::nullopt, 1),
                                  outlineEntry("A1", "A"), outlineEntry("B1", "B")};
        OutlineChange::project(changes, old);
        // The same ids and parents in strings of their own, as a new snapshot brings them; the old list goes.
        for (Entry entry : old) {
            // Building from pointer and length copies the characters, so the text is equal but the
            // storage is new. A plain copy would share it.
            entry.id = QString(entry.id.constData(), entry.id.size());
            if (entry.parentId)
                entry.parentId = QString(entry.parentId->constData(), entry.parentId->size());
            // A title read from the old list would lack the suffix and show up in outcome().
            entry.title = entry.id + QStringLiteral(" now");
            fresh.append(entry);
        }
    }
    EXPECT_EQ(outcome(OutlineChange::project(changes, fresh)),
              outcome(straightforward::project(changes, fresh)));
    EXPECT_EQ(group(OutlineChange::project(changes, fresh), "B"), "A1 B1");

    // One entry in strings of its own, as the core's copy of a renamed entry replaces it; the rest shared.
    QList<Entry> renamed = fresh;
    // Index 2 is A1, the entry that both changes name. Taking it by non-const reference gives
    // `renamed` its own list, while the strings of the other entries stay shared with `fresh`.
    Entry &taken = renamed[2];
    taken.id = QString(taken.id.constData(), taken.id.size());
    taken.parentId = QString(taken.parentId->constData(), taken.parentId->size());
    taken.title = QStringLiteral("Taken");
    // Lets go of the list `renamed` was copied from, so the projection has to work from what
    // `renamed` itself holds.
    fresh = {};
    EXPECT_EQ(outcome(OutlineChange::project(changes, renamed)),
              outcome(straightforward::project(changes, renamed)));
}
