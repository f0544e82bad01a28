// The activity dock's rules, kept apart from its widgets: which conversations have activity, the chips the
// bar draws, the texts it shows, which questions, reminders and requests the panel lists, and when a reply
// counts as read.
#pragma once

#include "model/project.h"
#include "model/team_conversation_key.h"
#include "model/team_overview_member.h"
#include "model/team_question_records.h"
#include "model/team_records.h"
#include "team/model/team_tabs.h"

#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>

#include <optional>

namespace kelm {

// The conversation the activity panel shows; the title takes part, so a renamed conversation is another
// session and a late result for the old title is dropped.
struct DockSession {
    QString memberID;
    QString conversationID;
    QString title;

    bool operator==(const DockSession &) const = default;
};

namespace TeamActivityPresentation {
// The conversation's outstanding activity, as remembered when the owner dismisses it.
QString fingerprint(const TeamOverviewConversation &conversation);
// A short description of the activity for menus and tooltips.
QString label(const TeamOverviewConversation &conversation);
} // namespace TeamActivityPresentation

bool dockConversationActive(const TeamOverviewConversation &conversation);
bool dockConversationWorking(const TeamOverviewConversation &conversation);
bool dockMemberActive(const TeamOverviewMember &member);
// The members with activity, in overview order.
QList<const TeamOverviewMember *> dockActiveMembers(const QList<TeamOverviewMember> &members);
// "Organization", the member's project name, or "Project" when that project is not known here.
QString dockPlace(const TeamOverviewMember &member, const QList<Project> &projects);
// Changes whenever a value the panel's questions depend on changes.
QString dockSignature(const QList<TeamOverviewMember> &members);
// The tab with the names it shows now: the member's and its project's as the overview and the projects
// have them, the names saved with the tab only while those are not loaded.
TeamTab dockCurrentTab(const TeamTab &tab, const TeamOverviewMember *member, const QList<Project> &projects);
// The open tabs, then a transient tab for each active conversation that is not open and whose activity
// the owner has not dismissed as it stands.
QList<TeamTab> dockTabs(const TeamTabs &tabs, const QList<TeamOverviewMember> &members,
                        const QList<Project> &projects);
// The collapsed bar's line: "Conversations · 3 open · 3 need input · 4 unread".
QString dockSummary(qsizetype openTabs, const QList<TeamOverviewMember> &members);
const TeamOverviewMember *dockFindMember(const QList<TeamOverviewMember> &members, const QString &id);
const TeamOverviewConversation *dockFindConversation(const TeamOverviewMember *member, const QString &id);
// The selected conversation as the overview has it, or a stand-alone record with nothing outstanding.
std::optional<TeamOverviewConversation> dockConversation(const QList<TeamOverviewMember> &members,
                                                         const std::optional<DockSession> &selected);

// ----- The panel -----------------------------------------------------------------------------------------
QList<TeamAttentionItem> dockUnacknowledged(const TeamOverviewConversation &conversation);
// "a · b. Open the session to review." for a conversation needing input whose core sent no attention
// list at all; none otherwise.
std::optional<QString> dockReasonsLine(const TeamOverviewConversation &conversation);
// The "questions" of a "team.feedback" reply; throws CoreError naming what is wrong.
QList<TeamApproval> dockParseFeedbackQuestions(const QByteArray &reply);

// ----- The session attention list ------------------------------------------------------------------------
struct DockFeedbackRow {
    WorkFeedbackRequest request;
    std::optional<TeamAttentionItem> attention; // the first item of the same run, of any kind
};
struct DockAttention {
    QList<TeamAttentionItem> reminders; // open, neither "work" nor "question"
    QList<DockFeedbackRow> feedback;
    QList<WorkFeedbackRequest> approvals;
};
DockAttention dockAttention(const QList<TeamAttentionItem> &items,
                            const QList<WorkFeedbackRequest> &requests);

// ----- Work feedback ---------------------------------------------------------------------------------------
TeamQuestionDraftKey dockFeedbackKey(const TeamConversationKey &conversation,
                                     const WorkFeedbackRequest &request);
// "Feedback on <title> (run <runId>):\n<question>\n\n<answer>", the answer as typed.
QString dockFeedbackMessage(const WorkFeedbackRequest &request, const QString &answer);

// ----- Unread replies --------------------------------------------------------------------------------------
bool dockReplyUnread(const TeamMessage &message);
// Merges a page into the loaded replies, in `seq` order; a read mark made here survives a page the core
// produced before it recorded the mark.
void dockMergeUnread(QList<TeamMessage> &loaded, const QList<TeamMessage> &page);
// The unread replies whose marker lies in the viewport, both ends included; none in the background or in a
// viewport without height.
QList<TeamMessage> dockVisibleUnread(const QList<TeamMessage> &loaded, const QMap<qint64, qreal> &markers,
                                     const QRectF &viewport, bool foreground);
QString dockReadKey(const QList<TeamMessage> &visible);

// ----- Workspace problems ----------------------------------------------------------------------------------
struct WorkspaceProblem {
    QString path;
    std::optional<QString> problem;
    bool canMarkRemoved = false;
    bool restorable = false;

    // Throws CoreError; a reply that is JSON but not an object decodes as an empty one and fails on "path".
    static WorkspaceProblem parse(const QByteArray &reply);
};
void decode(const JsonValue &value, WorkspaceProblem &out);

enum class WorkspaceRemedy { MarkRemoved, Restore, Advice, None };
WorkspaceRemedy workspaceRemedy(const WorkspaceProblem &problem);

} // namespace kelm
