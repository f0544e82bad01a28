/*
 * Turns user actions on the libraries into core calls and publishes the results through change
 * signals. Requests go through m_request, and `fetch` turns failures into text for the methods
 * that report in error(). A refresh loads the catalogue, settles the current space, runs the
 * search and re-reads the selected document, in that order, since each step uses the state left by
 * the one before. Because anything may change while a reply is awaited, methods hold a QPointer to
 * the model and test it after a wait before touching members. Three counters tell a late reply
 * from a current one: one each for searches, selection reads and catalogue follows.
 */
#include "knowledge/knowledge_model.h"

#include "core/core_calling.h"
#include "core/core_error.h"
#include "core/failure_text.h"
#include "platform/defaults.h"
#include "team/model/team_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace kelm {

namespace {

QJsonObject knowledgeIdParams(const QString &id) {
    QJsonObject params;
    params.insert(QStringLiteral("id"), id);
    return params;
}

// `offset` counts from the first match and each request asks for kPageSize entries: with 50 per
// page, offset 50 asks for the second page.
QJsonObject knowledgeSearchParams(const QString &spaceID, const QString &query, bool deleted, qint64 offset) {
    QJsonObject params;
    params.insert(QStringLiteral("spaceId"), spaceID);
    params.insert(QStringLiteral("query"), query);
    params.insert(QStringLiteral("deleted"), deleted);
    params.insert(QStringLiteral("offset"), offset);
    params.insert(QStringLiteral("limit"), KnowledgeModel::kPageSize);
    return params;
}

// The revision comes from the caller's copy, so the request says which state of the document the
// caller was acting on.
QJsonObject knowledgeRevisionParams(const KnowledgeDocument &document) {
    QJsonObject params = knowledgeIdParams(document.id);
    params.insert(QStringLiteral("expectedRevision"), document.revision);
    return params;
}

// Sends the full grant list, not a difference. The membershipVersion key is left out when the
// space carries none, rather than sent as null.
QJsonObject knowledgeConfigureParams(const KnowledgeSpace &space, const QString &name,
                                     const QList<KnowledgeGrant> &grants) {
    QJsonObject params;
    params.insert(QStringLiteral("id"), space.id);
    params.insert(QStringLiteral("expectedRevision"), space.revision);
    params.insert(QStringLiteral("name"), name);
    QJsonArray list;
    for (const KnowledgeGrant &grant : grants) {
        QJsonObject item;
        item.insert(QStringLiteral("memberId"), grant.memberId);
        item.insert(QStringLiteral("access"), grant.access);
        list.append(item);
    }
    params.insert(QStringLiteral("grants"), list);
    if (space.membershipVersion)
        params.insert(QStringLiteral("membershipVersion"), *space.membershipVersion);
    return params;
}

// The client is taken by value, so the coroutine's frame keeps it alive until the reply is in,
// even if the Team model lets go of it meanwhile.
QCoro::Task<QByteArray> knowledgeTeamCall(std::shared_ptr<CoreCalling> client, QString method,
                                          QJsonObject params) {
    QCoro::Task<QByteArray> sending = client->call(std::move(method), std::move(params));
    QByteArray bytes = co_await std::move(sending);
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // Unreadable JSON is a failure for the caller to show, while readable JSON that is no object
    // passes as an empty record for the decoder to judge.
    if (parseError.error != QJsonParseError::NoError)
        throw CoreError(
            QStringLiteral("The core sent a reply that is not JSON: %1.").arg(parseError.errorString()));
    if (!document.isObject())
        co_return QByteArrayLiteral("{}");
    co_return document.toJson(QJsonDocument::Compact);
}

// What Company Docs shows of the projects: their ids, names and groups.
bool sameProjectShape(const QList<Project> &a, const QList<Project> &b) {
    // Given both end iterators, std::equal also compares lengths, so an added or removed project
    // counts as a change, and so does a new order.
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](const Project &x, const Project &y) {
        return x.id == y.id && x.name == y.name && x.groupId == y.groupId;
    });
}

