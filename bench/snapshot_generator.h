// A large, valid "system.snapshot" result for decoding benchmarks: about 20,000 entries with runs,
// run steps, approvals and activity, deterministic from run to run. And, for the outline benchmarks, one
// collection of 20,000 decoded entries with a queue of 50 changes over it.
#pragma once

#include "outline/outline_change.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QUuid>

#include <cstdio>
#include <string>

namespace kelm::bench {

// Indexes carry the shape of the outline: 0 to 1,999 are top-level entries and 2,000 to 19,999
// their children, (20,000 - 2,000) / 2,000 = 9 apiece. outlineQueue picks its targets by these
// ranges, so check its indexes when changing either count.
constexpr int outlineEntryCount = 20'000;
constexpr int outlineTopLevelCount = 2'000; // each with nine children

// Random ids like the application's: strings that differ from their first characters.
inline QString outlineID(int index) {
    // Built on the first call and kept for the life of the process, so outlineCollection and
    // outlineQueue name the same entries. The ids themselves differ from one process to the next.
    // The index must lie between 0 and outlineEntryCount - 1.
    static const QStringList ids = [] {
        QStringList result;
        for (int i = 0; i < outlineEntryCount; ++i)
            result.append(QUuid::createUuid().toString(QUuid::WithoutBraces));
        return result;
    }();
    return ids.at(index);
}

inline QList<Entry> outlineCollection(const QString &collectionID = QStringLiteral("collection")) {
    QList<Entry> entries;
    entries.reserve(outlineEntryCount);
    for (int i = 0; i < outlineEntryCount; ++i) {
        Entry entry;
        entry.id = outlineID(i);
        entry.collectionId = collectionID;
        // Children are dealt out in rounds, one to each parent per round, and the round number is
        // the position. Entry 4005 goes under entry 4005 % 2000 = 5 at position 4005 / 2000 = 2.
        // Parents always come before their children in the list.
        if (i >= outlineTopLevelCount)
            entry.parentId = outlineID(i % outlineTopLevelCount);
        entry.position = i < outlineTopLevelCount ? i : i / outlineTopLevelCount;
        entry.title = QStringLiteral("Entry %1").arg(i);
        entry.notes = QStringLiteral("Some notes about entry %1").arg(i);
        entry.origin = QStringLiteral("human");
        entry.creatorId = QStringLiteral("owner");
        entry.suggestion = QStringLiteral("accepted");
        entry.placement = i % 3 == 0 ? QStringLiteral("roadmap") : QStringLiteral("backlog");
        entry.revision = 1;
        entry.createdAt = QStringLiteral("2024-01-01T00:00:00Z");
        entry.updatedAt = entry.createdAt;
        entries.append(entry);
    }
    return entries;
}

// 50 changes as an owner makes them: new entries and their titles, reorders, indents, a drag of a
// selection and a few trashes.
inline QList<OutlineChange> outlineQueue(const QString &collectionID = QStringLiteral("collection")) {
    QList<OutlineChange> changes;
    for (int i = 0; i < 10; ++i) {
        Entry entry;
        // A fresh id, not one from outlineID, so the insert cannot clash with an entry already in
        // the collection.
        entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        entry.collectionId = collectionID;
        entry.parentId = outlineID(i * 7);
        entry.title = QStringLiteral("Untitled entry");
        entry.placement = QStringLiteral("backlog");
        changes.append(OutlineChange::make(OutlineChange::Insert{entry, std::nullopt}));
        // Queued straight after its insert, because it names the entry that the insert creates.
        changes.append(
            OutlineChange::make(OutlineChange::Rename{entry.id, entry.title, QStringLiteral("Named")}));
    }
    for (int i = 0; i < 20; ++i) {
        // Takes a child from one parent and names another parent with that parent's first child.
        // For i = 1, entry 2037, a child of 37, is moved with 11 and 2011, and 2011 % 2000 = 11.
        const int moved = outlineTopLevelCount + i * 37;
        changes.append(OutlineChange::make(OutlineChange::Move{outlineID(moved), outlineID(i * 11),
                                                               outlineID(i * 11 + outlineTopLevelCount),
                                                               QStringLiteral("backlog")}));
    }
    for (int i = 0; i < 5; ++i) {
        // Three top-level entries move together; with i below 5, the four index ranges never
        // overlap.
        changes.append(OutlineChange::make(
            OutlineChange::MoveSelection{{outlineID(100 + i), outlineID(200 + i), outlineID(300 + i)},
                                         std::nullopt,
                                         outlineID(400 + i),
                                         QStringLiteral("roadmap")}));
    }
    // Top-level entries with nine children each, which no earlier change in the queue touches.
    for (int i = 0; i < 5; ++i)
        changes.append(OutlineChange::make(OutlineChange::Trash{outlineID(1'000 + i)}));
    return changes;
}

// Collections must be above zero whenever there are entries or runs, since both take a remainder
// by it. Runs point at entry r * 3 and activity at entry a * 7, so entries must exceed both ranges
// for those ids to exist: with the defaults the highest are 1,197 and 3,493.
struct SnapshotSize {
    int collections = 24;
    int entries = 20000;
    int runs = 400;
    int stepsPerRun = 3;
    int activity = 500;
};

// Appends JSON text straight to one string, with no document tree and no escaping. Records refer
// to each other by calling id() again with the same letter and number, so a change to either in
// one place must be made wherever that record is referred to.
class SnapshotGenerator {
public:
    static QByteArray generate(const SnapshotSize &size = SnapshotSize()) {
        SnapshotGenerator g;
        g.build(size);
        // Copies the text, since m_out goes away with the local generator.
        return QByteArray(g.m_out.data(), qsizetype(g.m_out.size()));
    }

private:
    std::string m_out;

    // The letter keeps kinds apart and the number makes the id unique within its kind. The product
    // is unsigned and wraps, which is well defined. id('e', 1) gives
    // e0000001-4b1c-4f6e-9d7a-00009e3779b1: 36 characters, which fit the buffer with their
    // terminator.
    std::string id(char kind, int n) const {
        char text[40];
        std::snprintf(text, sizeof text, "%c%07x-4b1c-4f6e-9d7a-%012x", kind, n, n * 2654435761u);
        return text;
    }
    // Each part is a remainder of n, and the day stops at 28 so that it exists in every month.
    // time(100) gives 2025-05-17T04:40:14.100Z. A greater n need not be later: 11 falls in
    // December, 12 in January.
    std::string time(int n) const {
        char text[40];
        std::snprintf(text, sizeof text, "2025-%02d-%02dT%02d:%02d:%02d.%03dZ", 1 + n % 12, 1 + n % 28,
                      n % 24, n % 60, (n / 7) % 60, n % 1000);
        return text;
    }
    void raw(const std::string &text) { m_out += text; }
    void key(const char *name) {
        // The last character tells whether this is the object's first member, as no finished value
        // ends in an opening brace. The text must not be empty here, and exactly one value must
        // follow the key.
        if (m_out.back() != '{')
            m_out += ',';
        m_out += '"';
        m_out += name;
        m_out += "\":";
    }
    // The value goes in as it is, so it must hold no quote, backslash or control character.
    void str(const char *name, const std::string &value) {
        key(name);
        m_out += '"';
        m_out += value;
        m_out += '"';
    }
    void num(const char *name, long long value) {
        key(name);
        m_out += std::to_string(value);
    }
    // Always writes a fraction, so a whole position such as 3 becomes 3.000 and parses as a
    // floating-point number, unlike what num() writes.
    void dbl(const char *name, double value) {
        key(name);
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", value);
        m_out += text;
    }
    void boolean(const char *name, bool value) {
        key(name);
        m_out += value ? "true" : "false";
    }
    // The element callback writes only members; the braces and commas come from here. With a count
    // of zero it is never called and the result is an empty array.
    template <class F> void array(const char *name, int count, F element) {
        key(name);
        m_out += '[';
        for (int i = 0; i < count; ++i) {
            if (i)
                m_out += ',';
            m_out += '{';
            element(i);
            m_out += '}';
        }
        m_out += ']';
    }

    void collection(int c) {
        str("id", id('c', c));
        str("projectId", id('p', 0));
        str("name", "Collection " + std::to_string(c));
        dbl("position", c);
        num("dailyLimit", 3);
        boolean("noDailyLimit", false);
        str("roadmapMode", c % 2 ? "dates" : "list");
        num("revision", 4);
    }
    void entry(int e, int collections) {
        // Optional members are left out rather than written as null, and these two come before the
        // id. Entry 7 therefore opens with targetDate, entry 50 with milestone and entry 1 with
        // its id.
        if (e % 50 == 0)
            num("milestone", 1);
        if (e % 7 == 0)
            str("targetDate", "2025-06-02");
        str("id", id('e', e));
        str("collectionId", id('c', e % collections));
        if (e % 3 == 1)
            str("parentId", id('e', e - 1));
        dbl("position", e % 97 + 0.5);
        str("title", "Import part " + std::to_string(e));
        str("notes", e % 10 ? "" : "Check the edge cases.");
        str("origin", e % 5 ? "human" : "agent");
        str("creatorId", "owner");
        str("suggestion", "accepted");
        str("placement", e % 2 ? "backlog" : "roadmap");
        boolean("isTask", e % 3 == 0);
        num("revision", e % 11 + 1);
        str("createdAt", time(e));
        str("updatedAt", time(e + 1));
    }
    void run(int r, int collections) {
        str("id", id('r', r));
        // Entry r * 3 always has isTask set, and the collection below is worked out just as
        // entry() does it, so run and entry agree.
        str("entryId", id('e', r * 3));
        str("collectionId", id('c', (r * 3) % collections));
        str("title", "Implement part " + std::to_string(r * 3));
        str("status", r % 4 ? "active" : "completed");
        str("actorId", id('a', r % 5));
        str("actorName", "Builder");
        str("startedAt", time(r));
        str("updatedAt", time(r + 2));
        // Only active runs carry a claim expiry; every fourth run, from 0, is completed and has
        // none.
        if (r % 4)
            str("claimExpiresAt", time(r + 3));
        str("checkpoint", "Tests pass; reviewing the diff.");
        str("nextAction", "Open a pull request.");
        str("statusSince", time(r + 2));
        str("sessionUrl", "https://agents.invalid/session/" + id('s', r));
        num("revision", 3);
    }
    // The keys match the ids in fields(): f1, a link, gets a string and f2, a checkbox, a boolean.
    void outputs(int s) {
        key("outputs");
        m_out += "{\"f1\":\"https://example.invalid/pr/" + std::to_string(s) +
                 "\",\"f2\":" + (s % 2 ? "true" : "false") + '}';
    }
    void fields() {
        key("fields");
        m_out += R"([{"id":"f1","label":"Pull request","type":"link","required":true,"options":[]},)"
                 R"({"id":"f2","label":"Tests added","type":"checkbox","required":false,"options":[]}])";
    }
    // Numbers steps across all runs. With three per run, step 4 belongs to run 4 / 3 = 1 at
    // position 4 % 3 = 1, so it is pending, grouped and awaiting approval.
    void runStep(int s, int stepsPerRun) {
        const int r = s / stepsPerRun;
        // One step per run, the second, has an approval, so there are none when stepsPerRun is 1.
        // The object is opened and closed by hand because array() writes lists only.
        if (s % stepsPerRun == 1) {
            boolean("requireApproval", true);
            key("approval");
            m_out += '{';
            str("id", id('v', s));
            str("runId", id('r', r));
            str("stepId", id('t', s));
            str("status", "pending");
            str("completion", "done");
            str("summary", "Implemented and tested.");
            str("sessionUrl", "https://agents.invalid/session/" + id('s', r));
            str("submittedBy", "Builder");
            str("submittedAt", time(s));
            outputs(s);
            str("comment", "");
            m_out += '}';
        }
        str("id", id('t', s));
        str("runId", id('r', r));
        num("position", s % stepsPerRun);
        str("title", "Step " + std::to_string(s % stepsPerRun));
        str("instructions", "Follow the collection's checklist.");
        str("status", s % stepsPerRun ? "pending" : "completed");
        str("outcome", "");
        if (s % stepsPerRun)
            str("groupId", id('g', r));
        fields();
        outputs(s);
    }
    // One group per run, with the id that runStep() gives as groupId to every step but the run's
    // first.
    void runGroup(int r) {
        str("id", id('g', r));
        str("runId", id('r', r));
        str("title", "Review");
        num("position", 1);
    }
    void activity(int a) {
        num("id", 100000 - a);
        str("projectId", id('p', 0));
        str("entityId", id('e', a * 7));
        str("kind", "entry.updated");
        str("actor", "owner");
        // The curly quotes need no JSON escape and put multi-byte UTF-8 into the snapshot.
        str("text", "Renamed “Implement part " + std::to_string(a) + "”.");
        str("createdAt", time(a));
    }

    void build(const SnapshotSize &size) {
        // Room for 9 MiB up front spares repeated growing and copying; a larger snapshot still
        // grows the string.
        m_out.reserve(9u << 20);
        const int steps = size.runs * size.stepsPerRun;
        m_out += '{';
        array("projectGroups", 2, [&](int i) {
            str("id", id('h', i));
            str("name", "Group " + std::to_string(i));
            num("position", i);
            num("revision", 1);
        });
        array("projects", 3, [&](int i) {
            str("id", id('p', i));
            str("name", "Project " + std::to_string(i));
            str("timezone", "Europe/Berlin");
            str("createdAt", time(i));
            num("revision", 2);
        });
        array("collections", size.collections, [&](int c) { collection(c); });
        array("trashedCollections", 0, [](int) {});
        array("entries", size.entries, [&](int e) { entry(e, size.collections); });
        // Two steps for each collection: step 5 goes to collection 5 / 2 = 2 at position 5 % 2 =
        // 1.
        array("steps", size.collections * 2, [&](int s) {
            str("id", id('w', s));
            str("collectionId", id('c', s / 2));
            num("position", s % 2);
            str("title", "Implement");
            str("instructions", "Write the code and its tests.");
            fields();
        });
        array("groups", 0, [](int) {});
        array("runs", size.runs, [&](int r) { run(r, size.collections); });
        array("runSteps", steps, [&](int s) { runStep(s, size.stepsPerRun); });
        array("runGroups", size.runs, [&](int r) { runGroup(r); });
        // A nested object that repeats the collections and runs through the same writers, so both
        // copies hold identical records.
        key("work");
        m_out += '{';
        array("queued", 20, [&](int q) {
            // All ten members of an item share one id, so they add strings to decode, not links to
            // other records.
            for (const char *name : {"id", "title", "collectionId", "collectionName", "projectId",
                                     "actorName", "memberId", "conversationId", "state", "detail"})
                str(name, id('q', q));
            str("createdAt", time(q));
        });
        boolean("summary", false);
        array("collections", size.collections, [&](int c) { collection(c); });
        array("runs", size.runs, [&](int r) { run(r, size.collections); });
        array("steps", 0, [](int) {});
        array("groups", 0, [](int) {});
        m_out += '}';
        array("activity", size.activity, [&](int a) { activity(a); });
        // One entry in twenty; the rounded-down count keeps f * 20 below size.entries, with 19,980
        // the last by default.
        array("forecasts", size.entries / 20, [&](int f) {
            str("entryId", id('e', f * 20));
            str("date", "2025-06-02");
        });
        array("schedules", 0, [](int) {});
        array("occurrences", 0, [](int) {});
        array("credentials", 0, [](int) {});
        array("capabilityDefinitions", 0, [](int) {});
        array("connectionActivity", 0, [](int) {});
        boolean("agentAccess", true);
        key("mcp");
        m_out += R"({"stdioEnabled":true,"httpEnabled":false,"http":{"host":"127.0.0.1","port":37375}})";
        key("mcpHttp");
        m_out += R"({"running":false,"urls":[]})";
        num("seq", 42);
        str("serverTime", time(1));
        str("projectId", id('p', 0));
        m_out += '}';
    }
};

} // namespace kelm::bench
