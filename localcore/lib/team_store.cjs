'use strict';
// The Team's records in the workspace document and the replies built from
// them. Every Team write goes through `put`, `create` or `drop`, which mark
// the change as Team data only: a Team change announces "team.changed", not
// a workspace refresh.

const { randomUUID } = require('node:crypto');
const { CoreError } = require('./protocol.cjs');

const BUSY = new Set(['connecting', 'working', 'waiting']);

const CAPABILITIES = [
  { id: 'project.read', title: 'Read the project', description: 'Read collections, entries and their plans.', defaultEnabled: true },
  { id: 'entries.write', title: 'Edit entries', description: 'Add, rename and move outline entries.', defaultEnabled: true },
  { id: 'work.update', title: 'Update Work progress', description: 'Report progress on started tasks.', defaultEnabled: true },
  { id: 'work.execute', title: 'Start tasks', description: 'Start outline tasks and carry them out.', defaultEnabled: true },
  { id: 'knowledge.read', title: 'Read knowledge', description: 'Read the knowledge documents shared with it.', defaultEnabled: false },
];

const MODELS = [
  {
    id: 'gpt-5-codex',
    model: 'gpt-5-codex',
    displayName: 'GPT-5 Codex',
    isDefault: true,
    supportedReasoningEfforts: [
      { reasoningEffort: 'low', description: 'Fast answers for simple changes.' },
      { reasoningEffort: 'medium', description: 'Balanced speed and depth.' },
      { reasoningEffort: 'high', description: 'Deeper work on hard problems.' },
      { reasoningEffort: 'xhigh', description: 'The most thorough work.' },
    ],
    defaultReasoningEffort: 'medium',
  },
  {
    id: 'gpt-5',
    model: 'gpt-5',
    displayName: 'GPT-5',
    isDefault: false,
    supportedReasoningEfforts: [
      { reasoningEffort: 'minimal', description: 'Quickest replies.' },
      { reasoningEffort: 'low', description: 'Fast answers.' },
      { reasoningEffort: 'medium', description: 'Balanced.' },
      { reasoningEffort: 'high', description: 'Deeper work.' },
    ],
    defaultReasoningEffort: 'medium',
  },
  {
    id: 'gpt-5-codex-max',
    model: 'gpt-5-codex-max',
    displayName: 'GPT-5 Codex Max',
    isDefault: false,
    supportedReasoningEfforts: [
      { reasoningEffort: 'high', description: 'Deep work on hard problems.' },
      { reasoningEffort: 'xhigh', description: 'The most thorough work.' },
      { reasoningEffort: 'max', description: 'Everything it has, for the hardest problems.' },
    ],
    defaultReasoningEffort: 'high',
  },
  // Thinks as long as it needs: its effort cannot be chosen.
  { id: 'codex-mini', model: 'codex-mini', displayName: 'Codex Mini', isDefault: false },
  // Kept for members that chose it; no longer offered.
  {
    id: 'gpt-4.1-codex',
    model: 'gpt-4.1-codex',
    displayName: 'GPT-4.1 Codex',
    isDefault: false,
    hidden: true,
    supportedReasoningEfforts: [{ reasoningEffort: 'medium', description: 'Balanced.' }],
  },
];

// The two account profiles every workspace has: one signed in on this
// computer, one to fall back to when its usage runs out.
const DEFAULT_ACCOUNTS = [
  { id: 'default', name: 'Default', email: 'owner@example.com', signedIn: true },
  { id: 'second', name: 'Second account', email: 'second@example.com', signedIn: true },
];

function mark(ws) {
  ws.markChanged('team.changed');
}

// For Team settings kept outside the lists (account policies, the Codex executable).
function touch(ws) {
  mark(ws);
}

function put(ws, record) {
  ws.noteWrite(record);
  mark(ws);
}

function create(ws, key, record) {
  ws.insert(key, record);
  mark(ws);
  return record;
}

