'use strict';
// Projects and project groups: "project.create" (a new project starts with
// three collections so there is somewhere to put the first ideas), renaming,
// grouping and ordering, and deleting a project after the owner has read what
// goes ("project.deletion", "project.remove", which count through one
// function). The projects' list order is the order shown.

const { randomUUID } = require('node:crypto');
const { CoreError } = require('./protocol.cjs');
const { requireString, requireId, requireInteger, requireArray } = require('./params.cjs');
const { quote, requireName, findProject } = require('./guards.cjs');
const store = require('./team_store.cjs');
const { isValidTimeZone } = require('./dates.cjs');
const { newCollection } = require('./collections.cjs');

const STARTER_COLLECTIONS = ['Features', 'Bugs', 'Improvements'];

function create(params, change) {
  const { ws } = change;
  const name = requireName(params, 'the project');
  const timezone = requireString(params, 'timezone');
  if (!isValidTimeZone(timezone)) {
    throw new CoreError(`Kelm does not know the time zone ${quote(timezone)}. Choose a time zone such as Europe/Berlin.`);
  }
  const project = {
    id: randomUUID(),
    name,
    timezone,
    createdAt: change.now,
    revision: 1,
  };
  ws.insert('projects', project);
  change.created(project);
  STARTER_COLLECTIONS.forEach((collectionName, position) => {
    const collection = newCollection(project.id, collectionName, position);
    ws.insert('collections', collection);
    change.created(collection);
  });
  change.activity(project.id, project.id, 'project.created', `Created the project ${quote(name)}.`);
  return project;
}

// Projects carry a revision only once changed: a missing one counts as 1.
function checkProjectRevision(project, params) {
  if (requireInteger(params, 'expectedRevision') !== (project.revision ?? 1)) {
    throw new CoreError(`${quote(project.name)} was changed elsewhere. Refresh and try again.`);
  }
  if (typeof project.revision !== 'number') project.revision = 1;
}

function findGroup(ws, id) {
  const group = ws.state.projectGroups.find((other) => other.id === id);
  if (!group) throw new CoreError('This project group no longer exists. Refresh and try again.');
  return group;
}

function checkGroupRevision(group, params) {
  if (requireInteger(params, 'expectedRevision') !== group.revision) {
    throw new CoreError(`The group ${quote(group.name)} was changed elsewhere. Refresh and try again.`);
  }
}

// "beforeId" null moves the item last.
function nullableId(params, key) {
  if (params[key] === null || params[key] === undefined) return null;
  return requireId(params, key);
}

// Moves `item` of `list` before the item with `beforeId`, or last; refuses an unknown id.
function moveBefore(list, item, beforeId, what) {
  if (beforeId !== null && !list.some((other) => other.id === beforeId)) {
    throw new CoreError(`The ${what} to place it before no longer exists. Refresh and try again.`);
  }
  if (beforeId === item.id) return false;
  const before = list.indexOf(item);
  list.splice(before, 1);
  const at = beforeId === null ? list.length : list.findIndex((other) => other.id === beforeId);
  list.splice(at, 0, item);
  return list.indexOf(item) !== before;
}

function rename(params, change) {
  const { ws } = change;
  const project = findProject(ws, requireId(params, 'id'));
  checkProjectRevision(project, params);
  const name = requireName(params, 'the project');
  if (project.name !== name) {
    change.activity(project.id, project.id, 'project.renamed', `Renamed the project ${quote(project.name)} to ${quote(name)}.`);
    project.name = name;
  }
  change.touch(project);
  return { ...project };
}

function group(params, change) {
  const { ws } = change;
  const project = findProject(ws, requireId(params, 'id'));
  checkProjectRevision(project, params);
  const groupId = nullableId(params, 'groupId');
  if (groupId !== null) findGroup(ws, groupId);
  if (groupId === null) delete project.groupId;
  else project.groupId = groupId;
  change.touch(project);
  return { ...project };
}

function reorder(params, change) {
  const { ws } = change;
  const project = findProject(ws, requireId(params, 'id'));
  checkProjectRevision(project, params);
  moveBefore(ws.state.projects, project, nullableId(params, 'beforeId'), 'project');
  // The journal replays records in place: the order lives in `position`.
  ws.state.projects.forEach((other, position) => {
    if (other.position !== position) {
      other.position = position;
      ws.noteWrite(other);
    }
  });
  change.touch(project);
  return { ...project };
}

// Puts projects and groups back in their stored order after a load. A
// project made after the last reorder has no position yet and stays last.
function restoreOrder(state) {
  const byPosition = (a, b) => (a.position ?? Infinity) - (b.position ?? Infinity);
  const sorted = (list) => list.map((record, index) => [record, index]).sort(([a, i], [b, j]) => byPosition(a, b) || i - j).map(([record]) => record);
  state.projects = sorted(state.projects);
  state.projectGroups = sorted(state.projectGroups);
}

