// Application links ("kelm://entry/…", "kelm://knowledge/…", "kelm://team/…/…") and opening
// conversations.
#include "state/navigator.h"

#include "core/core_calling.h"
#include "core/core_error.h"
#include "core/failure_text.h"
#include "core/reply_object.h"
#include "core/uuid_text.h"
#include "knowledge/knowledge_model.h"
#include "model/decode_core_response.h"
#include "platform/detached_task.h"
#include "state/navigation.h"
#include "state/outline_editor.h"
#include "state/snapshot_store.h"
#include "state/team_bridge.h"
#include "team/model/team_model.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

namespace kelm {

namespace {

// A link as written: scheme and host keep their letter case, which QUrl would fold.
struct LinkParts {
    QString scheme;
    QString host;
    QStringList components;
    bool hasUserInfo = false;
    bool hasQuery = false;
    bool hasFragment = false;
};

// The authority of "scheme://authority/…" as written, or nothing without the "//". Read from the text, not
// from QUrl, so that a link QUrl refuses still tells which kind of thing it meant.
std::optional<QString> writtenAuthority(const QString &text) {
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon <= 0 || text.mid(colon + 1, 2) != QLatin1String("//"))
        return std::nullopt;
    QString authority = text.mid(colon + 3);
    const qsizetype end = authority.indexOf(QRegularExpression(QString::fromUtf8("[/?#]")));
    if (end >= 0)
        authority.truncate(end);
    return authority;
}

// Drops the user info up to the last "@" and then the port from the last colon, so "me@team:80"
// gives "team".
QString hostOfAuthority(const QString &authority) {
    QString host = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
    if (const qsizetype port = host.lastIndexOf(QLatin1Char(':')); port >= 0)
        host.truncate(port);
    return host;
}

// QUrl decides whether the link is well formed and supplies path, query and fragment. Scheme and
// host are cut from the text instead, because QUrl would hand them back in lower case.
std::optional<LinkParts> parseLink(const QString &text) {
    const QUrl url(text, QUrl::StrictMode);
    const std::optional<QString> authority = writtenAuthority(text);
    if (!url.isValid() || !authority)
        return std::nullopt;
    LinkParts parts;
    parts.scheme = text.left(text.indexOf(QLatin1Char(':')));
    parts.hasUserInfo = authority->contains(QLatin1Char('@'));
    parts.host = hostOfAuthority(*authority);
    // Empty parts are skipped, so a trailing slash does not count: "/x" and "/x/" both give the
    // one component "x".
    parts.components = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts.hasQuery = url.hasQuery();
    parts.hasFragment = url.hasFragment();
    return parts;
}

// The reply of "system.resolveLink".
struct Destination {
    QString kind;
    QString id;
    std::optional<QString> projectId;
};

void decode(const JsonValue &value, Destination &out) {
    JsonObject object(value);
    object.read("kind", out.kind);
    object.read("id", out.id);
    object.read("projectId", out.projectId);
}

const QString unsupportedLink = QString::fromUtf8(
    "This Kelm link is not supported. Ask for a link to the document, entry, or conversation.");
const QString locateMethod = QStringLiteral("team.locate");

QJsonObject resolveLinkParams(const QString &kind, const QString &id) {
    QJsonObject params;
    params.insert(QString::fromUtf8("id"), id);
    params.insert(QString::fromUtf8("kind"), kind);
    return params;
}

QJsonObject locateParams(const QString &memberID, const QString &conversationID) {
    QJsonObject params;
    params.insert(QString::fromUtf8("memberId"), memberID);
    params.insert(QString::fromUtf8("conversationId"), conversationID);
    return params;
}

} // namespace

void Navigator::openKelmLink(const QString &link) {
    // Every link whose host is "team" is a conversation link, also one QUrl refuses: that one is an invalid
    // conversation link rather than an unsupported kind.
    const std::optional<QString> authority = writtenAuthority(link);
    // Only the host is looked at here, so a link with another scheme but the host "team" also goes
    // to openTeamSession, which refuses it as an invalid conversation link.
    if (authority && hostOfAuthority(*authority) == QLatin1String("team")) {
        openTeamSession(link, false, nullptr);
        return;
    }
    const std::optional<LinkParts> parts = parseLink(link);
    if (!parts || parts->scheme.toLower() != QLatin1String("kelm") ||
        (parts->host != QLatin1String("entry") && parts->host != QLatin1String("knowledge")) ||
        parts->components.size() != 1 || !isUuidText(parts->components.first()) || parts->hasUserInfo ||
        parts->hasQuery || parts->hasFragment) {
        m_store.setErrorMessage(unsupportedLink);
        return;
    }
    // Drafts are committed before resolveLink starts, because its first step is to wait for the
    // outline's writes.
    m_outline.commitInlineDrafts();
    detach(resolveLink(parts->host, parts->components.first()), "Opening a link");
}