// A member's new conversation: empty, on the default account, with no turn yet.
function createConversation(ws, memberId, { title, status, now }) {
  return create(ws, 'teamConversations', {
    id: randomUUID(),
    memberId,
    title,
    createdAt: now,
    updatedAt: now,
    titleRevision: 1,
    status,
    codexAccountId: 'default',
    accountRevision: 1,
    nextSeq: 1,
    turn: null,
  });
}

function drop(ws, key, predicate) {
  // removeWhere announces a workspace change as well; Team lists are not
  // part of the snapshot, so that refresh is cheap and harmless.
  const removed = ws.removeWhere(key, predicate);
  if (removed.length > 0) mark(ws);
  return removed;
}

function member(ws, id) {
  const found = ws.state.teamMembers.find((record) => record.id === id);
  if (!found) throw new CoreError('This Team member no longer exists.');
  return found;
}

function conversation(ws, memberRecord, id) {
  const wanted = id ?? memberRecord.currentConversationId;
  const found = ws.state.teamConversations.find((record) => record.id === wanted && record.memberId === memberRecord.id);
  if (!found) throw new CoreError('This conversation no longer exists. Open the member again to see its conversations.');
  return found;
}

function messagesOf(ws, conversationId) {
  return ws.state.teamMessages.filter((message) => message.conversationId === conversationId).sort((a, b) => a.seq - b.seq);
}

function accounts(ws) {
  if (ws.state.teamAccounts.length === 0) {
    for (const account of DEFAULT_ACCOUNTS) create(ws, 'teamAccounts', { ...account, createdAt: ws.now(), revision: 1 });
  }
  return ws.state.teamAccounts;
}

function publicMember(record) {
  const { currentConversationId, ...rest } = record;
  return rest;
}

function publicConversation(record) {
  const conversation = {
    id: record.id,
    memberId: record.memberId,
    title: record.title,
    createdAt: record.createdAt,
    updatedAt: record.updatedAt,
    titleRevision: record.titleRevision,
    status: record.status,
  };
  // The last Git check of its folder, which the "Workspace changes" sheet shows.
  if (record.git) conversation.git = record.git;
  return conversation;
}

function publicMessage(record) {
  const { id, conversationId, ...rest } = record;
  return { itemId: id, ...rest };
}

function publicAttachment(record) {
  return {
    id: record.id,
    name: record.name,
    mimeType: record.mimeType,
    path: record.path,
    byteCount: record.byteCount,
    width: record.width,
    height: record.height,
  };
}

function publicApproval(record) {
  const { conversationId, turnId, ...rest } = record;
  return rest;
}

function isUnread(message) {
  return message.kind === 'agentMessage' && message.status === 'completed' && (message.readRevision ?? 0) < (message.contentRevision ?? 1);
}

// A member's status follows its busiest conversation.
function settleMemberStatus(ws, memberRecord) {
  const statuses = ws.state.teamConversations.filter((other) => other.memberId === memberRecord.id).map((other) => other.status);
  const status = ['working', 'waiting', 'connecting'].find((busy) => statuses.includes(busy)) ?? (statuses.includes('ready') ? 'ready' : 'disconnected');
  if (memberRecord.status !== status) {
    memberRecord.status = status;
    put(ws, memberRecord);
  }
}

// A turn under way takes the owner's follow-ups while it works, not while it waits for an answer.
function takesFollowUp(record) {
  return record.status === 'working' && record.turn !== null && record.turn !== undefined && record.turn.phase !== 'waiting';
}

function isBusy(status) {
  return BUSY.has(status);
}

module.exports = {
  CAPABILITIES,
  MODELS,
  put,
  touch,
  create,
  createConversation,
  drop,
  member,
  conversation,
  messagesOf,
  accounts,
  publicMember,
  publicConversation,
  publicMessage,
  publicAttachment,
  publicApproval,
  settleMemberStatus,
  isBusy,
  takesFollowUp,
  isUnread,
};
