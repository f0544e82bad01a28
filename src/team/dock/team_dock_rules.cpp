#include "team/dock/team_dock_rules.h"

#include "core/core_error.h"
#include "model/count_text.h"
#include "model/json_decoder.h"
#include "model/text_parts.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace kelm {

namespace {

const QString dockWorking = QStringLiteral("working");
const QString dockConnecting = QStringLiteral("connecting");

struct DockFeedbackReply {
    QList<TeamApproval> questions;
};

void decode(const JsonValue &value, DockFeedbackReply &out) {
    const JsonObject object(value);
    object.read("questions", out.questions);
}

// The reply as an object, a JSON value of another kind counting as an empty one.
QByteArray dockObjectBytes(const QByteArray &reply) {
    JsonParserLease lease;
    const simdjson::dom::element root = parseJson(lease.parser(), reply);
    return root.is_object() ? reply : QByteArrayLiteral("{}");
}

} // namespace

void decode(const JsonValue &value, WorkspaceProblem &out) {
    const JsonObject object(value);
    object.read("path", out.path);
    object.read("problem", out.problem);
    object.read("canMarkRemoved", out.canMarkRemoved);
    object.read("restorable", out.restorable);
}

QString TeamActivityPresentation::fingerprint(const TeamOverviewConversation &conversation) {
    const QString input =
        conversation.inputKey ? *conversation.inputKey : conversation.inputReasons.join(QLatin1Char('|'));
    return input + QLatin1Char(':') + conversation.replyKey.value_or(QString());
}

QString TeamActivityPresentation::label(const TeamOverviewConversation &conversation) {
    if (conversation.needsInput)
        return joinedParts(conversation.inputReasons);
    if (conversation.unreadCount >= 1)
        return QString::number(conversation.unreadCount) + QStringLiteral(" unread");
    if (conversation.status == dockConnecting)
        return QStringLiteral("Connecting");
    return QStringLiteral("Working");
}

bool dockConversationWorking(const TeamOverviewConversation &conversation) {
    return conversation.status == dockWorking || conversation.status == dockConnecting;
}

bool dockConversationActive(const TeamOverviewConversation &conversation) {
    return conversation.needsInput || conversation.unreadCount > 0 || dockConversationWorking(conversation);
}

bool dockMemberActive(const TeamOverviewMember &member) {
    return member.needsInputCount > 0 || member.unreadCount > 0 ||
           std::any_of(member.conversations.cbegin(), member.conversations.cend(), dockConversationActive);
}

QList<const TeamOverviewMember *> dockActiveMembers(const QList<TeamOverviewMember> &members) {
    QList<const TeamOverviewMember *> active;
    for (const TeamOverviewMember &member : members) {
        if (dockMemberActive(member))
            active.append(&member);
    }
    return active;
}

QString dockPlace(const TeamOverviewMember &member, const QList<Project> &projects) {
    if (member.role == QStringLiteral("chief_of_staff"))
        return QStringLiteral("Organization");
    if (member.projectId) {
        for (const Project &project : projects) {
            if (project.id == *member.projectId)
                return project.name;
        }
    }
    return QStringLiteral("Project");
}

QString dockSignature(const QList<TeamOverviewMember> &members) {
    QString signature;
    bool first = true;
    for (const TeamOverviewMember &member : members) {
        for (const TeamOverviewConversation &conversation : member.conversations) {
            if (!first)
                signature += QLatin1Char('|');
            first = false;
            signature += member.id + QLatin1Char(':') + conversation.id + QLatin1Char(':') +
                         conversation.status.value_or(QString()) + QLatin1Char(':') +
                         conversation.inputKey.value_or(QString()) + QLatin1Char(':') +
                         conversation.replyKey.value_or(QString()) + QLatin1Char(':') +
                         QString::number(conversation.unreadCount);
        }
    }
    return signature;
}