// The arguments are taken by value: the coroutine outlives the call in openKelmLink, and
// references to that caller's strings would dangle after the first suspension.
QCoro::Task<void> Navigator::resolveLink(QString kind, QString id) {
    // The window can be closed during any wait below. The pointer turns null when the navigator is
    // destroyed, so it is tested after each co_await before a member is touched.
    const QPointer<Navigator> self(this);
    const QString refusal =
        QString::fromUtf8("Save or discard pending outline changes before opening this link.");
    QCoro::Task<bool> settling = m_outline.outlineWritesSettled(refusal);
    const bool settled = co_await std::move(settling);
    if (!settled || !self)
        co_return;
    // The local shared pointer keeps the client alive across the wait, as callAndDecode is given
    // only a reference to it.
    const std::shared_ptr<DesktopCoreCalling> client = m_store.sharedClient();
    const QJsonObject params = resolveLinkParams(kind, id);
    std::optional<Destination> destination;
    std::optional<QString> failure;
    try {
        QCoro::Task<Destination> resolving =
            callAndDecode<Destination>(*client, "system.resolveLink", params);
        Destination resolved = co_await std::move(resolving);
        destination.emplace(std::move(resolved));
    } catch (const std::exception &error) {
        // The failure is kept as text and told after the handler, so that the one test of self
        // below covers success and failure alike.
        failure = failureText(error);
    }
    if (!self)
        co_return;
    if (failure) {
        m_store.setErrorMessage(*failure);
        co_return;
    }
    // The kind in the reply decides where to go, not the host of the link: what the core answers
    // for an "entry" link may still lead to a document.
    if (destination->kind == QLatin1String("knowledge")) {
        const QString documentID = destination->id;
        try {
            QCoro::Task<void> opening = m_bridge.knowledge().openDocument(documentID);
            co_await std::move(opening);
        } catch (const std::exception &error) {
            failure = failureText(error);
        }
        if (!self)
            co_return;
        if (failure)
            m_store.setErrorMessage(*failure);
        else
            setNavigation(QString::fromUtf8("knowledge"));
        co_return;
    }
    if (!destination->projectId)
        co_return;
    const QString projectID = *destination->projectId;
    m_store.setSelectedProjectID(projectID);
    setOrganizationMode(false);
    co_await m_store.refresh();
    // Another project may have been selected during the refresh, or the connection lost. Going on
    // then would look for the entry in the wrong project's snapshot, so the link is dropped
    // without a message.
    if (!self || !m_store.connected() || m_store.snapshot().projectId != projectID)
        co_return;
    const QList<Entry> &entries = m_store.snapshot().entries;
    const auto found = std::find_if(entries.cbegin(), entries.cend(),
                                    [&](const Entry &entry) { return entry.id == destination->id; });
    if (found == entries.cend()) {
        m_store.setErrorMessage(QString::fromUtf8("This entry is no longer available."));
        co_return;
    }
    // A copy, since the iterator points into the store's list, and setNavigation runs change
    // handling before the entry is used for the last time.
    const Entry entry = *found;
    setNavigation((entry.placement == QLatin1String("roadmap")
                       ? navigation::roadmap(entry.collectionId)
                       : navigation::collections(entry.collectionId)));
    m_outline.showEntryDetails(entry);
}

// Checks the link and moves to the member's Team page at once, then leaves the slow part to
// openConversation. A refused link reports false through finish here; otherwise completion is
// handed on and openConversation reports, so the caller hears once.
void Navigator::openTeamSession(const QString &link, bool keepOpen, std::function<void(bool)> completion) {
    const auto finish = [completion](bool opened) {
        if (completion)
            completion(opened);
    };
    const std::optional<LinkParts> parts = parseLink(link);
    if (!parts || parts->scheme != QLatin1String("kelm") || parts->host != QLatin1String("team") ||
        parts->components.size() != 2 || !isUuidText(parts->components.at(0)) ||
        !isUuidText(parts->components.at(1))) {
        m_store.setErrorMessage(QString::fromUtf8("This conversation link is invalid."));
        finish(false);
        return;
    }
    const QString memberID = parts->components.at(0);
    const QString conversationID = parts->components.at(1);
    m_outline.commitInlineDrafts();
    setOpeningTeamMemberID(memberID);
    setNavigation(navigation::team(memberID));
    // Taken after setNavigation on purpose: moves renew the request, so a token captured before
    // this method's own move would already be stale and openConversation would give up.
    const QUuid token = renewNavigationRequest();
    m_team.prepareSelection(memberID, conversationID);
    detach(openConversation(memberID, conversationID, keepOpen, token, std::move(completion)),
           "Opening a conversation");
}

