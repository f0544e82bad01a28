'use strict';
// A conversation's working folder and what hangs off it: worktrees archived
// and restored, the member's worktree setting, the Git status of the folder,
// reminders the owner can hide, integration requests the owner has seen, and
// the pending questions the activity dock loads. Worktrees are simulated:
// nothing is checked out, only recorded.

const fs = require('node:fs');
const path = require('node:path');
const { CoreError, isPlainObject } = require('./protocol.cjs');
const { requireString, requireBoolean, requireArray } = require('./params.cjs');
const store = require('./team_store.cjs');

function isRepository(folder) {
  try {
    return typeof folder === 'string' && folder !== '' && fs.existsSync(path.join(folder, '.git'));
  } catch {
    return false;
  }
}

const QUESTION_REMINDER_MS = 2 * 60 * 1000;
const RESTORE_MS = 3000;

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

function gitStatusOf(memberRecord, record, now) {
  const folder = record.workspacePath ?? memberRecord.repositoryPath;
  if (!isRepository(memberRecord.repositoryPath)) {
    return { status: 'unavailable', checkedAt: now, changedFiles: 0, files: [], detail: 'This folder is not a Git repository.' };
  }
  return { status: 'checked', checkedAt: now, changedFiles: 0, files: [], target: 'main', branchCommits: 0, detail: `No uncommitted changes in ${folder}.` };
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
function prepareConversation(memberRecord, record) {
  if (memberRecord.useWorktrees !== true) {
    record.workspaceMode = 'folder';
    return;
  }
  const short = record.id.slice(0, 8);
  record.workspaceMode = 'worktree';
  record.workspacePath = path.join(memberRecord.repositoryPath || '/', '.kelm-worktrees', short);
  record.workspaceBranch = `kelm/${short}`;
  record.workspaceRemoved = false;
  if (isRepository(memberRecord.repositoryPath)) require('./team_dock.cjs').makeFolder(record.workspacePath);
}

function methodsFor({ target, expectRevision }) {
  const requireWorktree = (record) => {
    if (!usesWorktree(record)) throw new CoreError('This conversation works in the member’s folder, so it has no worktree to archive or restore.');
  };
  return {
    'team.workspace.archive': (params, change) => {
      const { ws, memberRecord, record } = target(params, change);
      requireWorktree(record);
      if (record.workspaceRemoved) throw new CoreError('This worktree is already archived.');
      if (store.isBusy(record.status)) throw new CoreError(`${memberRecord.name} is still working here. Stop the turn before archiving the worktree.`);
      record.workspaceRemoved = true;
      record.workspaceRevision = (record.workspaceRevision ?? 1) + 1;
      record.status = 'disconnected';
      record.updatedAt = ws.now();
      store.put(ws, record);
      store.settleMemberStatus(ws, memberRecord);
      return {};
    },
    // Restoring copies the saved worktree back, which takes a few seconds; the reply waits for it.
    'team.workspace.restore': (params, change) => {
      const restorable = (ws, memberRecord, record) => {
        requireWorktree(record);
        if (!require('./team_dock.cjs').problemOf(ws, memberRecord, record).restorable) throw new CoreError('This worktree is already in place.');
      };
      const first = target(params, change);
      restorable(first.ws, first.memberRecord, first.record);
      const core = change.core;
      const { simulatorOf } = require('./team_simulator.cjs');
      return new Promise((resolve, reject) => {
        simulatorOf(core).timers.setTimeout(() => {
          try {
            core.perform((later) => {
              const { ws, memberRecord, record } = target(params, later);
              restorable(ws, memberRecord, record);
              record.workspaceRemoved = false;
              delete record.workspaceMarkedRemoved;
              record.workspaceRevision = (record.workspaceRevision ?? 1) + 1;
              record.updatedAt = ws.now();
              require('./team_dock.cjs').makeFolder(record.workspacePath);
              store.put(ws, record);
            });
            resolve({});
          } catch (error) {
            reject(error);
          }
        }, core.teamRestoreMs ?? RESTORE_MS);
      });
    },
    'team.worktrees.inspect': (params, change) => {
      const { memberRecord } = target(params, change);
      return isRepository(memberRecord.repositoryPath)
        ? { status: 'ready' }
        : { status: 'notRepository', detail: 'The member’s folder is not a Git repository yet. Set up Git to use worktrees.' };
    },
    'team.worktrees.configure': (params, change) => {
      const { ws, memberRecord } = target(params, change);
      const enabled = requireBoolean(params, 'enabled');
      expectRevision(params, memberRecord, 'This member');
      if (enabled && !isRepository(memberRecord.repositoryPath)) {
        throw new CoreError('The member’s folder is not a Git repository. Set up Git before turning worktrees on.');
      }
      memberRecord.useWorktrees = enabled;
      memberRecord.revision += 1;
      memberRecord.updatedAt = ws.now();
      store.put(ws, memberRecord);
      return {};
    },
    'team.workspace.git': (params, change) => {
      const { ws, memberRecord, record } = target(params, change);
      record.git = gitStatusOf(memberRecord, record, ws.now());
      store.put(ws, record);
      return { git: record.git };
    },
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
    ...require('./team_dock.cjs').methodsFor({ target }),
    'team.feedback': (params, change) => {
      const { ws, record } = target(params, change);
      return { questions: ws.state.teamApprovals.filter((approval) => approval.conversationId === record.id).map(store.publicApproval) };
    },
  };
}

module.exports = { methodsFor, stateFields, prepareConversation, attentionOf, isRepository };