function renumberGroups(ws, change) {
  ws.state.projectGroups.forEach((other, position) => {
    if (other.position !== position) {
      other.position = position;
      change.touch(other);
    }
  });
}

function saveGroup(params, change) {
  const { ws } = change;
  const name = requireName(params, 'the group');
  if (params.id === undefined) {
    const created = { id: randomUUID(), name, position: ws.state.projectGroups.length, revision: 1, createdAt: change.now };
    ws.insert('projectGroups', created);
    change.created(created);
    return created;
  }
  const existing = findGroup(ws, requireId(params, 'id'));
  checkGroupRevision(existing, params);
  existing.name = name;
  change.touch(existing);
  return existing;
}

function reorderGroup(params, change) {
  const { ws } = change;
  const moved = findGroup(ws, requireId(params, 'id'));
  checkGroupRevision(moved, params);
  moveBefore(ws.state.projectGroups, moved, nullableId(params, 'beforeId'), 'group');
  change.touch(moved);
  renumberGroups(ws, change);
  return moved;
}

// Removing a group keeps its projects: they become ungrouped in the same change.
function removeGroup(params, change) {
  const { ws } = change;
  const removed = findGroup(ws, requireId(params, 'id'));
  checkGroupRevision(removed, params);
  for (const project of ws.state.projects) {
    if (project.groupId === removed.id) {
      delete project.groupId;
      if (typeof project.revision !== 'number') project.revision = 1;
      change.touch(project);
    }
  }
  ws.removeWhere('projectGroups', (other) => other.id === removed.id);
  renumberGroups(ws, change);
  return {};
}

// ----- Deletion -----------------------------------------------------------

// A run waiting on the owner's answer may wait for ever: it goes with the project like one not started.
const UNDER_WAY_LOOPS = new Set(['connecting', 'launching', 'running']);
const ACTIVE_RUNS = new Set(['active', 'pending', 'waiting']);

// Everything deleting the project removes, by list, and what blocks it now.
// Both "project.deletion" and "project.remove" count through here, so what
// the owner read is what goes.
function deletionOf(ws, project) {
  const { state } = ws;
  const collections = state.collections.filter((collection) => collection.projectId === project.id);
  const collectionIds = new Set(collections.map((collection) => collection.id));
  const entries = state.entries.filter((entry) => collectionIds.has(entry.collectionId));
  const runs = state.runs.filter((run) => collectionIds.has(run.collectionId));
  const runIds = new Set(runs.map((run) => run.id));
  const members = state.teamMembers.filter((member) => member.projectId === project.id);
  const memberIds = new Set(members.map((member) => member.id));
  const conversations = state.teamConversations.filter((record) => memberIds.has(record.memberId));
  const conversationIds = new Set(conversations.map((record) => record.id));
  // A worktree's checkout or saved copy outlives its conversation: the record stays, without its
  // transcript, so Storage still lists it (under no project) to free or restore.
  const keptWorktrees = conversations.filter(holdsWorktree);
  const keptIds = new Set(keptWorktrees.map((record) => record.id));
  const ofProject = (record) => record.projectId === project.id;
  const spaces = (state.knowledgeSpaces ?? []).filter(
    (space) => (space.scope === 'project' && space.projectId === project.id) || (space.scope === 'member' && memberIds.has(space.memberId)),
  );
  const spaceIds = new Set(spaces.map((space) => space.id));
  const documents = (state.knowledgeDocuments ?? []).filter((document) => spaceIds.has(document.spaceId));
  const documentIds = new Set(documents.map((document) => document.id));
  const ofRemovedMember = (delivery) => memberIds.has(delivery.targetMemberId) || memberIds.has(delivery.sourceMemberId);
  const lists = {
    collections,
    entries,
    steps: state.steps.filter((step) => collectionIds.has(step.collectionId)),
    groups: state.groups.filter((item) => collectionIds.has(item.collectionId)),
    runs,
    runSteps: state.runSteps.filter((step) => runIds.has(step.runId)),
    runGroups: state.runGroups.filter((item) => runIds.has(item.runId)),
    queued: state.queued.filter((item) => ofProject(item) || collectionIds.has(item.collectionId)),
    schedules: state.schedules.filter(ofProject),
    occurrences: state.occurrences.filter(ofProject),
    teamMembers: members,
    teamConversations: conversations.filter((record) => !keptIds.has(record.id)),
    teamMessages: state.teamMessages.filter((message) => conversationIds.has(message.conversationId)),
    teamApprovals: state.teamApprovals.filter((approval) => conversationIds.has(approval.conversationId)),
    teamAttachments: state.teamAttachments.filter((attachment) => conversationIds.has(attachment.conversationId)),
    releaseBuilds: state.releaseBuilds.filter(ofProject),
    taskBatches: state.taskBatches.filter(ofProject),
    teamDeliveries: (state.teamDeliveries ?? []).filter(ofRemovedMember),
    knowledgeSpaces: spaces,
    knowledgeDocuments: documents,
    knowledgeRevisions: (state.knowledgeRevisions ?? []).filter((revision) => documentIds.has(revision.documentId)),
  };
  const buildIds = new Set(lists.releaseBuilds.map((build) => build.id));
  lists.releaseRevisions = state.releaseRevisions.filter((revision) => buildIds.has(revision.buildId));
  let blocker;
  if (runs.some((run) => ACTIVE_RUNS.has(run.status) && run.claimedBy)) blocker = 'A task of this project is running. Wait for it to finish or close it, then check again.';
  else if (conversations.some((record) => record.turn)) blocker = 'A Team member of this project is working. Stop the conversation, then check again.';
  else if (lists.occurrences.some((occurrence) => UNDER_WAY_LOOPS.has(occurrence.dispatchState))) blocker = 'A loop of this project is running. Stop it, then check again.';
  const counts = {
    collections: collections.length,
    entries: entries.length,
    tasks: entries.filter((entry) => entry.isTask === true).length,
    conversations: conversations.length,
    members: members.length,
    schedules: lists.schedules.length,
  };
  const fingerprint = Object.entries(lists)
    .map(([key, records]) => `${key}:${records.map((record) => record.id).sort().join(',')}`)
    .join('|');
  return { lists, counts, blocker, fingerprint, keptWorktrees };
}