TeamTab dockCurrentTab(const TeamTab &tab, const TeamOverviewMember *member, const QList<Project> &projects) {
    TeamTab current = tab;
    if (member) {
        current.memberName = member->name;
        current.projectID = member->projectId;
        if (member->role == QStringLiteral("chief_of_staff") || !member->projectId) {
            current.projectName = QStringLiteral("Organization");
            return current;
        }
    }
    if (current.projectID) {
        for (const Project &project : projects) {
            if (project.id == *current.projectID) {
                current.projectName = project.name;
                break;
            }
        }
    }
    return current;
}

QList<TeamTab> dockTabs(const TeamTabs &tabs, const QList<TeamOverviewMember> &members,
                        const QList<Project> &projects) {
    QList<TeamTab> out = tabs.tabs();
    QSet<QString> seen;
    seen.reserve(out.size() + members.size());
    for (const TeamTab &tab : out)
        seen.insert(tab.id());
    for (const TeamOverviewMember *member : dockActiveMembers(members)) {
        for (const TeamOverviewConversation &conversation : member->conversations) {
            if (!dockConversationActive(conversation))
                continue;
            const QString id = member->id + QLatin1Char('/') + conversation.id;
            if (seen.contains(id))
                continue;
            seen.insert(id);
            const auto dismissed = tabs.dismissedActivity().constFind(id);
            if (dismissed != tabs.dismissedActivity().constEnd() &&
                *dismissed == TeamActivityPresentation::fingerprint(conversation))
                continue;
            out.append(TeamTab{member->id, conversation.id, member->name, conversation.title,
                               member->projectId, dockPlace(*member, projects)});
        }
    }
    return out;
}

QString dockSummary(qsizetype openTabs, const QList<TeamOverviewMember> &members) {
    qint64 needInput = 0;
    qint64 unread = 0;
    for (const TeamOverviewMember *member : dockActiveMembers(members)) {
        needInput += member->needsInputCount;
        unread += member->unreadCount;
    }
    return QStringLiteral("Conversations · %1 open · %2 · %3 unread")
        .arg(openTabs)
        .arg(countText(needInput, QStringLiteral("needs input"), QStringLiteral("need input")))
        .arg(unread);
}

const TeamOverviewMember *dockFindMember(const QList<TeamOverviewMember> &members, const QString &id) {
    for (const TeamOverviewMember &member : members) {
        if (member.id == id)
            return &member;
    }
    return nullptr;
}

const TeamOverviewConversation *dockFindConversation(const TeamOverviewMember *member, const QString &id) {
    if (!member)
        return nullptr;
    for (const TeamOverviewConversation &conversation : member->conversations) {
        if (conversation.id == id)
            return &conversation;
    }
    return nullptr;
}

std::optional<TeamOverviewConversation> dockConversation(const QList<TeamOverviewMember> &members,
                                                         const std::optional<DockSession> &selected) {
    if (!selected)
        return std::nullopt;
    if (const TeamOverviewConversation *found =
            dockFindConversation(dockFindMember(members, selected->memberID), selected->conversationID))
        return *found;
    TeamOverviewConversation standAlone;
    standAlone.id = selected->conversationID;
    standAlone.title = selected->title;
    return standAlone;
}

QList<TeamAttentionItem> dockUnacknowledged(const TeamOverviewConversation &conversation) {
    QList<TeamAttentionItem> open;
    for (const TeamAttentionItem &item : conversation.attentionItems.value_or(QList<TeamAttentionItem>())) {
        if (!item.acknowledged)
            open.append(item);
    }
    return open;
}

std::optional<QString> dockReasonsLine(const TeamOverviewConversation &conversation) {
    if (!conversation.needsInput || conversation.attentionItems)
        return std::nullopt;
    return joinedParts(conversation.inputReasons) + QStringLiteral(". Open the session to review.");
}

QList<TeamApproval> dockParseFeedbackQuestions(const QByteArray &reply) {
    return decodeRecord<DockFeedbackReply>(dockObjectBytes(reply)).questions;
}

