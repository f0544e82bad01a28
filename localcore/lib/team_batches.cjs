'use strict';
// Several outline tasks started together in one new conversation of a Team
// member: "taskBatch.preview", "team.startTasks", "team.batch.lookup",
// "team.batch.resume" and "team.batch.remove", and the `taskBatch` of a
// conversation's Team state.
//
// A batch keeps its entries (and which of them the owner removed); the state
// of each item (its run, status, next action) is read from the runs when the
// batch is shown, so items follow their runs without being written again.
// A launch is known by the application's request id: the same id sent again,
// however often, finds the launch it made.

const { randomUUID } = require('node:crypto');
const { CoreError, isPlainObject } = require('./protocol.cjs');
const { requireId, requireString, requireInteger, requireArray, optionalString } = require('./params.cjs');
const { quote } = require('./guards.cjs');
const { isLive } = require('./outline.cjs');
const { moveEntry } = require('./structure.cjs');
const { remainingToday } = require('./capacity.cjs');
const store = require('./team_store.cjs');

const EXECUTE = 'work.execute';
const CLOSED = new Set(['completed', 'cancelled']);
const MISSING_TASK = 'A selected task is no longer in this project. Remove it from the selection before reviewing again.';

function batches(ws) {
  return ws.state.taskBatches ?? [];
}

function markBoth(ws) {
  ws.markChanged();
  ws.markChanged('team.changed');
}

// The member must belong to the project, be connected and be allowed to start tasks.
function requireMember(ws, projectId, memberId) {
  const member = ws.state.teamMembers.find((record) => record.id === memberId);
  if (!member) throw new CoreError('This Team member no longer exists. Choose another member.');
  if (member.revoked) throw new CoreError(`${quote(member.name)} was revoked. Choose another member.`);
  if ((member.projectId ?? null) !== projectId) {
    throw new CoreError(`${quote(member.name)} is not a member of this project. Choose a member of the project.`);
  }
  if (!Array.isArray(member.capabilities) || !member.capabilities.includes(EXECUTE)) {
    throw new CoreError(`${quote(member.name)} may not start tasks. Allow it to carry out tasks in its settings, or choose another member.`);
  }
  return member;
}

function runsByEntry(ws) {
  const runs = new Map();
  for (const run of ws.state.runs) if (!runs.has(run.entryId)) runs.set(run.entryId, run);
  return runs;
}

// The entries of a start or preview, live, of the project, at the revisions
// the owner saw and without Work history, in the order given.
function requireEntries(ws, projectId, params) {
  const list = requireArray(params, 'entries');
  if (list.length === 0) throw new CoreError('Choose at least one task to start.');
  const seen = new Set();
  const runs = runsByEntry(ws);
  return list.map((item, index) => {
    if (!isPlainObject(item)) throw new CoreError('Each item of "entries" must be an object.');
    const id = requireId(item, 'id');
    const expected = requireInteger(item, 'expectedRevision');
    if (seen.has(id)) throw new CoreError(`The task in place ${index + 1} is selected twice.`);
    seen.add(id);
    const entry = ws.entry(id);
    const collection = entry && ws.collection(entry.collectionId);
    if (!entry || !isLive(entry) || !collection || !isLive(collection) || collection.projectId !== projectId) {
      throw new CoreError(MISSING_TASK);
    }
    if (entry.revision !== expected) {
      throw new CoreError(`${quote(entry.title)} was changed elsewhere. Reload tasks to review the latest version.`);
    }
    if (runs.has(entry.id)) throw new CoreError(`${quote(entry.title)} already has Work history. Open its session to resume it.`);
    if (ws.state.queued.some((queued) => queued.id === entry.id)) {
      throw new CoreError(`${quote(entry.title)} is already queued for a session.`);
    }
    return { entry, collection };
  });
}

function selection(ws, { entry, collection }, now) {
  const limited = collection.noDailyLimit !== true && collection.dailyLimit > 0;
  return {
    id: entry.id,
    title: entry.title,
    markAsTask: entry.isTask !== true,
    moveToRoadmap: entry.placement !== 'roadmap',
    allowance: limited ? collection.dailyLimit : null,
    collectionId: collection.id,
    collectionName: collection.name,
    remainingToday: remainingToday(ws, collection, now),
  };
}

function readLaunch(ws, params) {
  const requestId = requireId(params, 'requestId');
  const projectId = requireId(params, 'projectId');
  if (!ws.project(projectId)) throw new CoreError('This project no longer exists. Choose another project.');
  const memberId = requireId(params, 'memberId');
  const instructions = optionalString(params, 'instructions') ?? '';
  return { requestId, projectId, memberId, instructions };
}

function preview(params, change) {
  const { ws } = change;
  const { projectId, memberId } = readLaunch(ws, params);
  requireMember(ws, projectId, memberId);
  return { selections: requireEntries(ws, projectId, params).map((picked) => selection(ws, picked, change.now)) };
}

function launched(batch) {
  return { conversationId: batch.conversationId, memberId: batch.memberId };
}

function conversationTitle(picked) {
  const first = picked[0].entry.title;
  return picked.length === 1 ? first : `${first} and ${picked.length - 1} more`;
}

function newConversation(ws, member, title, now) {
  const record = store.createConversation(ws, member.id, { title, status: 'ready', now });
  member.currentConversationId = record.id;
  store.put(ws, member);
  return record;
}

