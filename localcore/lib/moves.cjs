'use strict';
// Methods that change where entries stand: "entry.move", "entry.trash",
// "entry.restore", "entry.transfer" and "entry.batch".

const { CoreError } = require('./protocol.cjs');
const { optionalId, requireArray, requireObject, requireId, requireString } = require('./params.cjs');
const {
  quote,
  requirePlacement,
  findEntry,
  requireLiveEntry,
  checkEntryRevision,
  findCollection,
  findLiveCollection,
  projectIdOf,
} = require('./guards.cjs');
const { isLive, branchIds, selectionRoots } = require('./outline.cjs');
const {
  resolveParent,
  moveEntry,
  moveEntries,
  indentEntries,
  outdentEntries,
  trashBranches,
  restoreEntry,
  transferBranches,
} = require('./structure.cjs');

function plural(count, one, many) {
  return count === 1 ? `1 ${one}` : `${count} ${many}`;
}

function move(params, change) {
  const { ws } = change;
  const entry = requireLiveEntry(findEntry(ws, requireId(params, 'id')), 'moving it');
  checkEntryRevision(entry, params);
  const placement = requirePlacement(params);
  const parentId = optionalId(params, 'parentId');
  const beforeId = optionalId(params, 'beforeId');
  resolveParent(ws, parentId, entry.collectionId, branchIds(ws, entry.id), entry);
  moveEntry(ws, change, entry, parentId, beforeId, placement);
  if (change.count > 0) {
    change.activity(projectIdOf(ws, entry), entry.id, 'entry.moved', `Moved ${quote(entry.title)}.`);
  }
  return entry;
}

function trash(params, change) {
  const { ws } = change;
  const entry = findEntry(ws, requireId(params, 'id'));
  // A retried trash finds its work done.
  if (!isLive(entry)) return entry;
  checkEntryRevision(entry, params);
  trashBranches(ws, change, [entry]);
  change.activity(projectIdOf(ws, entry), entry.id, 'entry.trashed', `Moved ${quote(entry.title)} to the trash.`);
  return entry;
}

function restore(params, change) {
  const { ws } = change;
  const entry = findEntry(ws, requireId(params, 'id'));
  if (isLive(entry)) return entry;
  checkEntryRevision(entry, params);
  const collection = findCollection(ws, entry.collectionId);
  if (!isLive(collection)) {
    throw new CoreError(`Restore the collection ${quote(collection.name)} from Trash first; this entry belongs to it.`);
  }
  restoreEntry(ws, change, entry);
  change.activity(collection.projectId, entry.id, 'entry.restored', `Restored ${quote(entry.title)} from the trash.`);
  return entry;
}

function transferTarget(ws, params, sources) {
  const target = findLiveCollection(ws, requireId(params, 'targetCollectionId'));
  for (const entry of sources) {
    if (ws.collection(entry.collectionId)?.projectId !== target.projectId) {
      throw new CoreError('Entries can only move to a collection of the same project.');
    }
  }
  return target;
}

function transfer(params, change) {
  const { ws } = change;
  const entry = requireLiveEntry(findEntry(ws, requireId(params, 'id')), 'moving it');
  checkEntryRevision(entry, params);
  const target = transferTarget(ws, params, [entry]);
  if (entry.collectionId === target.id) return entry;
  transferBranches(ws, change, [entry], target);
  change.activity(target.projectId, entry.id, 'entry.transferred', `Moved ${quote(entry.title)} to ${quote(target.name)}.`);
  return entry;
}

// The entries a batch names, each checked against the revision the sender saw
// before anything changes: a batch is applied whole or not at all.
function batchEntries(ws, params) {
  const items = requireArray(params, 'entries');
  if (items.length === 0) throw new CoreError('Choose at least one entry.');
  const seen = new Set();
  const entries = [];
  for (const item of items) {
    requireObject(item, 'entries');
    const entry = requireLiveEntry(findEntry(ws, requireId(item, 'id')));
    checkEntryRevision(entry, item);
    if (seen.has(entry.id)) continue;
    seen.add(entry.id);
    entries.push(entry);
  }
  return entries;
}

function batchMove(ws, change, params, entries) {
  const collectionId = entries[0].collectionId;
  if (entries.some((entry) => entry.collectionId !== collectionId)) {
    throw new CoreError('Move entries of one collection at a time.');
  }
  const placement = requirePlacement(params);
  const parentId = optionalId(params, 'parentId');
  const beforeId = optionalId(params, 'beforeId');
  const union = new Set();
  for (const entry of entries) branchIds(ws, entry.id, union);
  resolveParent(ws, parentId, collectionId, union);
  // Standing before one of the moved entries names no place: as in the
  // application's own outline, nothing moves.
  if (beforeId !== null && union.has(beforeId)) return 0;
  moveEntries(ws, change, entries, parentId, beforeId, placement);
  return entries.length;
}

function roots(ws, entries) {
  return selectionRoots(entries, (id) => ws.entry(id));
}

const BATCH_ACTIONS = {
  move: {
    run: batchMove,
    describe: (count) => `Moved ${plural(count, 'entry', 'entries')}.`,
  },
  transfer: {
    run(ws, change, params, entries) {
      const target = transferTarget(ws, params, entries);
      const moving = roots(ws, entries).filter((entry) => entry.collectionId !== target.id);
      transferBranches(ws, change, moving, target);
      this.target = target;
      return moving.length;
    },
    describe(count) {
      return `Moved ${plural(count, 'entry', 'entries')} to ${quote(this.target.name)}.`;
    },
  },
  trash: {
    run(ws, change, params, entries) {
      const selected = roots(ws, entries);
      trashBranches(ws, change, selected);
      return selected.length;
    },
    describe: (count) => `Moved ${plural(count, 'entry', 'entries')} to the trash.`,
  },
  indent: {
    run: (ws, change, params, entries) => indentEntries(ws, change, roots(ws, entries)),
    describe: (count) => `Indented ${plural(count, 'entry', 'entries')}.`,
  },
  outdent: {
    run: (ws, change, params, entries) => outdentEntries(ws, change, roots(ws, entries)),
    describe: (count) => `Outdented ${plural(count, 'entry', 'entries')}.`,
  },
};

function batch(params, change) {
  const { ws } = change;
  const action = requireString(params, 'action');
  const handler = Object.hasOwn(BATCH_ACTIONS, action) ? { ...BATCH_ACTIONS[action] } : null;
  if (!handler) throw new CoreError(`Kelm cannot apply "${action}" to a selection of entries.`);
  const entries = batchEntries(ws, params);
  const count = handler.run(ws, change, params, entries);
  if (change.count > 0) {
    const first = entries[0];
    change.activity(projectIdOf(ws, first), first.id, `entry.batch.${action}`, handler.describe(count));
  }
  return { count };
}

module.exports = {
  methods: {
    'entry.move': move,
    'entry.trash': trash,
    'entry.restore': restore,
    'entry.transfer': transfer,
    'entry.batch': batch,
  },
};
