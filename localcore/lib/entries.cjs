'use strict';
// Methods that create entries or change what they say: "entry.create",
// "entry.rename", "entry.update", "entry.planning", "entry.task",
// "entry.accept" and "entry.cleanup".

const { randomUUID } = require('node:crypto');
const { CoreError } = require('./protocol.cjs');
const {
  isUuid,
  requireString,
  optionalString,
  requireId,
  optionalId,
  requireBoolean,
  requireArray,
  has,
} = require('./params.cjs');
const {
  quote,
  requireTitle,
  requireNotes,
  requirePlacement,
  findEntry,
  requireLiveEntry,
  checkEntryRevision,
  findLiveCollection,
  projectIdOf,
} = require('./guards.cjs');
const { isLive, place, branchIds, ancestors } = require('./outline.cjs');
const { resolveParent } = require('./structure.cjs');
const { isCalendarDay } = require('./dates.cjs');

const UNTITLED = 'Untitled entry';

// Builds and stores a new entry; the caller places it among its siblings. It is the owner's unless the
// change is an agent connection's, which names itself as the maker (`change.maker`).
function addEntry(ws, change, { id = randomUUID(), collectionId, parentId, title, notes, placement }) {
  const entry = {
    id,
    collectionId,
    position: 0,
    title,
    notes,
    origin: change.maker?.origin ?? 'human',
    creatorId: change.maker?.creatorId ?? 'owner',
    suggestion: 'accepted',
    placement,
    isTask: false,
    revision: 1,
    createdAt: change.now,
    updatedAt: change.now,
  };
  if (parentId !== null) entry.parentId = parentId;
  ws.addEntry(entry);
  change.created(entry);
  return entry;
}

function insertEntry(ws, change, fields) {
  const entry = addEntry(ws, change, fields);
  place(ws, change, entry, fields.beforeId);
  return entry;
}

function create(params, change) {
  const { ws } = change;
  const collectionId = requireId(params, 'collectionId');
  const requestedId = optionalId(params, 'id');
  if (requestedId !== null) {
    if (!isUuid(requestedId)) throw new CoreError('The id of a new entry must be a UUID.');
    // A create sent again after a lost reply gets the entry it made.
    const existing = ws.entry(requestedId);
    if (existing) {
      if (existing.collectionId === collectionId) return existing;
      throw new CoreError('An entry with this id already exists in another collection. Refresh and try again.');
    }
  }
  const collection = findLiveCollection(ws, collectionId);
  const title = requireTitle(params);
  const notes = requireNotes(params, { optional: true });
  const placement = requirePlacement(params);
  const parentId = optionalId(params, 'parentId');
  resolveParent(ws, parentId, collection.id);
  const entry = insertEntry(ws, change, {
    id: requestedId ?? undefined,
    collectionId: collection.id,
    parentId,
    beforeId: optionalId(params, 'beforeId'),
    title,
    notes,
    placement,
  });
  change.activity(collection.projectId, entry.id, 'entry.created', `Created ${quote(entry.title)}.`);
  return entry;
}

function rename(params, change) {
  const { ws } = change;
  const entry = findEntry(ws, requireId(params, 'id'));
  const title = requireTitle(params);
  // Renaming to the title it already has is what a retried rename looks like.
  if (entry.title === title) return entry;
  if (has(params, 'expectedTitle')) {
    const expected = requireString(params, 'expectedTitle');
    if (entry.title !== expected) {
      throw new CoreError(
        `This entry was renamed elsewhere to ${quote(entry.title)}. Refresh, then rename it again.`,
      );
    }
  } else {
    checkEntryRevision(entry, params);
  }
  const before = entry.title;
  entry.title = title;
  change.touch(entry);
  change.activity(projectIdOf(ws, entry), entry.id, 'entry.renamed', `Renamed ${quote(before)} to ${quote(title)}.`);
  return entry;
}

function update(params, change) {
  const { ws } = change;
  const entry = requireLiveEntry(findEntry(ws, requireId(params, 'id')), 'editing it');
  checkEntryRevision(entry, params);
  const title = requireTitle(params);
  const notes = requireNotes(params);
  if (entry.title === title && entry.notes === notes) return entry;
  entry.title = title;
  entry.notes = notes;
  change.touch(entry);
  change.activity(projectIdOf(ws, entry), entry.id, 'entry.updated', `Updated ${quote(title)}.`);
  return entry;
}

function planning(params, change) {
  const { ws } = change;
  const entry = requireLiveEntry(findEntry(ws, requireId(params, 'id')), 'planning it');
  checkEntryRevision(entry, params);
  const milestone = requireBoolean(params, 'milestone');
  const targetDate = optionalString(params, 'targetDate');
  if (targetDate !== null && !isCalendarDay(targetDate)) {
    throw new CoreError('The target date must be a calendar day written as yyyy-MM-dd, such as 2025-06-30.');
  }
  const wasMilestone = entry.milestone === 1;
  if (wasMilestone === milestone && (entry.targetDate ?? null) === targetDate) return entry;
  if (milestone) entry.milestone = 1;
  else delete entry.milestone;
  if (targetDate === null) delete entry.targetDate;
  else entry.targetDate = targetDate;
  change.touch(entry);
  const parts = [];
  if (wasMilestone !== milestone) parts.push(milestone ? 'marked as a milestone' : 'no longer a milestone');
  parts.push(targetDate === null ? 'no target date' : `target ${targetDate}`);
  change.activity(projectIdOf(ws, entry), entry.id, 'entry.planned', `Planned ${quote(entry.title)}: ${parts.join(', ')}.`);
  return entry;
}