function startTasks(params, change) {
  const { ws } = change;
  const launch = readLaunch(ws, params);
  const known = batches(ws).find((batch) => batch.requestId === launch.requestId);
  if (known) return launched(known);
  const member = requireMember(ws, launch.projectId, launch.memberId);
  const picked = requireEntries(ws, launch.projectId, params);

  const conversation = newConversation(ws, member, conversationTitle(picked), change.now);
  const batch = {
    id: randomUUID(),
    requestId: launch.requestId,
    memberId: member.id,
    conversationId: conversation.id,
    projectId: launch.projectId,
    instructions: launch.instructions,
    createdAt: change.now,
    entries: picked.map(({ entry, collection }) => ({
      entryId: entry.id,
      title: entry.title,
      collectionId: collection.id,
      collectionName: collection.name,
    })),
  };
  ws.insert('taskBatches', batch);
  for (const { entry } of picked) {
    if (entry.isTask !== true) {
      entry.isTask = true;
      change.touch(entry);
    }
    if (entry.placement !== 'roadmap') moveEntry(ws, change, entry, null, null, 'roadmap');
    change.core.agent.queueTask(entry, { id: member.id, name: member.name }, conversation.id, change);
  }
  change.activity(
    launch.projectId,
    conversation.id,
    'batch.started',
    `Started ${picked.length === 1 ? '1 task' : `${picked.length} tasks`} with ${quote(member.name)}.`,
  );
  markBoth(ws);
  return launched(batch);
}

function lookup(params, change) {
  const requestId = requireId(params, 'requestId');
  const known = batches(change.ws).find((batch) => batch.requestId === requestId);
  return known ? launched(known) : {};
}

function requireBatch(ws, params) {
  const memberId = requireId(params, 'memberId');
  const conversationId = requireId(params, 'conversationId');
  const batch = batches(ws).find((candidate) => candidate.memberId === memberId && candidate.conversationId === conversationId);
  if (!batch) throw new CoreError('This conversation has no tasks to manage.');
  return batch;
}

// Removes a task that has not started; a task removed already stays removed.
function remove(params, change) {
  const { ws } = change;
  const batch = requireBatch(ws, params);
  const entryId = requireId(params, 'entryId');
  const item = batch.entries.find((candidate) => candidate.entryId === entryId);
  if (!item) throw new CoreError('This task is not part of the conversation’s tasks.');
  if (item.deletedAt !== undefined) return {};
  if (ws.state.runs.some((run) => run.entryId === entryId)) {
    throw new CoreError(`${quote(item.title)} has started already. Close it from its task details instead.`);
  }
  item.deletedAt = change.now;
  ws.noteWrite(batch);
  ws.removeWhere('queued', (queued) => queued.id === entryId && queued.conversationId === batch.conversationId);
  markBoth(ws);
  return {};
}

// Puts every task that has neither started nor been removed back in the
// queue; with nothing left to do it changes nothing.
function resume(params, change) {
  const { ws } = change;
  const batch = requireBatch(ws, params);
  const member = ws.state.teamMembers.find((record) => record.id === batch.memberId);
  if (!member || member.revoked) throw new CoreError('This member can no longer start tasks. Start them with another member.');
  const runs = runsByEntry(ws);
  for (const item of batch.entries) {
    if (item.deletedAt !== undefined || runs.has(item.entryId)) continue;
    const queued = ws.state.queued.find((candidate) => candidate.id === item.entryId);
    if (queued) {
      if (queued.state === 'stopped' || queued.state === 'attention') {
        queued.state = 'queued';
        queued.detail = 'Waits for the agent to start it.';
        ws.noteWrite(queued);
        markBoth(ws);
      }
      continue;
    }
    const entry = ws.entry(item.entryId);
    if (!entry || !isLive(entry)) continue;
    change.core.agent.queueTask(entry, { id: member.id, name: member.name }, batch.conversationId, change);
    markBoth(ws);
  }
  return {};
}

// The batch as a conversation's Team state carries it.
function snapshotOf(ws, batch) {
  const runs = runsByEntry(ws);
  let open = 0;
  let started = 0;
  const items = batch.entries.map((stored) => {
    const entry = ws.entry(stored.entryId);
    const item = {
      entryId: stored.entryId,
      title: entry ? entry.title : stored.title,
      collectionId: stored.collectionId,
      collectionName: stored.collectionName,
    };
    const run = runs.get(stored.entryId);
    if (run) {
      item.runId = run.id;
      item.status = run.status;
      item.nextAction = run.nextAction;
      if (run.waitingFor !== undefined) item.waitingFor = run.waitingFor;
      started += 1;
      if (!CLOSED.has(run.status)) open += 1;
    } else if (stored.deletedAt === undefined) {
      open += 1;
    }
    if (stored.deletedAt !== undefined) item.deletedAt = stored.deletedAt;
    return item;
  });
  const finished = open === 0;
  const live = batch.entries.filter((stored) => stored.deletedAt === undefined || runs.has(stored.entryId)).length;
  return {
    id: batch.id,
    memberId: batch.memberId,
    conversationId: batch.conversationId,
    projectId: batch.projectId,
    state: finished ? 'finished' : 'running',
    detail: finished ? '' : `${started} of ${live} ${live === 1 ? 'task' : 'tasks'} started.`,
    instructions: batch.instructions,
    finished,
    items,
  };
}

// Members a conversation's Team state adds for its batch, if it has one.
function stateFields(ws, conversationId) {
  const batch = batches(ws).find((candidate) => candidate.conversationId === conversationId);
  return batch ? { taskBatch: snapshotOf(ws, batch) } : {};
}

module.exports = {
  stateFields,
  methods: {
    'taskBatch.preview': preview,
    'team.startTasks': startTasks,
    'team.batch.lookup': lookup,
    'team.batch.resume': resume,
    'team.batch.remove': remove,
  },
};
