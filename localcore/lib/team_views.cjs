'use strict';
// The Team's replies that gather every area: "team.state" for one
// conversation and "team.overview" for the organization. They sit above the
// areas so the store beneath them needs none of its callers.

const store = require('./team_store.cjs');
const runtime = require('./team_runtime.cjs');
const teamAccounts = require('./team_accounts.cjs');
const batches = require('./team_batches.cjs');
const workspace = require('./team_workspace.cjs');
const dock = require('./team_dock.cjs');

const PAGE_SIZE = 100;

// The reply of "team.state": the conversation and the newest page of its
// transcript, or the page before `before`.
function stateOf(ws, memberRecord, record, before) {
  const all = store.messagesOf(ws, record.id);
  const older = before === null ? all : all.filter((message) => message.seq < before);
  const page = older.slice(Math.max(0, older.length - PAGE_SIZE));
  const account = store.accounts(ws).find((candidate) => candidate.id === (record.codexAccountId ?? 'default'));
  const state = {
    codexExecutable: runtime.configured(ws) || 'codex',
    conversations: ws.state.teamConversations
      .filter((other) => other.memberId === memberRecord.id)
      .sort((a, b) => a.createdAt.localeCompare(b.createdAt))
      .map(store.publicConversation),
    conversationId: record.id,
    messages: page.map(store.publicMessage),
    unreadCount: all.filter(store.isUnread).length,
    status: record.status,
    activeConversationId: memberRecord.currentConversationId,
    codexAccountId: account?.id,
    accountRevision: record.accountRevision ?? 1,
    models: store.MODELS,
    approvals: ws.state.teamApprovals.filter((approval) => approval.conversationId === record.id).map(store.publicApproval),
    // The same requests the overview lists: an answer typed in the dock is kept while its request is here.
    workFeedback: dock.workFeedbackOf(ws, record),
    draftAttachments: ws.state.teamAttachments
      .filter((attachment) => attachment.conversationId === record.id && attachment.messageSeq === undefined)
      .map(store.publicAttachment),
    contextTokens: all.reduce((sum, message) => sum + message.text.length, 0),
    contextWindow: 272000,
    workspacePath: memberRecord.repositoryPath,
  };
  if (page.length > 0 && page[0].seq > 1 && older.length > page.length) state.nextBefore = page[0].seq;
  if (account?.signedIn) state.account = { type: 'chatgpt', email: account.email, planType: 'plus' };
  if (record.error) state.error = record.error;
  if (record.accountWarning) {
    state.accountWarning = record.accountWarning;
    const next = store.accounts(ws).find((candidate) => candidate.id !== (record.codexAccountId ?? 'default') && candidate.signedIn);
    if (next) state.nextCodexAccount = teamAccounts.profileOf(ws, next);
  }
  if (record.turn && record.turn.phase !== 'waiting') state.activeTurnStartedAt = record.turn.startedAt;
  if (store.isBusy(record.status)) state.canSendFollowUp = store.takesFollowUp(record);
  Object.assign(state, teamAccounts.stateFields(ws, memberRecord, record));
  Object.assign(state, batches.stateFields(ws, record.id));
  Object.assign(state, workspace.stateFields(ws, memberRecord, record));
  return state;
}

function overviewOf(ws) {
  return {
    members: ws.state.teamMembers.map((record) => {
      const conversations = ws.state.teamConversations.filter((other) => other.memberId === record.id);
      const summaries = conversations.map((other) => {
        const pending = ws.state.teamApprovals.filter((approval) => approval.conversationId === other.id);
        const unread = store.messagesOf(ws, other.id).filter(store.isUnread);
        const workFeedback = dock.workFeedbackOf(ws, other);
        const asks = workFeedback.filter((request) => request.kind === 'feedback');
        const attentionItems = workspace.attentionOf(ws, other);
        // A broken workspace needs the owner until the reminder is hidden.
        const folders = attentionItems.filter((item) => item.kind === 'workspace' && !item.acknowledged);
        // A loop's run that asked a question waits for the owner's answer in this conversation.
        const loops = ws.state.occurrences.filter((occurrence) => occurrence.dispatchState === 'waiting' && occurrence.conversationId === other.id);
        const summary = {
          id: other.id,
          title: other.title,
          updatedAt: other.updatedAt,
          status: other.status,
          unreadCount: unread.length,
          needsInput: pending.length + asks.length + folders.length + loops.length > 0,
          inputReasons: [
            ...pending.map((approval) => approval.title),
            ...asks.map((request) => `Feedback on ${request.title}`),
            ...folders.map((item) => item.title),
            ...loops.map((occurrence) => `Answer for ${occurrence.title}`),
          ],
          workFeedback,
          attentionItems,
        };
        const inputs = [...pending.map((approval) => approval.id), ...asks.map((request) => `run:${request.runId}:${request.question}`), ...folders.map((item) => `${item.id}@${item.version}`), ...loops.map((occurrence) => `loop:${occurrence.id}`)];
        if (inputs.length > 0) summary.inputKey = inputs.join(',');
        // The latest reply's key changes also while it grows or is edited.
        const last = unread.at(-1);
        if (last) summary.replyKey = `${other.id}:${last.seq}:${last.contentRevision ?? 1}:${last.text.length}`;
        return summary;
      });
      const overview = {
        id: record.id,
        projectId: record.projectId,
        name: record.name,
        status: record.status,
        role: record.role,
        emoji: record.emoji,
        conversationId: record.currentConversationId,
        revoked: record.revoked,
        unreadCount: summaries.reduce((sum, summary) => sum + summary.unreadCount, 0),
        needsInputCount: summaries.reduce((sum, summary) => sum + (summary.needsInput ? 1 : 0), 0),
        conversations: summaries,
      };
      return overview;
    }),
  };
}

module.exports = { PAGE_SIZE, stateOf, overviewOf };