// The same rule the application applies before it offers "Mark as task":
// tasks do not nest, sit in one pane, and work already started stays put.
function checkCanBecomeTask(ws, entry) {
  if (entry.suggestion !== 'accepted') {
    throw new CoreError('Accept this suggestion before marking it as a task.');
  }
  const sameCollection = (id) => {
    const found = ws.entry(id);
    return found && found.collectionId === entry.collectionId && isLive(found) ? found : undefined;
  };
  const above = ancestors(entry, sameCollection);
  for (const ancestor of above) {
    if (ancestor.isTask) {
      throw new CoreError(`This entry is inside the task ${quote(ancestor.title)}. Tasks cannot contain other tasks.`);
    }
    if (ancestor.suggestion !== 'accepted') {
      throw new CoreError(`Accept the suggestion ${quote(ancestor.title)} before marking entries inside it as tasks.`);
    }
  }
  const branch = branchIds(ws, entry.id);
  for (const id of branch) {
    const member = sameCollection(id);
    if (!member || member === entry) continue;
    if (member.isTask) {
      throw new CoreError(`This entry contains the task ${quote(member.title)}. Tasks cannot contain other tasks.`);
    }
    if (member.placement !== entry.placement) {
      throw new CoreError('Part of this entry is in the Backlog and part in the Roadmap. Move it into one list before marking it as a task.');
    }
  }
  const around = new Set([...branch, ...above.map((ancestor) => ancestor.id)]);
  if (ws.state.runs.some((run) => around.has(run.entryId))) {
    throw new CoreError('This entry, or one around it, already has Work history. Open its session to resume it.');
  }
}

function task(params, change) {
  const { ws } = change;
  const entry = requireLiveEntry(findEntry(ws, requireId(params, 'id')));
  checkEntryRevision(entry, params);
  const isTask = requireBoolean(params, 'isTask');
  if (entry.isTask === isTask) return entry;
  if (isTask) {
    checkCanBecomeTask(ws, entry);
  } else if (ws.state.runs.some((run) => run.entryId === entry.id)) {
    throw new CoreError('This task already has Work history, so it stays a task.');
  }
  entry.isTask = isTask;
  change.touch(entry);
  const text = isTask ? `Marked ${quote(entry.title)} as a task.` : `${quote(entry.title)} is no longer a task.`;
  change.activity(projectIdOf(ws, entry), entry.id, isTask ? 'entry.task' : 'entry.untask', text);
  return entry;
}

// Accepts the entry together with the suggestions inside it: accepting a
// suggested parent takes what it suggests along.
function accept(params, change) {
  const { ws } = change;
  const entry = requireLiveEntry(findEntry(ws, requireId(params, 'id')), 'accepting it');
  checkEntryRevision(entry, params);
  const pending = [];
  for (const id of branchIds(ws, entry.id)) {
    const member = ws.entry(id);
    if (member && isLive(member) && member.collectionId === entry.collectionId && member.suggestion !== 'accepted') {
      pending.push(member);
    }
  }
  if (pending.length === 0) return entry;
  for (const member of pending) {
    member.suggestion = 'accepted';
    change.touch(member);
  }
  const inside = pending.filter((member) => member !== entry).length;
  const text =
    inside === 0
      ? `Accepted the suggestion ${quote(entry.title)}.`
      : `Accepted ${quote(entry.title)} and ${inside === 1 ? '1 suggestion' : `${inside} suggestions`} inside it.`;
  change.activity(projectIdOf(ws, entry), entry.id, 'entry.accepted', text);
  return entry;
}

// An entry that quick adding left behind and nobody worked on.
function untouched(ws, entry, removing) {
  return (
    isLive(entry) &&
    entry.title === UNTITLED &&
    entry.notes.trim() === '' &&
    !entry.isTask &&
    entry.milestone !== 1 &&
    entry.targetDate === undefined &&
    !ws.state.runs.some((run) => run.entryId === entry.id) &&
    ![...ws.childrenOf(entry.id)].some((child) => isLive(child) && !removing.has(child.id))
  );
}

function cleanup(params, change) {
  const { ws } = change;
  const ids = requireArray(params, 'entryIds').filter((id) => typeof id === 'string');
  const candidates = ids.map((id) => ws.entry(id)).filter(Boolean);
  const removing = new Set();
  // An empty entry holding only empty entries goes with them.
  for (let grew = true; grew; ) {
    grew = false;
    for (const entry of candidates) {
      if (!removing.has(entry.id) && untouched(ws, entry, removing)) {
        removing.add(entry.id);
        grew = true;
      }
    }
  }
  if (removing.size === 0) return { removed: [] };
  const first = ws.entry([...removing][0]);
  const projectId = projectIdOf(ws, first);
  ws.removeEntries(removing);
  change.activity(
    projectId,
    first.collectionId,
    'entry.cleanup',
    removing.size === 1 ? 'Removed 1 empty entry.' : `Removed ${removing.size} empty entries.`,
  );
  return { removed: [...removing] };
}

module.exports = {
  UNTITLED,
  addEntry,
  checkCanBecomeTask,
  methods: {
    'entry.create': create,
    'entry.rename': rename,
    'entry.update': update,
    'entry.planning': planning,
    'entry.task': task,
    'entry.accept': accept,
    'entry.cleanup': cleanup,
  },
};