// Waits for the outline writer, asks the core which project the conversation belongs to, moves the
// window there and loads it. After each wait the token is compared again, and a newer move makes
// this one stop. Each way out calls finish once, also when the navigator is gone.
QCoro::Task<void> Navigator::openConversation(QString memberID, QString conversationID, bool keepOpen,
                                              QUuid token, std::function<void(bool)> completion) {
    const QPointer<Navigator> self(this);
    const auto finish = [&completion](bool opened) {
        if (completion)
            completion(opened);
    };
    // self is tested first, so the request of a destroyed navigator is not read.
    const auto current = [&] { return self && self->m_navigationRequest == token; };
    // Clears the opening member only while this request is the latest one. Otherwise it would wipe
    // the member that a newer openTeamSession has just set. It also runs after finish, whose
    // completion may itself have moved the window, and so it checks again.
    const auto endOpening = [&] {
        if (current())
            setOpeningTeamMemberID(std::nullopt);
    };

    QCoro::Task<bool> writer = m_outline.waitForOutlineWriter();
    const bool alive = co_await std::move(writer);
    if (!alive || !self) {
        finish(false);
        co_return;
    }
    if (!current()) {
        finish(false);
        co_return;
    }
    if (!m_outline.outlineChanges().isEmpty()) {
        m_team.setLoading(false);
        m_team.setError(
            QString::fromUtf8("Save or discard pending outline changes before opening a conversation."));
        finish(false);
        endOpening();
        co_return;
    }

    const std::shared_ptr<CoreCalling> client = m_team.sharedClient();
    const QJsonObject params = locateParams(memberID, conversationID);
    QJsonObject located;
    std::optional<QString> failure;
    try {
        QCoro::Task<QByteArray> locating = client->call(locateMethod, params);
        const QByteArray bytes = co_await std::move(locating);
        // Read inside the try, so that an exception from reading the reply is handled like a
        // failed call.
        located = readReplyObject(bytes);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (failure) {
        if (current()) {
            // The Team area, where the conversation was to open, says why; an alert would say it twice.
            m_team.setLoading(false);
            m_team.setError(*failure);
            finish(false);
            endOpening();
        } else {
            // The owner has moved on, so the failure is not shown in the Team area, which may by
            // now belong to another conversation; only the completion hears of it.
            finish(false);
        }
        co_return;
    }
    if (!current()) {
        finish(false);
        co_return;
    }

    const QJsonValue projectValue = located.value(QString::fromUtf8("projectId"));
    // A missing or null "projectId" is not a string, and the conversation is then opened in the
    // organization views.
    if (projectValue.isString()) {
        const QString projectID = projectValue.toString();
        setOrganizationMode(false);
        // Both have to match. If project B is selected while the snapshot is still that of A, the
        // refresh is needed although the selection is already right.
        if (m_store.selectedProjectID() != projectID || m_store.snapshot().projectId != projectID) {
            prepareProject(projectID);
            // Detached, so the conversation loads without waiting for the project's snapshot.
            detach(m_store.refresh(), "The refresh for a conversation's project");
        }
    } else {
        setOrganizationMode(true);
    }

    m_team.prepareSelection(memberID, conversationID);
    // QCoro tasks start running when they are created, so the member list and the conversation
    // load side by side; the two awaits below only collect their ends.
    QCoro::Task<void> members = m_team.refreshMembers();
    QCoro::Task<void> loading = m_team.load(memberID, conversationID);
    co_await std::move(loading);
    co_await std::move(members);
    if (!self) {
        finish(false);
        co_return;
    }

    if (!current()) {
        finish(false);
    } else if (m_team.memberId() == memberID && m_team.state() &&
               m_team.state()->conversationId == conversationID) {
        // Reached only when the team model still holds exactly this member and conversation, as
        // another selection may have replaced them during the load. The tab is recorded before
        // finish(true), which promises that it was. Connecting follows on its own, and its outcome
        // does not change the answer.
        m_bridge.recordConversationTab(memberID, *m_team.state(), true, keepOpen);
        finish(true);
        // The lambda captures nothing and gets its values as parameters. The lambda object is gone
        // at the end of this statement, while parameters are copied into the coroutine's frame and
        // survive its waits.
        detach(
            [](QPointer<Navigator> navigator, QString member) -> QCoro::Task<void> {
                if (!navigator)
                    co_return;
                const bool agentAccess = navigator->m_store.snapshot().agentAccess;
                co_await navigator->m_team.connectLoadedConversation(member, agentAccess);
            }(self, memberID),
            "Connecting a conversation");
    } else {
        // A failed load is already said in the Team area.
        if (!m_team.error())
            m_store.setErrorMessage(QString::fromUtf8("The conversation could not be opened. Try again."));
        finish(false);
    }
    endOpening();
}

// With a conversation, the member is opened through the same path as a written link, including its
// checks. Without one, or when the ids do not form a valid URL, the member's project is selected
// and refreshed first and the plain Team page shown afterwards.
void Navigator::openOverviewMember(const TeamOverviewMember &member) {
    if (member.conversationId) {
        const QString link =
            QString::fromUtf8("kelm://team/") + member.id + QLatin1Char('/') + *member.conversationId;
        if (QUrl(link, QUrl::StrictMode).isValid()) {
            openTeamSession(link, false, nullptr);
            return;
        }
    }
    detach(
        [](QPointer<Navigator> self, TeamOverviewMember member) -> QCoro::Task<void> {
            // No test is needed yet: the task starts at once with a pointer just made from this.
            // After the refresh the navigator may be gone.
            self->m_store.setSelectedProjectID(member.projectId);
            co_await self->m_store.refresh();
            if (self)
                self->setNavigation(navigation::team(member.id));
        }(this, member),
        "Opening a member's Team page");
}

} // namespace kelm
