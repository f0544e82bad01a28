'use strict';
// A conversation's working folder and what hangs off it: worktrees archived
// and restored, the member's worktree setting, the Git status of the folder,
// reminders the owner can hide, integration requests the owner has seen, and
// the pending questions the activity dock loads. The checkouts themselves,
// real Git worktrees, are made and archived in worktrees.cjs.

const fs = require('node:fs');
const path = require('node:path');
const { CoreError, isPlainObject } = require('./protocol.cjs');
const { requireString, requireBoolean, requireArray, has } = require('./params.cjs');
const store = require('./team_store.cjs');
const worktrees = require('./worktrees.cjs');

function isRepository(folder) {
  try {
    return typeof folder === 'string' && folder !== '' && fs.existsSync(path.join(folder, '.git'));
  } catch {
    return false;
  }
}

const QUESTION_REMINDER_MS = 2 * 60 * 1000;

// The Git status kept for a member's conversations in its folder said Git could not be used there, or that
// the folder had no repository; once the folder is a ready repository that is stale, so check those again.
async function recheckFolderGit(change, memberId) {
  const ws = change.ws;
  const stale = ws.state.teamConversations
    .filter((record) => record.memberId === memberId && !usesWorktree(record) && ['unavailable', 'missing'].includes(record.git?.status))
    .map((record) => record.id);
  for (const id of stale) {
    const record = ws.state.teamConversations.find((candidate) => candidate.id === id);
    if (!record) continue;
    const git = await worktrees.gitStatus(record, store.member(ws, memberId), record.gitTarget ?? null, ws.now());
    const later = ws.state.teamConversations.find((candidate) => candidate.id === id);
    if (!later || usesWorktree(later)) continue;
    later.git = git;
    store.put(ws, later);
  }
}

function usesWorktree(record) {
  return record.workspaceMode === 'worktree';
}

// What the conversation asks of the owner, newest state first; hidden ones
// stay listed as acknowledged until their content changes.
function attentionOf(ws, record) {
  const items = [];
  const now = Date.parse(ws.now());
  for (const approval of ws.state.teamApprovals.filter((candidate) => candidate.conversationId === record.id)) {
    // A question becomes a reminder only once it has waited unanswered; until then its card shows.
    if (typeof approval.askedAt === 'string' && now - Date.parse(approval.askedAt) < QUESTION_REMINDER_MS) continue;
    items.push({
      id: `question:${approval.id}`,
      version: String(approval.revision ?? 1),
      kind: 'question',
      title: approval.title,
      detail: (approval.questions ?? []).map((q) => q.question).join('\n') || approval.detail || '',
    });
  }
  if (record.workspaceRemoved) {
    items.push({
      id: `workspace:${record.id}`,
      version: String(record.workspaceRevision ?? 1),
      kind: 'workspace',
      title: 'The worktree of this conversation is archived',
      detail: 'Restore it to go on working here, or start a new conversation.',
    });
  }
  const dock = require('./team_dock.cjs');
  items.push(...dock.workAttentionOf(ws, record));
  const memberRecord = ws.state.teamMembers.find((candidate) => candidate.id === record.memberId);
  if (memberRecord) items.push(...dock.workspaceAttentionOf(ws, memberRecord, record));
  const hidden = record.hiddenAttention ?? {};
  return items.map((item) => ({ ...item, acknowledged: hidden[item.id] === item.version }));
}


// The fields of "team.state" that this module keeps.
function stateFields(ws, memberRecord, record) {
  const fields = {
    workspaceMode: record.workspaceMode ?? 'folder',
    attentionItems: attentionOf(ws, record),
    integrationApprovals: (record.integrationApprovals ?? []).map(({ connectionId, requestId, connectionName, endpoint }) => ({ connectionId, requestId, connectionName, endpoint })),
  };
  if (usesWorktree(record)) {
    fields.workspacePath = record.workspacePath;
    fields.workspaceBranch = record.workspaceBranch;
    fields.workspaceBase = 'main';
    fields.workspaceRemoved = record.workspaceRemoved === true;
    fields.workspaceRestorable = record.workspaceRemoved === true;
  }
  if (record.git) fields.git = record.git;
  return fields;
}

// Called when a conversation is made: a member that uses worktrees gives each
// new conversation its own.
function prepareConversation(memberRecord, record, ws) {
  worktrees.prepare(ws, memberRecord, record);
}

// A worktree left by a deleted project keeps its conversation record but has no member any more: Storage
// still frees, restores and marks it by its ids. Any other request names a member that exists.
function worktreeTargetFor(target) {
  return (params, change) => {
    const ws = change.ws;
    const memberId = params?.memberId;
    if (typeof memberId === 'string' && !ws.state.teamMembers.some((member) => member.id === memberId)) {
      const left = ws.state.teamConversations.find((record) => record.id === params.conversationId && record.memberId === memberId && usesWorktree(record));
      if (left) return { ws, memberRecord: null, record: left };
    }
    return target(params, change);
  };
}

