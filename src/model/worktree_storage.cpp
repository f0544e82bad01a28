/*
 * Holds the rules for stored worktrees: when a policy's grace period ends, which rows a filter
 * lists, how sizes and results are worded, and how a snapshot is decoded. Each worktree is first
 * read in one walk that follows a table of its members, and by name when the walk meets anything
 * unexpected. While the worktrees decode, a thread-local pointer lends them a small memory of
 * recent text lists, so that equal lists share their storage. That memory refers to the JSON
 * document and must not outlive it.
 */
#include "model/worktree_storage.h"

#include "model/text_parts.h"
#include "model/timestamps.h"

#include <QJsonValue>
#include <QLocale>

#include <iterator>
#include <type_traits>
#include <utility>

namespace kelm {

std::optional<QDateTime> WorktreeStoragePolicy::graceEndsAt() const {
    if (!enabled)
        return std::nullopt;
    const std::optional<QDateTime> start = parseTimestamp(enabledAt);
    if (!start)
        return std::nullopt;
    // A day counts as a fixed 86'400'000 ms, so 7 days add 604'800'000 ms, even across a clock
    // change.
    return start->addMSecs(days * 86'400'000);
}

QJsonObject WorktreeStoragePolicy::configureParams() const {
    // The exceptions are sent whole under their own keys, and as an empty object when there are
    // none.
    QJsonObject exceptions;
    for (auto it = projects.cbegin(); it != projects.cend(); ++it) {
        QJsonObject entry;
        entry.insert(QStringLiteral("mode"), it->mode);
        entry.insert(QStringLiteral("days"), it->days);
        exceptions.insert(it.key(), entry);
    }
    QJsonObject params;
    params.insert(QStringLiteral("expectedRevision"), revision);
    params.insert(QStringLiteral("enabled"), enabled);
    params.insert(QStringLiteral("days"), days);
    params.insert(QStringLiteral("projects"), exceptions);
    return params;
}

// An id that is not listed gets the same text as no id at all.
QString WorktreeStorageSnapshot::projectName(const std::optional<QString> &projectId) const {
    if (projectId) {
        for (const WorktreeStorageProject &project : projects) {
            if (project.id == *projectId)
                return project.name;
        }
    }
    return QStringLiteral("No project");
}

bool worktreeListed(const StoredWorktree &worktree, const WorktreeStorageFilter &filter,
                    const QDateTime &now) {
    // The project check comes first, so it holds for removed worktrees too; the text "all"
    // switches it off.
    if (filter.project != QLatin1String("all") && worktree.projectId != filter.project)
        return false;
    // For a removed worktree `showFreed` alone decides, and its last use is not looked at.
    if (worktree.removed)
        return filter.showFreed;
    if (!filter.onlyInactive)
        return true;
    const std::optional<QDateTime> lastUsed = parseTimestamp(worktree.lastUsedAt);
    // A time the core wrote in a form we cannot read is listed rather than hidden for good.
    if (!lastUsed)
        return true;
    // The limit itself counts as inactive: with 7 days, a worktree last used exactly 604'800'000
    // ms before `now` is listed, and one used a millisecond later is not. A last use after `now`
    // gives a negative span.
    return lastUsed->msecsTo(now) >= filter.days * 86'400'000;
}

// The positions refer to `snapshot.worktrees` and hold only while that list stays unchanged.
QList<qsizetype> listedWorktreeIndexes(const WorktreeStorageSnapshot &snapshot,
                                       const WorktreeStorageFilter &filter, const QDateTime &now) {
    QList<qsizetype> listed;
    listed.reserve(snapshot.worktrees.size());
    for (qsizetype i = 0; i < snapshot.worktrees.size(); ++i) {
        if (worktreeListed(snapshot.worktrees.at(i), filter, now))
            listed.append(i);
    }
    return listed;
}

QList<StoredWorktree> listedWorktrees(const WorktreeStorageSnapshot &snapshot,
                                      const WorktreeStorageFilter &filter, const QDateTime &now) {
    QList<StoredWorktree> rows;
    for (qsizetype i : listedWorktreeIndexes(snapshot, filter, now))
        rows.append(snapshot.worktrees.at(i));
    return rows;
}

QString formattedBytes(qint64 bytes) {
    const QLocale locale;
    QString text = locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
    // "500 kB", not "500.0 kB": a whole number of units reads without its tenths.
    const QString wholeTenths = locale.decimalPoint() + locale.zeroDigit() + QLatin1Char(' ');
    // Where the decimal point is "." the searched text is ".0 ". In "500.0 kB" it is found at 3,
    // and removing all of it but the space leaves "500 kB"; "1.5 MB" has no match and stays as it
    // is.
    const qsizetype at = text.indexOf(wholeTenths);
    if (at > 0)
        text.remove(at, wholeTenths.size() - 1);
    return text;
}

// Whatever was not reported as cleaned counts as kept, including targets without a result: 5
// targets and 3 results, 2 of them cleaned, give "2 cleaned" and "3 kept". A cleaned result
// without a numeric `freedBytes` still counts but adds no bytes.
QString storageCleanSummary(const QList<QJsonObject> &results, qsizetype targets) {
    qint64 cleaned = 0;
    qint64 freed = 0;
    for (const QJsonObject &result : results) {
        if (result.value(QLatin1String("status")).toString() != QLatin1String("cleaned"))
            continue;
        ++cleaned;
        const QJsonValue bytes = result.value(QLatin1String("freedBytes"));
        if (bytes.isDouble())
            freed += bytes.toInteger();
    }
    return joinedParts({QString::number(cleaned) + QStringLiteral(" cleaned"),
                        QString::number(targets - cleaned) + QStringLiteral(" kept"),
                        QStringLiteral("approximately ") + formattedBytes(freed) + QStringLiteral(" freed")});
}

namespace {

// The ignored and excluded files of the worktrees of one repository are mostly the same few lists. While a
// list of worktrees decodes, the last lists decoded are remembered with the arrays they came from, and an
// array of the same texts takes the remembered list instead of allocating its own.
class RecentTextLists {
public:
    // Answers false for anything but a non-empty array, which leaves wrong types to the ordinary
    // decoding.
    bool find(const JsonValue &value, QList<QString> &out) {
        simdjson::dom::array array;
        if (value.element().get_array().get(array) != simdjson::SUCCESS || array.size() == 0)
            return false;
        for (const Entry &entry : m_entries) {
            // An empty list marks an entry not yet filled, whose `source` refers to no document
            // and must not be read.
            if (!entry.list.isEmpty() && sameTexts(entry.source, array)) {
                // The assignment shares the entry's storage through Qt's implicit sharing; a later
                // change to either list detaches it first.
                out = entry.list;
                return true;
            }
        }
        return false;
    }