DockAttention dockAttention(const QList<TeamAttentionItem> &items,
                            const QList<WorkFeedbackRequest> &requests) {
    DockAttention out;
    for (const TeamAttentionItem &item : items) {
        if (!item.acknowledged && item.kind != QStringLiteral("work") &&
            item.kind != QStringLiteral("question"))
            out.reminders.append(item);
    }
    for (const WorkFeedbackRequest &request : requests) {
        if (request.kind == QStringLiteral("approval")) {
            out.approvals.append(request);
            continue;
        }
        if (request.kind != QStringLiteral("feedback"))
            continue;
        std::optional<TeamAttentionItem> first;
        bool acknowledged = false;
        for (const TeamAttentionItem &item : items) {
            if (item.runId != request.runId)
                continue;
            if (!first)
                first = item;
            acknowledged = acknowledged || item.acknowledged;
        }
        if (!acknowledged)
            out.feedback.append(DockFeedbackRow{request, first});
    }
    return out;
}

TeamQuestionDraftKey dockFeedbackKey(const TeamConversationKey &conversation,
                                     const WorkFeedbackRequest &request) {
    return TeamQuestionDraftKey{conversation, QStringLiteral("work-feedback:") + request.runId,
                                request.question};
}

QString dockFeedbackMessage(const WorkFeedbackRequest &request, const QString &answer) {
    return QStringLiteral("Feedback on ") + request.title + QStringLiteral(" (run ") + request.runId +
           QStringLiteral("):\n") + request.question + QStringLiteral("\n\n") + answer;
}

bool dockReplyUnread(const TeamMessage &message) {
    if (!message.contentRevision)
        return false;
    if (message.readRevision)
        return *message.readRevision < *message.contentRevision;
    return *message.contentRevision > 0;
}

void dockMergeUnread(QList<TeamMessage> &loaded, const QList<TeamMessage> &page) {
    for (const TeamMessage &incoming : page) {
        const auto existing = std::find_if(loaded.begin(), loaded.end(), [&](const TeamMessage &message) {
            return message.seq == incoming.seq;
        });
        if (existing == loaded.end()) {
            loaded.append(incoming);
            continue;
        }
        TeamMessage replacement = incoming;
        if (existing->contentRevision == incoming.contentRevision)
            replacement.readRevision =
                std::max(existing->readRevision.value_or(0), incoming.readRevision.value_or(0));
        *existing = replacement;
    }
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const TeamMessage &a, const TeamMessage &b) { return a.seq < b.seq; });
}

QList<TeamMessage> dockVisibleUnread(const QList<TeamMessage> &loaded, const QMap<qint64, qreal> &markers,
                                     const QRectF &viewport, bool foreground) {
    QList<TeamMessage> visible;
    if (!foreground || viewport.height() <= 0)
        return visible;
    for (const TeamMessage &message : loaded) {
        const auto marker = markers.constFind(message.seq);
        if (marker == markers.constEnd() || !dockReplyUnread(message))
            continue;
        if (viewport.top() <= *marker && *marker <= viewport.bottom())
            visible.append(message);
    }
    return visible;
}

QString dockReadKey(const QList<TeamMessage> &visible) {
    QStringList parts;
    for (const TeamMessage &message : visible)
        parts.append(QString::number(message.seq) + QLatin1Char(':') +
                     QString::number(message.contentRevision.value_or(0)));
    return parts.join(QLatin1Char('|'));
}

WorkspaceProblem WorkspaceProblem::parse(const QByteArray &reply) {
    return decodeRecord<WorkspaceProblem>(dockObjectBytes(reply));
}

WorkspaceRemedy workspaceRemedy(const WorkspaceProblem &problem) {
    if (problem.canMarkRemoved)
        return WorkspaceRemedy::MarkRemoved;
    if (problem.restorable)
        return WorkspaceRemedy::Restore;
    if (problem.problem)
        return WorkspaceRemedy::Advice;
    return WorkspaceRemedy::None;
}

} // namespace kelm