// Unlike projects, groups are compared by position too: moving a group without renaming it is a
// change.
bool sameGroupShape(const QList<ProjectGroup> &a, const QList<ProjectGroup> &b) {
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const ProjectGroup &x, const ProjectGroup &y) {
                          return x.id == y.id && x.name == y.name && x.position == y.position;
                      });
}

} // namespace

KnowledgeModel::KnowledgeModel(Request request, QObject *parent)
    : QObject(parent)
    , m_request(std::move(request)) {}

KnowledgeModel::KnowledgeModel(TeamModel &team, QObject *parent)
    : KnowledgeModel(teamRequest(team), parent) {}

KnowledgeModel::Request KnowledgeModel::teamRequest(TeamModel &team) {
    // The client is read for each call, as the Team model hands it out.
    QPointer<TeamModel> owner(&team);
    // This is a plain function that hands on another coroutine's task, so its captures need not
    // outlive the call. The check for a vanished Team throws at once, inside whichever coroutine
    // called m_request.
    return [owner](QString method, QJsonObject params) -> QCoro::Task<QByteArray> {
        if (!owner)
            throw CoreError(QStringLiteral("The Team is no longer available."));
        return knowledgeTeamCall(owner->sharedClient(), std::move(method), std::move(params));
    };
}

// Gives nullopt both when no space is chosen and when the chosen id is not in the catalogue.
// `refresh` and `followProjects` rely on the second case to notice that a space has gone.
std::optional<KnowledgeSpace> KnowledgeModel::space() const {
    if (!m_spaceID)
        return std::nullopt;
    for (const KnowledgeSpace &space : m_spaces) {
        if (space.id == *m_spaceID)
            return space;
    }
    return std::nullopt;
}

// Only stores where to look; the kept value is read later, in `refresh`. The model does not own
// `defaults`, which must outlive it.
void KnowledgeModel::rememberSpace(Defaults &defaults, QString key) {
    m_memory = &defaults;
    m_memoryKey = std::move(key);
}

void KnowledgeModel::setSpaceID(std::optional<QString> id) {
    if (m_spaceID == id)
        return;
    m_spaceID = std::move(id);
    // "Choose a space" is no place to come back to: the space before it stays remembered.
    if (m_memory && m_spaceID)
        m_memory->setValue(m_memoryKey, *m_spaceID);
    emit spaceIDChanged();
}

// Changes the state and signals it, but starts no search: the caller runs `search` afterwards, as
// `openDocument` does. The same holds for the space and the deleted flag.
void KnowledgeModel::setQuery(const QString &query) {
    if (m_query == query)
        return;
    m_query = query;
    emit queryChanged();
}

void KnowledgeModel::setDeleted(bool deleted) {
    if (m_deleted == deleted)
        return;
    m_deleted = deleted;
    emit deletedChanged();
}

void KnowledgeModel::setSelected(std::optional<KnowledgeDocument> document) {
    if (m_selected == document)
        return;
    m_selected = std::move(document);
    emit selectedChanged();
}