    // Expects `value` to be the array that `list` was decoded from, since value_unsafe takes it
    // without checking.
    void remember(const JsonValue &value, const QList<QString> &list) {
        if (list.isEmpty())
            return;
        Entry &entry = m_entries[m_next];
        // The four entries are used in a ring: after index 3 comes (3 + 1) % 4 = 0, so a fifth
        // list replaces the oldest.
        m_next = (m_next + 1) % std::size(m_entries);
        entry.source = value.element().get_array().value_unsafe();
        entry.list = list;
    }

private:
    // Both arrays belong to the document being decoded, so their texts compare where they lie.
    static bool sameTexts(simdjson::dom::array a, simdjson::dom::array b) {
        // With equal sizes, `x` needs no end check of its own in the loop below.
        if (a.size() != b.size())
            return false;
        auto x = a.begin();
        for (simdjson::dom::element element : b) {
            std::string_view mine;
            std::string_view theirs;
            // An element that is not a text makes the arrays unequal, even if both hold the same
            // one.
            if ((*x).get_string().get(mine) != simdjson::SUCCESS ||
                element.get_string().get(theirs) != simdjson::SUCCESS || mine != theirs)
                return false;
            ++x;
        }
        return true;
    }

    struct Entry {
        simdjson::dom::array source;
        QList<QString> list;
    };
    Entry m_entries[4];
    size_t m_next = 0;
};

// Null outside a RecentTextListsScope, where lists decode without sharing. Each thread has its own
// pointer, so decoding on two threads never touches the same memory.
thread_local RecentTextLists *recentTextLists = nullptr;

// Lives while one list of worktrees decodes, on the decoding thread.
class RecentTextListsScope {
public:
    // Keeps the pointer it replaces, so that a nested scope hands back the outer one's memory when
    // it ends. The destructor does this on an exception as well.
    RecentTextListsScope()
        : m_previous(recentTextLists) {
        recentTextLists = &m_lists;
    }
    ~RecentTextListsScope() { recentTextLists = m_previous; }
    // The thread's pointer holds the address of this object's own `m_lists`, so a copy would
    // restore the pointer a second time.
    RecentTextListsScope(const RecentTextListsScope &) = delete;
    RecentTextListsScope &operator=(const RecentTextListsScope &) = delete;

private:
    RecentTextLists m_lists;
    RecentTextLists *m_previous;
};

// A list of texts that may be shared with an equal one decoded before it; decoded as strictly as any.
struct SharedTextList {
    QList<QString> texts;
};

// A match means that both arrays hold nothing but equal texts, so taking the remembered list
// passes over no type check. Otherwise the list is decoded in full and then remembered for the
// arrays that follow.
void decode(const JsonValue &value, SharedTextList &out) {
    if (recentTextLists && recentTextLists->find(value, out.texts))
        return;
    decode(value, out.texts);
    if (recentTextLists)
        recentTextLists->remember(value, out.texts);
}

// Reads through the wrapper type so that the sharing decode is chosen, then moves the texts out. A
// missing list resets `out`, so no earlier value survives.
void readTextList(const JsonObject &object, std::string_view key, std::optional<QList<QString>> &out) {
    std::optional<SharedTextList> list;
    object.read(key, list);
    if (list)
        out = std::move(list->texts);
    else
        out.reset();
}

} // namespace

void decode(const JsonValue &value, WorktreeStorageProject &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("name", out.name);
}

void decode(const JsonValue &value, WorktreeStoragePolicyException &out) {
    const JsonObject object(value);
    object.read("mode", out.mode);
    object.read("days", out.days);
}

void decode(const JsonValue &value, WorktreeStoragePolicy &out) {
    const JsonObject object(value);
    object.read("revision", out.revision);
    object.read("enabled", out.enabled);
    object.read("days", out.days);
    object.read("enabledAt", out.enabledAt);
    object.read("projects", out.projects);
}

namespace {

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

// One member of a worktree, present and not null.
template <auto member> void decodeMember(const JsonValue &value, StoredWorktree &out) {
    // The caller has already dealt with null, so an optional field can be given a fresh value to
    // decode into.
    auto &field = out.*member;
    if constexpr (IsOptional<std::remove_reference_t<decltype(field)>>::value)
        decode(value, field.emplace());
    else
        decode(value, field);
}

template <auto member> void decodeTextListMember(const JsonValue &value, StoredWorktree &out) {
    SharedTextList list;
    decode(value, list);
    (out.*member) = std::move(list.texts);
}

template <auto member> void readMember(const JsonObject &object, std::string_view key, StoredWorktree &out) {
    object.read(key, out.*member);
}

template <auto member>
void readTextListMember(const JsonObject &object, std::string_view key, StoredWorktree &out) {
    readTextList(object, key, out.*member);
}

template <auto member> void clearMember(StoredWorktree &out) {
    (out.*member).reset();
}

// One row of the member table. The functions are template instances, one set per member, so fields
// of different types fit in one array behind plain function pointers.
struct WorktreeMember {
    std::string_view key;
    bool required;
    void (*decode)(const JsonValue &, StoredWorktree &);                  // present and not null
    void (*read)(const JsonObject &, std::string_view, StoredWorktree &); // by name, strictly
    void (*clear)(StoredWorktree &);                                      // optional ones: absent
};

template <auto member> constexpr WorktreeMember worktreeMember(std::string_view key) {
    using Field = std::remove_reference_t<decltype(std::declval<StoredWorktree &>().*member)>;
    // A required member gets no `clear`; whoever passes over a member must test `required` before
    // calling it.
    if constexpr (IsOptional<Field>::value)
        return {key, false, decodeMember<member>, readMember<member>, clearMember<member>};
    else
        return {key, true, decodeMember<member>, readMember<member>, nullptr};
}

template <auto member> constexpr WorktreeMember worktreeTextList(std::string_view key) {
    return {key, false, decodeTextListMember<member>, readTextListMember<member>, clearMember<member>};
}

// A worktree's members, in the order the core writes them.
constexpr WorktreeMember worktreeMembers[] = {
    worktreeMember<&StoredWorktree::id>("id"),
    worktreeMember<&StoredWorktree::memberId>("memberId"),
    worktreeMember<&StoredWorktree::memberName>("memberName"),
    worktreeMember<&StoredWorktree::title>("title"),
    worktreeMember<&StoredWorktree::path>("path"),
    worktreeMember<&StoredWorktree::lastUsedAt>("lastUsedAt"),
    worktreeMember<&StoredWorktree::detail>("detail"),
    worktreeMember<&StoredWorktree::state>("state"),
    worktreeMember<&StoredWorktree::kept>("kept"),
    worktreeMember<&StoredWorktree::removed>("removed"),
    worktreeMember<&StoredWorktree::restorable>("restorable"),
    worktreeMember<&StoredWorktree::canClean>("canClean"),
    worktreeMember<&StoredWorktree::busy>("busy"),
    worktreeMember<&StoredWorktree::recoveryBytes>("recoveryBytes"),
    worktreeMember<&StoredWorktree::projectId>("projectId"),
    worktreeMember<&StoredWorktree::checkoutBytes>("checkoutBytes"),
    worktreeTextList<&StoredWorktree::ignoredFiles>("ignoredFiles"),
    worktreeTextList<&StoredWorktree::excluded>("excluded"),
};

// Goes through every member whatever an earlier walk has already stored, so a half-filled `out` is
// overwritten or cleared.
void readByName(const JsonValue &value, StoredWorktree &out) {
    const JsonObject object(value);
    for (const WorktreeMember &member : worktreeMembers)
        member.read(object, member.key, out);
}

// A worktree as the core writes it, read in one walk over its members. Anything else (a member missing,
// null where required, unknown, repeated or out of order) answers false before any value could have
// failed differently, and readByName then reads it and names what is wrong: the first value that fails
// here is the first readByName would fail on.
bool readInCoreOrder(const JsonValue &value, StoredWorktree &out) {
    simdjson::dom::object object;
    if (value.element().get_object().get(object) != simdjson::SUCCESS)
        return false;
    // Passes a member the worktree does not have: false if it must.
    const auto skip = [&out](const WorktreeMember &member) {
        if (member.required)
            return false;
        member.clear(out);
        return true;
    };
    size_t next = 0;
    for (auto [key, element] : object) {
        // Moves past members that the object leaves out. After "checkoutBytes", the key "excluded"
        // does not match "ignoredFiles", so that one is cleared and the walk goes on at
        // "excluded". An unknown, repeated or late key finds no match ahead and ends at a required
        // member or at the table's end.
        while (next < std::size(worktreeMembers) && worktreeMembers[next].key != key) {
            if (!skip(worktreeMembers[next++]))
                return false;
        }
        if (next == std::size(worktreeMembers))
            return false;
        const WorktreeMember &member = worktreeMembers[next++];
        // Null counts as absent: it clears an optional member and ends the walk at a required one.
        if (element.is_null()) {
            if (!skip(member))
                return false;
            continue;
        }
        // The value carries the address of this local path, so it may be used only within this
        // turn of the loop.
        const JsonPath path{value.path(), member.key, -1};
        member.decode(JsonValue(element, &path), out);
    }
    // Members after the object's last key are missing too. An empty object arrives here with
    // `next` at 0 and fails at the first required member.
    for (; next < std::size(worktreeMembers); ++next) {
        if (!skip(worktreeMembers[next]))
            return false;
    }
    return true;
}

} // namespace

void decode(const JsonValue &value, StoredWorktree &out) {
    if (!readInCoreOrder(value, out))
        readByName(value, out);
}

void decode(const JsonValue &value, WorktreeStorageSnapshot &out) {
    const JsonObject object(value);
    object.read("policy", out.policy);
    object.read("projects", out.projects);
    // Has to stand before the worktrees are read, or their lists would find no memory to share. It
    // ends with this call, while the document behind `value` is still there.
    const RecentTextListsScope recentLists;
    object.read("worktrees", out.worktrees);
    object.read("recoveryPath", out.recoveryPath);
}

} // namespace kelm