// A conversation whose worktree is on disk, or can be brought back from its saved copy.
function holdsWorktree(record) {
  if (record.workspaceMode !== 'worktree') return false;
  const removed = record.workspaceRemoved === true || record.workspaceMarkedRemoved === true;
  return !removed || typeof record.snapshotCommit === 'string';
}

// What the last preview of each project counted, in this process only: a
// removal after a restart asks for a fresh look.
const counted = new WeakMap();

function countedOf(ws) {
  let map = counted.get(ws);
  if (!map) counted.set(ws, (map = new Map()));
  return map;
}

function deletion(params, change) {
  const { ws } = change;
  const project = findProject(ws, requireId(params, 'projectId'));
  const { counts, blocker, fingerprint } = deletionOf(ws, project);
  countedOf(ws).set(project.id, fingerprint);
  const result = { project: { ...project }, counts };
  if (blocker) result.blocker = blocker;
  return result;
}

function remove(params, change) {
  const { ws } = change;
  const project = findProject(ws, requireId(params, 'id'));
  checkProjectRevision(project, params);
  const confirmation = requireString(params, 'confirmation');
  if (confirmation !== project.name) throw new CoreError(`Type ${quote(project.name)} exactly to delete this project.`);
  const drafts = requireArray(params, 'draftEntryIds').filter((id) => typeof id === 'string');
  const { lists, blocker, fingerprint, keptWorktrees } = deletionOf(ws, project);
  if (blocker) throw new CoreError(blocker);
  if (countedOf(ws).get(project.id) !== fingerprint) {
    throw new CoreError('What this project holds changed since it was counted. Check again, then delete.');
  }
  const entryIds = new Set(lists.entries.map((entry) => entry.id));
  const memberIds = lists.teamMembers.map((member) => member.id);
  for (const [key, records] of Object.entries(lists)) {
    if (records.length === 0) continue;
    const ids = new Set(records.map((record) => record.id));
    if (key.startsWith('team') || key.startsWith('knowledge')) store.drop(ws, key, (record) => ids.has(record.id));
    else ws.removeWhere(key, (record) => ids.has(record.id));
  }
  for (const record of keptWorktrees) {
    record.status = 'disconnected';
    delete record.turn;
    // Nothing runs here any more: it holds no account an owner would have to switch it off first.
    delete record.codexAccountId;
    store.put(ws, record);
  }
  ws.removeWhere('projects', (other) => other.id === project.id);
  if (ws.state.selectedProjectId === project.id) {
    ws.state.selectedProjectId = null;
    ws.markTouched();
  }
  countedOf(ws).delete(project.id);
  change.activity('', project.id, 'project.removed', `Deleted the project ${quote(project.name)}.`);
  return { draftEntryIds: drafts.filter((id) => entryIds.has(id)), memberIds };
}

module.exports = {
  STARTER_COLLECTIONS,
  deletionOf,
  restoreOrder,
  methods: {
    'project.create': create,
    'project.rename': rename,
    'project.group': group,
    'project.reorder': reorder,
    'projectGroup.save': saveGroup,
    'projectGroup.reorder': reorderGroup,
    'projectGroup.remove': removeGroup,
    'project.deletion': deletion,
    'project.remove': remove,
  },
};