void KnowledgeModel::setError(std::optional<QString> error) {
    if (m_error == error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

// Only empty-to-empty is silent. Other lists are not compared, so replacing a list with an equal
// one still signals.
void KnowledgeModel::setDocuments(QList<KnowledgeDocument> documents) {
    if (documents.isEmpty() && m_documents.isEmpty())
        return;
    m_documents = std::move(documents);
    emit documentsChanged();
}

void KnowledgeModel::setLoading(bool loading) {
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void KnowledgeModel::setNextOffset(std::optional<qint64> offset) {
    if (m_nextOffset == offset)
        return;
    m_nextOffset = offset;
    emit nextOffsetChanged();
}

// Names a search by space, query and deleted flag, leaving out the page offset so that all pages
// of one search share a name. The zero characters keep the parts apart: space "a" with query "bc"
// differs from space "ab" with query "c".
QString KnowledgeModel::identity() const {
    return m_spaceID.value_or(QString()) + QChar(0) + m_query + QChar(0) +
           (m_deleted ? QStringLiteral("true") : QStringLiteral("false"));
}

// Since this is a coroutine, an exception thrown by m_request itself is held in the task and comes
// out where the caller awaits it.
QCoro::Task<QByteArray> KnowledgeModel::call(QString method, QJsonObject params) {
    QCoro::Task<QByteArray> sending =
        m_request(QStringLiteral("team.knowledge.") + method, std::move(params));
    QByteArray bytes = co_await std::move(sending);
    co_return bytes;
}

// Without `wanted`, exactly one of value and failure is set, so a caller that has ruled out a
// failure may dereference the value. With `wanted`, both can be empty, so the caller must check
// its generation or the value first.
template <class T>
QCoro::Task<KnowledgeModel::Fetched<T>> KnowledgeModel::fetch(QString method, QJsonObject params,
                                                              std::function<bool()> wanted) {
    Fetched<T> fetched;
    try {
        QCoro::Task<QByteArray> sending = call(std::move(method), std::move(params));
        QByteArray bytes = co_await std::move(sending);
        // Asked only once the reply has arrived, which spares decoding a page or document that has
        // been superseded. A failed call is reported without asking, so callers test their
        // generation before showing it.
        if (!wanted || wanted())
            fetched.value = decodeRecord<T>(bytes);
    } catch (const std::exception &error) {
        fetched.failure = failureText(error);
    }
    co_return fetched;
}

// Takes over a fresh catalogue; absent project or group lists count as empty. All four lists are
// replaced before the one signal, so a listener sees them in step with each other.
void KnowledgeModel::adoptCatalogue(KnowledgeCatalogue catalogue) {
    // Set before the comparison: an empty catalogue equals the initial empty lists and returns
    // early, yet it has been loaded and `followProjects` may act from then on.
    m_catalogueLoaded = true;
    QList<Project> projects = catalogue.projects.value_or(QList<Project>());
    QList<ProjectGroup> groups = catalogue.projectGroups.value_or(QList<ProjectGroup>());
    // The picker is rebuilt on this signal: a catalogue that came back the same leaves it alone.
    if (catalogue.spaces == m_spaces && catalogue.members == m_members &&
        sameProjectShape(projects, m_projects) && sameGroupShape(groups, m_projectGroups))
        return;
    m_spaces = std::move(catalogue.spaces);
    m_members = std::move(catalogue.members);
    m_projects = std::move(projects);
    m_projectGroups = std::move(groups);
    emit catalogueChanged();
}

QCoro::Task<void> KnowledgeModel::followProjects(QList<Project> projects, QList<ProjectGroup> groups) {
    if (!m_catalogueLoaded ||
        (sameProjectShape(projects, m_projects) && sameGroupShape(groups, m_projectGroups)))
        co_return;
    const QPointer<KnowledgeModel> self(this);
    // Taken before the wait. If two follows overlap with numbers 3 and 4, the reply to 3 finds the
    // counter at 4 and is dropped.
    const qint64 generation = ++m_followGeneration;
    QCoro::Task<Fetched<KnowledgeCatalogue>> listing =
        fetch<KnowledgeCatalogue>(QStringLiteral("spaces"), QJsonObject());
    Fetched<KnowledgeCatalogue> fetched = co_await std::move(listing);
    // A later follow or refresh brings a newer catalogue; a failure waits for the next refresh.
    if (!self || generation != m_followGeneration || fetched.failure)
        co_return;
    adoptCatalogue(std::move(*fetched.value));
    if (space())
        co_return;
    // The space shown went with its project: another is chosen, listed and read as a refresh does.
    QCoro::Task<void> again = refresh(std::nullopt);
    co_await std::move(again);
}

// Reloads everything shown. A failed catalogue call stops here and keeps the old lists and
// selection; later failures are recorded by the step they occur in.
QCoro::Task<void> KnowledgeModel::refresh(std::optional<QString> initialMemberID) {
    const QPointer<KnowledgeModel> self(this);
    QCoro::Task<Fetched<KnowledgeCatalogue>> listing =
        fetch<KnowledgeCatalogue>(QStringLiteral("spaces"), QJsonObject());
    Fetched<KnowledgeCatalogue> fetched = co_await std::move(listing);
    if (!self)
        co_return;
    if (fetched.failure) {
        setError(fetched.failure);
        co_return;
    }
    ++m_followGeneration; // a follow in flight brings nothing newer
    adoptCatalogue(std::move(*fetched.value));

    // A space that is still listed stays, whatever initialMemberID says. Otherwise the choice goes
    // to that member's space, then the remembered one if still listed, then the first listed.
    if (!space()) {
        std::optional<QString> chosen;
        if (initialMemberID) {
            for (const KnowledgeSpace &candidate : std::as_const(m_spaces)) {
                if (candidate.memberId == initialMemberID) {
                    chosen = candidate.id;
                    break;
                }
            }
        }
        if (!chosen && m_memory) {
            const std::optional<QString> remembered = m_memory->string(m_memoryKey);
            if (remembered &&
                std::any_of(m_spaces.cbegin(), m_spaces.cend(),
                            [&](const KnowledgeSpace &listed) { return listed.id == *remembered; }))
                chosen = remembered;
        }
        if (!chosen && !m_spaces.isEmpty())
            chosen = m_spaces.first().id;
        // With no spaces at all `chosen` is empty: the current space is cleared, and the search
        // below empties the list and the selection.
        setSpaceID(chosen);
    }

    QCoro::Task<void> step1 = search(false);
    co_await std::move(step1);
    if (!self || !m_selected)
        co_return;
    // Copied because m_selected may change or be cleared during the waits below, and the later
    // checks need to know which document was meant.
    const KnowledgeDocument current = *m_selected;
    // The search loaded only the first page. A document found on it is read again through
    // `select`, which brings its own protection against later selections.
    for (const KnowledgeDocument &listed : std::as_const(m_documents)) {
        if (listed.id == current.id) {
            const KnowledgeDocument chosen = listed;
            QCoro::Task<void> step2 = select(chosen);
            co_await std::move(step2);
            co_return;
        }
    }
    // Reached when the document is not in the list. One from another space can still be selected
    // here, for instance after a failed search, which leaves the selection alone.
    if (!m_spaceID || *m_spaceID != current.spaceId) {
        setSelected(std::nullopt);
        co_return;
    }
    // The document belongs to this space but may sit on a later page or fall outside the query, so
    // it is read directly instead of being dropped.
    QCoro::Task<Fetched<KnowledgeDocument>> reading =
        fetch<KnowledgeDocument>(QStringLiteral("read"), knowledgeIdParams(current.id));
    Fetched<KnowledgeDocument> reread = co_await std::move(reading);
    if (!self)
        co_return;
    if (reread.failure) {
        setError(reread.failure);
        co_return;
    }
    // Another document may have been selected, or the selection cleared, during the read; that
    // newer choice wins.
    if (!m_selected || m_selected->id != current.id)
        co_return;
    // The document may have been moved or trashed elsewhere. It stays selected only if its space
    // and trash state match what the list shows.
    if (m_spaceID == reread.value->spaceId && reread.value->trashed() == m_deleted)
        setSelected(std::move(reread.value));
    else
        setSelected(std::nullopt);
}

QCoro::Task<void> KnowledgeModel::search(bool more) {
    const QPointer<KnowledgeModel> self(this);
    // Supersedes any running search, even when no new request follows because no space is chosen.
    const qint64 generation = ++m_generation;
    if (!m_spaceID) {
        setDocuments({});
        setSelected(std::nullopt);
        setNextOffset(std::nullopt);
        // Whatever search was running has just been superseded: nothing is loading any more.
        setLoading(false);
        co_return;
    }
    const QString searchedSpace = *m_spaceID;
    const QString searched = identity();
    // More entries are appended only to a list that came from this same search. If the query has
    // changed since, the request starts from offset 0 as a new search.
    const bool continuing = more && m_searchIdentity == searched;
    // Results of another search are cleared at once; on a reload of the same one they stay visible
    // until the reply replaces them.
    if (m_searchIdentity != searched) {
        setDocuments({});
        setNextOffset(std::nullopt);
    }
    // If the first page left a next offset of 50, asking for more sends 50; a fresh search or
    // reload sends 0.
    const qint64 offset = continuing ? m_nextOffset.value_or(0) : 0;
    if (!continuing)
        setNextOffset(std::nullopt);
    setLoading(true);
    setError(std::nullopt);

    QCoro::Task<Fetched<KnowledgePage>> searching = fetch<KnowledgePage>(
        QStringLiteral("search"), knowledgeSearchParams(searchedSpace, m_query, m_deleted, offset),
        [self, generation] { return self && generation == self->m_generation; });
    Fetched<KnowledgePage> fetched = co_await std::move(searching);
    // A superseded search must not touch the loading flag either: by now it belongs to the newer
    // search.
    if (!self || generation != m_generation)
        co_return;
    if (fetched.failure) {
        setLoading(false);
        setError(fetched.failure);
        co_return;
    }
    std::optional<KnowledgePage> &page = fetched.value;
    QList<KnowledgeDocument> documents = continuing ? m_documents : QList<KnowledgeDocument>();
    documents.append(std::move(page->documents));
    // Recorded only on success. After a new query fails, asking for more therefore starts it again
    // at offset 0.
    m_searchIdentity = searched;
    m_documents = std::move(documents);
    // Signalled directly, not through `setDocuments`, so that an empty result replacing an empty
    // list is announced too.
    emit documentsChanged();
    setNextOffset(page->nextOffset);
    // Compares the space and trash state only: a selected document that merely fails to match the
    // query stays open.
    if (m_selected && (m_selected->spaceId != searchedSpace || m_selected->trashed() != m_deleted))
        setSelected(std::nullopt);
    setLoading(false);
}

// Reads the full document before showing it; until then the previous selection stays. When two are
// picked in quick succession, the first reply finds a newer generation and is dropped. The space
// is captured as well, since changing it does not advance the counter.
QCoro::Task<void> KnowledgeModel::select(KnowledgeDocument document) {
    const QPointer<KnowledgeModel> self(this);
    const qint64 generation = ++m_documentGeneration;
    const std::optional<QString> space = m_spaceID;
    QCoro::Task<Fetched<KnowledgeDocument>> reading = fetch<KnowledgeDocument>(
        QStringLiteral("read"), knowledgeIdParams(document.id), [self, generation, space] {
            return self && generation == self->m_documentGeneration && space == self->m_spaceID;
        });
    Fetched<KnowledgeDocument> fetched = co_await std::move(reading);
    if (!self || generation != m_documentGeneration)
        co_return;
    if (fetched.failure) {
        setError(fetched.failure);
        co_return;
    }
    std::optional<KnowledgeDocument> &read = fetched.value;
    // The value is also empty when the reply was unwanted on arrival and so was not decoded.
    if (!read || space != m_spaceID)
        co_return;
    // A document whose trash state differs from the list's is not shown: a trashed one, say, while
    // deleted() is false.
    if (read->trashed() == m_deleted)
        setSelected(std::move(read));
}

// The call and the decoding can throw to the caller, and both come before the first state change,
// so a failed save leaves the model as it was.
QCoro::Task<void> KnowledgeModel::save(KnowledgeDraft draft) {
    const QPointer<KnowledgeModel> self(this);
    QCoro::Task<QByteArray> sending = call(QStringLiteral("save"), draft.params());
    QByteArray bytes = co_await std::move(sending);
    KnowledgeDocument saved = decodeRecord<KnowledgeDocument>(bytes);
    if (!self)
        co_return;
    // A read still on its way (a refresh re-reading the document shown before) would put that one back.
    ++m_documentGeneration;
    setSelected(std::move(saved));
    // The document is already saved by this point, so a failing search goes to error() and the
    // caller still sees success.
    QCoro::Task<void> step3 = search(false);
    co_await std::move(step3);
}

// The direction follows from the copy passed in: a trashed document is restored, one not trashed
// goes to the trash. On failure the selection is kept.
QCoro::Task<void> KnowledgeModel::trashOrRestore(KnowledgeDocument document) {
    const QPointer<KnowledgeModel> self(this);
    const QString method = document.trashed() ? QStringLiteral("restore") : QStringLiteral("trash");
    QCoro::Task<Fetched<KnowledgeDocument>> moving =
        fetch<KnowledgeDocument>(method, knowledgeRevisionParams(document));
    const Fetched<KnowledgeDocument> moved = co_await std::move(moving);
    if (!self)
        co_return;
    if (moved.failure) {
        setError(moved.failure);
        co_return;
    }
    // Once moved, the document belongs to the other list, so it is deselected before this one is
    // loaded again.
    setSelected(std::nullopt);
    QCoro::Task<void> step4 = search(false);
    co_await std::move(step4);
}

QCoro::Task<void> KnowledgeModel::createOrganization() {
    const QPointer<KnowledgeModel> self(this);
    QCoro::Task<Fetched<KnowledgeSpace>> creating =
        fetch<KnowledgeSpace>(QStringLiteral("createOrganization"), QJsonObject());
    Fetched<KnowledgeSpace> created = co_await std::move(creating);
    if (!self)
        co_return;
    if (created.failure) {
        setError(created.failure);
        co_return;
    }
    // Set before the refresh, which keeps a current space it finds in the new catalogue. The other
    // way round, the refresh would settle on the earlier space.
    setSpaceID(created.value->id);
    QCoro::Task<void> step5 = refresh(std::nullopt);
    co_await std::move(step5);
}

QCoro::Task<void> KnowledgeModel::configure(KnowledgeSpace space, QString name,
                                            QList<KnowledgeGrant> grants) {
    const QPointer<KnowledgeModel> self(this);
    // The reply is not decoded, because the refresh below fetches the new state. A refused change
    // throws here, before the refresh; a failure in the refresh itself goes to error().
    QCoro::Task<QByteArray> sending =
        m_request(QStringLiteral("team.knowledge.configure"), knowledgeConfigureParams(space, name, grants));
    co_await std::move(sending);
    if (!self)
        co_return;
    QCoro::Task<void> step6 = refresh(std::nullopt);
    co_await std::move(step6);
}

// Refreshes first so that the catalogue can list the document's space, then reads the document. A
// read that throws leaves the query and deleted flag untouched.
QCoro::Task<void> KnowledgeModel::openDocument(QString documentID) {
    const QPointer<KnowledgeModel> self(this);
    QCoro::Task<void> step7 = refresh(std::nullopt);
    co_await std::move(step7);
    if (!self)
        co_return;
    QCoro::Task<QByteArray> sending = call(QStringLiteral("read"), knowledgeIdParams(documentID));
    QByteArray bytes = co_await std::move(sending);
    KnowledgeDocument document = decodeRecord<KnowledgeDocument>(bytes);
    if (!self)
        co_return;
    // Drops a selection read still in flight, which could otherwise replace the document being
    // opened.
    ++m_documentGeneration;
    // All three are set before the search, which takes its space, query and trash state from them.
    // The empty query lifts any filter left from before.
    setSpaceID(document.spaceId);
    setQuery(QString());
    setDeleted(document.trashed());
    QCoro::Task<void> step8 = search(false);
    co_await std::move(step8);
    if (!self)
        co_return;
    // Selected from the copy already read, since the document need not be on the first page the
    // search brought.
    setSelected(std::move(document));
}

} // namespace kelm