function methodsFor({ target, expectRevision }) {
  const requireWorktree = (record) => {
    if (!usesWorktree(record)) throw new CoreError('This conversation works in the member’s folder, so it has no worktree to archive or restore.');
  };
  const worktreeTarget = worktreeTargetFor(target);
  return {
    // Archiving and restoring run Git for a while; the reply follows the last step, each committed on its own.
    'team.workspace.archive': async (params, change) => {
      const { memberRecord, record } = worktreeTarget(params, change);
      requireWorktree(record);
      if (store.isBusy(record.status)) throw new CoreError(`${memberRecord?.name ?? 'The member'} is still working here. Stop the turn before archiving the worktree.`);
      await worktrees.archive(change.core, record.memberId, record.id);
      return {};
    },
    'team.workspace.restore': async (params, change) => {
      const { record } = worktreeTarget(params, change);
      requireWorktree(record);
      return worktrees.restore(change.core, record.memberId, record.id);
    },
    'team.worktrees.inspect': async (params, change) => {
      const { memberRecord } = target(params, change);
      const state = await worktrees.inspectFolder(memberRecord.repositoryPath);
      if (state.status === 'ready') await recheckFolderGit(change, memberRecord.id);
      return state;
    },
    'team.worktrees.configure': async (params, change) => {
      const { memberRecord } = target(params, change);
      const enabled = requireBoolean(params, 'enabled');
      expectRevision(params, memberRecord, 'This member');
      if (enabled) {
        const folder = await worktrees.inspectFolder(memberRecord.repositoryPath);
        if (folder.status !== 'ready') throw new CoreError(`Worktrees need a Git repository with a commit. ${folder.detail}`);
      }
      const later = target(params, change);
      expectRevision(params, later.memberRecord, 'This member');
      later.memberRecord.useWorktrees = enabled;
      later.memberRecord.revision += 1;
      later.memberRecord.updatedAt = later.ws.now();
      store.put(later.ws, later.memberRecord);
      return {};
    },
    // "target" absent asks for a fresh check, null for the automatic target, a text sets one Git knows.
    'team.workspace.git': async (params, change) => {
      const { ws, memberRecord, record } = worktreeTarget(params, change);
      const folder = usesWorktree(record) ? record.workspacePath : memberRecord.repositoryPath;
      let chosen = record.gitTarget ?? null;
      if (has(params, 'target')) {
        chosen = params.target === null ? null : requireString(params, 'target');
        if (chosen !== null) await worktrees.verifyTarget(folder, chosen);
      }
      const git = await worktrees.gitStatus(record, memberRecord, chosen, ws.now());
      const later = worktreeTarget(params, change);
      if (has(params, 'target')) {
        if (chosen === null) delete later.record.gitTarget;
        else later.record.gitTarget = chosen;
      }
      later.record.git = git;
      store.put(later.ws, later.record);
      return { git };
    },
    ...worktrees.methods,
    'team.attention.setHidden': (params, change) => {
      const { ws, record } = target(params, change);
      const hidden = requireBoolean(params, 'hidden');
      const items = requireArray(params, 'items');
      const current = new Map(attentionOf(ws, record).map((item) => [item.id, item]));
      const next = { ...(record.hiddenAttention ?? {}) };
      for (const item of items) {
        if (!isPlainObject(item) || typeof item.id !== 'string' || typeof item.version !== 'string') {
          throw new CoreError('Each reminder needs its "id" and "version".');
        }
        const known = current.get(item.id);
        if (!known) throw new CoreError('This reminder is no longer there. Look at the conversation again.');
        if (known.version !== item.version) throw new CoreError('This reminder changed since you looked at it. Look at it again before hiding it.');
        if (hidden) next[item.id] = item.version;
        else delete next[item.id];
      }
      record.hiddenAttention = next;
      store.put(ws, record);
      return {};
    },
    'team.integrations.approval.read': (params, change) => {
      const { ws, record } = target(params, change);
      const connectionId = requireString(params, 'connectionId');
      const requestId = requireString(params, 'requestId');
      const before = (record.integrationApprovals ?? []).length;
      record.integrationApprovals = (record.integrationApprovals ?? []).filter((approval) => !(approval.connectionId === connectionId && approval.requestId === requestId));
      if (record.integrationApprovals.length !== before) store.put(ws, record);
      return {};
    },
    ...require('./team_dock.cjs').methodsFor({ target, worktreeTarget }),
    'team.feedback': (params, change) => {
      const { ws, record } = target(params, change);
      return { questions: ws.state.teamApprovals.filter((approval) => approval.conversationId === record.id).map(store.publicApproval) };
    },
  };
}

module.exports = { methodsFor, stateFields, prepareConversation, attentionOf, isRepository };
