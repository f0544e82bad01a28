// A small in-memory core for outline and entry-action tests: it records every call, answers
// "system.snapshot" and the entry methods the outline sends by changing its own entries (through the
// same projection, so a written change looks as the projection showed it), checks expected revisions and
// titles, and can fail or hold back chosen methods.
#pragma once

#include "core/core_calling.h"
#include "core/core_error.h"
#include "model/project.h"
#include "outline/outline_change.h"
#include "outline_entries.h"
#include "snapshot_reply_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QScopeGuard>
#include <QSet>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>

namespace kelm::test {

// An absent value becomes an explicit null, so the key is still there; optionalString() below
// turns null back into nullopt.
inline QJsonValue optionalJson(const std::optional<QString> &value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

inline QJsonObject entryJson(const Entry &entry) {
    QJsonObject object{
        {"id", entry.id},
        {"collectionId", entry.collectionId},
        {"parentId", optionalJson(entry.parentId)},
        {"position", entry.position},
        {"title", entry.title},
        {"notes", entry.notes},
        {"origin", entry.origin},
        {"creatorId", entry.creatorId},
        {"suggestion", entry.suggestion},
        {"placement", entry.placement},
        {"isTask", entry.isTask},
        {"revision", entry.revision},
        {"createdAt", entry.createdAt},
        {"updatedAt", entry.updatedAt},
        {"deletedAt", optionalJson(entry.deletedAt)},
    };
    // Unlike parentId and deletedAt, an unset milestone leaves its key out altogether.
    if (entry.milestone)
        object.insert("milestone", *entry.milestone);
    return object;
}

inline Collection fakeCollection(const QString &id) {
    Collection collection;
    collection.id = id;
    collection.projectId = QStringLiteral("p1");
    collection.name = id;
    collection.roadmapMode = QStringLiteral("list");
    collection.revision = 1;
    return collection;
}

// Tests set the public fields to arrange a case and read `calls` and `entries` afterwards. A call
// is recorded, waits, may fail, and only then reaches answer(), which changes `entries`; the
// checks around answer() decide whether the caller learns of the change.
class FakeOutlineCore : public DesktopCoreCalling {
public:
    struct Call {
        QString method;
        QJsonObject params;
    };

    QList<Collection> collections{fakeCollection(QStringLiteral("c1"))};
    QList<Entry> entries;
    QList<Call> calls;
    // Looked at before answer(), so a method listed here leaves the entries as they were.
    QMap<QString, QString> failures;   // method -> message thrown while set
    // Swaps only the bytes the caller reads; the method still does its work on the entries.
    QMap<QString, QByteArray> replies; // method -> reply given instead of the usual one
    QSet<QString> held;                // methods whose replies wait until released
    QSet<QString> unanswered;          // methods applied whose replies never come: the client gives up
    int snapshotFailures = 0;          // the next this many snapshots fail

    // The methods called, in order, without snapshots.
    QStringList methods() const {
        QStringList result;
        for (const Call &call : calls) {
            if (call.method != QLatin1String("system.snapshot"))
                result.append(call.method);
        }
        return result;
    }
    QList<Call> callsOf(const QString &method) const {
        QList<Call> result;
        for (const Call &call : calls) {
            if (call.method == method)
                result.append(call);
        }
        return result;
    }
    // The pointer goes stale once `entries` is replaced or changed in size, as a create, move,
    // trash or cleanup does.
    const Entry *find(const QString &id) const { return entryWithID(entries, id); }

    // Whether every call taken has been answered or failed. Calls the test clears from `calls` count as
    // answered once they end.
    bool allAnswered() const { return *m_unanswered == 0; }

    QCoro::Task<QByteArray> call(QString method, QJsonObject params) override {
        // Recorded before the first suspension, so calls that are held or that fail later are
        // already in the list.
        calls.append({method, params});
        // Shared with the call, which may end after the core; counted down before the caller resumes.
        ++*m_unanswered;
        // Runs on every way out, the throws below included, so a failed call counts as answered
        // too.
        const auto answered = qScopeGuard([count = m_unanswered] { --*count; });
        // Like the real client, never answer before the caller has suspended.
        do {
            // A held method is polled every 2 ms; any other sleeps for 0 ms, which still hands
            // control back to the event loop. `held` is read again after each sleep, so a method
            // added during the wait is held as well, and a released one goes on at its next wake.
            co_await QCoro::sleepFor(std::chrono::milliseconds(held.contains(method) ? 2 : 0));
        } while (held.contains(method));
        if (failures.contains(method))
            throw CoreRefusal(failures.value(method)); // the core's own error reply
        // Counts down per snapshot: with 2 set, two snapshots throw and the third is answered. One
        // refused through `failures` does not use up a count, as it has thrown already.
        if (method == QLatin1String("system.snapshot") && snapshotFailures > 0) {
            --snapshotFailures;
            throw CoreError(QStringLiteral("The local core did not respond. Refresh before retrying."));
        }
        // Has to run before the `unanswered` check: the change is then in `entries` although the
        // caller sees an error, which is the state a client that gave up must recover from.
        const QByteArray reply = answer(method, params);
        if (unanswered.contains(method))
            throw CoreError(QStringLiteral("The local core did not respond. Refresh before retrying."));
        co_return replies.contains(method) ? replies.value(method) : reply;
    }

    // The callbacks are dropped, so this core never announces a change; a model over it learns of
    // one by asking for a snapshot.
    void setOnChange(Callback) override {}
    void setOnTeamChange(Callback) override {}
    void setOnExit(ExitCallback) override {}
    void stop() override {}

    // Built from the current fields at each call, so edits a test makes directly show in the next
    // snapshot. Trashed entries are sent too, marked by deletedAt. The one project is p1, the id
    // fakeCollection() gives as projectId.
    QByteArray snapshotJson() const {
        SnapshotReplyJson snapshot;
        snapshot.projectId = QStringLiteral("p1");
        snapshot.projects = QJsonArray{QJsonObject{
            {"id", "p1"}, {"name", "Project"}, {"timezone", "UTC"}, {"createdAt", "2024-01-01T00:00:00Z"}}};
        for (const Collection &collection : collections) {
            snapshot.collections.append(QJsonObject{{"id", collection.id},
                                                    {"projectId", collection.projectId},
                                                    {"name", collection.name},
                                                    {"position", collection.position},
                                                    {"dailyLimit", collection.dailyLimit},
                                                    {"noDailyLimit", collection.noDailyLimit},
                                                    {"roadmapMode", collection.roadmapMode},
                                                    {"revision", collection.revision}});
        }
        for (const Entry &entry : entries)
            snapshot.entries.append(entryJson(entry));
        snapshot.serverTime = QStringLiteral("2024-01-01T00:00:00Z");
        return snapshot.bytes();
    }

private:
    std::shared_ptr<int> m_unanswered = std::make_shared<int>(0);

    // A missing key, a null and a value that is not a string all read as nullopt, while an empty
    // string stays a value.
    static std::optional<QString> optionalString(const QJsonObject &params, const char *key) {
        const QJsonValue value = params.value(QLatin1String(key));
        return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
    }

    // Replaces the whole list, so a reference from stored() or a pointer from find() must not be
    // used after it.
    void apply(OutlineChange::Action action) {
        entries = OutlineChange::project({OutlineChange::make(std::move(action))}, entries);
    }

    // Finds the entry to change and refuses a stale caller: with the entry at revision 3, an
    // expectedRevision of 2 throws. Without that key no revision is compared. It throws before
    // anything is changed, so callers can bump the revision on the result directly.
    Entry &stored(const QString &id, const QJsonObject &params) {
        for (Entry &entry : entries) {
            if (entry.id != id)
                continue;
            if (params.contains("expectedRevision") &&
                params.value("expectedRevision").toInteger() != entry.revision)
                throw CoreRefusal(
                    QStringLiteral("The entry changed since you loaded it. Refresh and try again."));
            return entry;
        }
        throw CoreRefusal(QStringLiteral("Entry not found."));
    }

    // Read after the change, so the reply carries the new title and revision. The id must be in
    // `entries`, since the result of find() is dereferenced at once.
    QByteArray entryReply(const QString &id) const {
        return QJsonDocument(entryJson(*find(id))).toJson(QJsonDocument::Compact);
    }

    QByteArray answer(const QString &method, const QJsonObject &params) {
        const QString id = params.value("id").toString();
        if (method == QLatin1String("system.snapshot"))
            return snapshotJson();
        // No position is read from the params: the Insert places the new entry by beforeId among
        // its siblings.
        if (method == QLatin1String("entry.create")) {
            Entry entry;
            entry.id = id;
            entry.collectionId = params.value("collectionId").toString();
            entry.parentId = optionalString(params, "parentId");
            entry.title = params.value("title").toString();
            entry.origin = QStringLiteral("human");
            entry.creatorId = QStringLiteral("owner");
            entry.suggestion = QStringLiteral("accepted");
            entry.placement = params.value("placement").toString();
            entry.revision = 1;
            entry.createdAt = entry.updatedAt = QStringLiteral("2024-03-01T00:00:00Z");
            apply(OutlineChange::Insert{entry, optionalString(params, "beforeId")});
            return entryReply(id);
        }
        if (method == QLatin1String("entry.rename")) {
            // Both checks come before the first write, so a refused rename leaves title and
            // revision alone. An accepted one takes an entry from revision 1 to 2.
            Entry &entry = stored(id, params);
            if (entry.title != params.value("expectedTitle").toString())
                throw CoreRefusal(QStringLiteral("The title changed since you started editing."));
            entry.title = params.value("title").toString();
            ++entry.revision;
            return entryReply(id);
        }
        if (method == QLatin1String("entry.move")) {
            // The revision goes up first, while the reference is good; apply() then replaces the
            // list. If stored() throws, nothing moves.
            ++stored(id, params).revision;
            apply(OutlineChange::Move{id, optionalString(params, "parentId"),
                                      optionalString(params, "beforeId"),
                                      params.value("placement").toString()});
            return "{}";
        }
        if (method == QLatin1String("entry.trash")) {
            ++stored(id, params).revision;
            apply(OutlineChange::Trash{id});
            return "{}";
        }
        if (method == QLatin1String("entry.batch")) {
            QStringList ids;
            for (const QJsonValue item : params.value("entries").toArray())
                ids.append(item.toObject().value("id").toString());
            // Only "move" changes entries here; another batch action is recorded and gets the
            // empty reply.
            if (params.value("action").toString() == QLatin1String("move")) {
                // Each item carries its own expectedRevision, and the loop ends before the move is
                // applied, so one stale or unknown item keeps the whole selection where it was.
                for (const QJsonValue item : params.value("entries").toArray())
                    ++stored(item.toObject().value("id").toString(), item.toObject()).revision;
                apply(OutlineChange::MoveSelection{ids, optionalString(params, "parentId"),
                                                   optionalString(params, "beforeId"),
                                                   params.value("placement").toString()});
            }
            return "{}";
        }
        if (method == QLatin1String("entry.cleanup")) {
            QSet<QString> gone;
            for (const QJsonValue value : params.value("entryIds").toArray())
                gone.insert(value.toString());
            // Takes the entries out of the list instead of marking them as entry.trash does.
            // Children whose ids are not listed stay and keep a parentId that no longer resolves;
            // unknown ids are ignored.
            entries.removeIf([&](const Entry &entry) { return gone.contains(entry.id); });
            return "{}";
        }
        // Catches the entry methods not handled above, so it has to stay below them. Such a call
        // changes no field but the revision, and that only when it sends expectedRevision.
        if (method.startsWith(QLatin1String("entry."))) {
            if (params.contains("expectedRevision"))
                ++stored(id, params).revision;
            return "{}";
        }
        // Thrown instead of an empty reply, so a method this core does not know shows up as an
        // error in the test that sent it.
        throw CoreRefusal(QStringLiteral("Unknown method %1.").arg(method));
    }
};

} // namespace kelm::test
