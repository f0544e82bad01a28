'use strict';
// Collection methods: "collection.create", "collection.update",
// "collection.reorder", "collection.remove" and "collection.restore".

const { randomUUID } = require('node:crypto');
const { CoreError } = require('./protocol.cjs');
const { requireId, optionalId, requireString, requireInteger, requireBoolean, has } = require('./params.cjs');
const {
  quote,
  requireName,
  findCollection,
  findLiveCollection,
  checkCollectionRevision,
  findProject,
} = require('./guards.cjs');
const { isLive, placeMany } = require('./outline.cjs');

const ROADMAP_MODES = new Set(['list', 'dates']);
const MAX_DAILY_LIMIT = 10000;
const DEFAULT_DAILY_LIMIT = 1;

function newCollection(projectId, name, position) {
  return {
    id: randomUUID(),
    projectId,
    name,
    position,
    dailyLimit: DEFAULT_DAILY_LIMIT,
    noDailyLimit: false,
    roadmapMode: 'list',
    revision: 1,
  };
}

// The live collections of a project in the order the sidebar shows them.
function liveCollections(ws, projectId) {
  return ws.state.collections
    .filter((collection) => collection.projectId === projectId && isLive(collection))
    .sort((a, b) => a.position - b.position);
}

// Renumbers a project's collections 0, 1, 2... in the given order.
function renumber(change, ordered) {
  ordered.forEach((collection, position) => {
    if (collection.position !== position) {
      collection.position = position;
      change.touch(collection);
    }
  });
}

function create(params, change) {
  const { ws } = change;
  const project = findProject(ws, requireId(params, 'projectId'));
  const name = requireName(params, 'the collection');
  const existing = liveCollections(ws, project.id);
  const position = existing.length === 0 ? 0 : Math.floor(existing[existing.length - 1].position) + 1;
  const collection = newCollection(project.id, name, position);
  ws.insert('collections', collection);
  change.created(collection);
  change.activity(project.id, collection.id, 'collection.created', `Created the collection ${quote(name)}.`);
  return collection;
}

function update(params, change) {
  const { ws } = change;
  const collection = findLiveCollection(ws, requireId(params, 'id'));
  checkCollectionRevision(collection, params);
  const next = {};
  if (has(params, 'roadmapMode')) {
    const mode = requireString(params, 'roadmapMode');
    if (!ROADMAP_MODES.has(mode)) throw new CoreError('"roadmapMode" must be "list" or "dates".');
    next.roadmapMode = mode;
  }
  if (has(params, 'noDailyLimit')) next.noDailyLimit = requireBoolean(params, 'noDailyLimit');
  if (has(params, 'dailyLimit')) {
    if (!Number.isInteger(params.dailyLimit) || params.dailyLimit < 0 || params.dailyLimit > MAX_DAILY_LIMIT) {
      throw new CoreError('Enter a whole number from 0 to 10,000. Zero turns on No daily limit.');
    }
    next.dailyLimit = requireInteger(params, 'dailyLimit');
    // A daily allowance of zero would stop every forecast; it means no limit.
    if (next.dailyLimit === 0) next.noDailyLimit = true;
  }
  if (Object.keys(next).length === 0) {
    throw new CoreError('Nothing to change: send "roadmapMode", "dailyLimit" or "noDailyLimit".');
  }
  // Turning the limit back on needs an allowance that lets work start.
  if (next.noDailyLimit === false && (next.dailyLimit ?? collection.dailyLimit) === 0) {
    next.dailyLimit = DEFAULT_DAILY_LIMIT;
  }
  const changed = Object.keys(next).filter((key) => collection[key] !== next[key]);
  if (changed.length === 0) return collection;
  for (const key of changed) collection[key] = next[key];
  change.touch(collection);
  change.activity(collection.projectId, collection.id, 'collection.updated', describeUpdate(collection, changed));
  return collection;
}

function describeUpdate(collection, changed) {
  const parts = changed.map((key) => {
    switch (key) {
      case 'roadmapMode':
        return collection.roadmapMode === 'dates' ? 'roadmap shows dates' : 'roadmap shows a list';
      case 'noDailyLimit':
        return collection.noDailyLimit ? 'no daily limit' : 'daily limit on';
      default:
        return `daily allowance ${collection.dailyLimit}`;
    }
  });
  return `Updated the collection ${quote(collection.name)}: ${parts.join(', ')}.`;
}

function reorder(params, change) {
  const { ws } = change;
  const collection = findLiveCollection(ws, requireId(params, 'id'));
  checkCollectionRevision(collection, params);
  const beforeId = optionalId(params, 'beforeId');
  const others = liveCollections(ws, collection.projectId).filter((other) => other.id !== collection.id);
  let index = beforeId === null ? -1 : others.findIndex((other) => other.id === beforeId);
  if (index === -1) index = others.length;
  others.splice(index, 0, collection);
  renumber(change, others);
  if (change.count > 0) {
    change.activity(collection.projectId, collection.id, 'collection.reordered', `Moved the collection ${quote(collection.name)}.`);
  }
  return collection;
}

function unfinishedRuns(ws, collectionId) {
  return ws.state.runs.filter(
    (run) => run.collectionId === collectionId && run.status !== 'completed' && run.status !== 'cancelled',
  );
}

// Intake tasks keep running on their other collections; one left with none
// is paused rather than pointed at nothing.
function dropIntakeTarget(change, collectionId, replacementId = null) {
  for (const schedule of change.ws.state.schedules) {
    if (!Array.isArray(schedule.targets) || !schedule.targets.includes(collectionId)) continue;
    const targets = schedule.targets.filter((id) => id !== collectionId);
    if (replacementId !== null && !targets.includes(replacementId)) targets.push(replacementId);
    schedule.targets = targets;
    if (targets.length === 0) schedule.enabled = false;
    change.touch(schedule);
  }
}

function moveEntriesTo(change, source, target) {
  const { ws } = change;
  const moving = ws.state.entries.filter((entry) => entry.collectionId === source.id);
  const movingIds = new Set(moving.map((entry) => entry.id));
  const tops = moving
    .filter((entry) => entry.parentId === undefined || !movingIds.has(entry.parentId))
    .sort((a, b) => a.position - b.position || ws.listOrder(a) - ws.listOrder(b));
  for (const entry of moving) {
    ws.setCollection(entry, target.id);
    change.touch(entry);
  }
  // Live top-level entries go after the target's own, in their order;
  // trashed ones keep their place in the trash.
  for (const entry of tops) if (entry.parentId !== undefined) ws.setParent(entry, null);
  placeMany(ws, change, target.id, null, tops.filter(isLive), null);
  for (const run of ws.state.runs) {
    if (run.collectionId === source.id) {
      run.collectionId = target.id;
      change.touch(run);
    }
  }
  return moving.filter(isLive).length;
}

function remove(params, change) {
  const { ws } = change;
  const collection = findLiveCollection(ws, requireId(params, 'id'));
  checkCollectionRevision(collection, params);
  const disposition = requireString(params, 'disposition');
  const intake = ws.state.occurrences.some(
    (occurrence) =>
      occurrence.status === 'active' && Array.isArray(occurrence.targets) && occurrence.targets.includes(collection.id),
  );
  if (intake) throw new CoreError('Finish or release the running Intake task before removing this collection.');

  if (disposition === 'move') {
    const target = findLiveCollection(ws, requireId(params, 'targetCollectionId'));
    if (target.id === collection.id) throw new CoreError('Choose another collection to move the entries to.');
    if (target.projectId !== collection.projectId) {
      throw new CoreError('Entries can only move to a collection of the same project.');
    }
    const count = moveEntriesTo(change, collection, target);
    dropIntakeTarget(change, collection.id, target.id);
    ws.removeWhere('steps', (step) => step.collectionId === collection.id);
    ws.removeWhere('groups', (group) => group.collectionId === collection.id);
    ws.removeWhere('collections', (other) => other.id === collection.id);
    change.activity(
      collection.projectId,
      target.id,
      'collection.removed',
      `Removed the collection ${quote(collection.name)} and moved ${count === 1 ? '1 entry' : `${count} entries`} to ${quote(target.name)}.`,
    );
    return {};
  }
  if (disposition !== 'trash') throw new CoreError('"disposition" must be "move" or "trash".');
  if (unfinishedRuns(ws, collection.id).length > 0) {
    throw new CoreError('This collection has unfinished work. Move its entries to another collection, or finish that work first.');
  }
  // The collection and its live entries go to the trash as one batch, so that restoring the collection
  // brings back exactly those; entries trashed before stay where they were.
  const batch = randomUUID();
  collection.deletedAt = change.now;
  collection.trashBatch = batch;
  change.touch(collection);
  for (const entry of ws.state.entries) {
    if (entry.collectionId !== collection.id || !isLive(entry)) continue;
    entry.deletedAt = change.now;
    entry.trashBatch = batch;
    change.touch(entry);
  }
  dropIntakeTarget(change, collection.id);
  change.activity(collection.projectId, collection.id, 'collection.trashed', `Moved the collection ${quote(collection.name)} to the trash.`);
  return {};
}

function restore(params, change) {
  const { ws } = change;
  const collection = findCollection(ws, requireId(params, 'id'));
  if (isLive(collection)) return collection;
  checkCollectionRevision(collection, params);
  findProject(ws, collection.projectId);
  const batch = collection.trashBatch;
  delete collection.deletedAt;
  delete collection.trashBatch;
  change.touch(collection);
  if (batch !== undefined && batch !== null) {
    for (const entry of ws.state.entries) {
      if (entry.collectionId !== collection.id || isLive(entry) || entry.trashBatch !== batch) continue;
      delete entry.deletedAt;
      delete entry.trashBatch;
      change.touch(entry);
    }
  }
  // Back to the place it left, among the collections as they are now.
  const ordered = liveCollections(ws, collection.projectId).filter((other) => other.id !== collection.id);
  const index = ordered.findIndex((other) => other.position >= collection.position);
  ordered.splice(index === -1 ? ordered.length : index, 0, collection);
  renumber(change, ordered);
  change.activity(collection.projectId, collection.id, 'collection.restored', `Restored the collection ${quote(collection.name)} from the trash.`);
  return collection;
}

module.exports = {
  newCollection,
  liveCollections,
  ROADMAP_MODES,
  methods: {
    'collection.create': create,
    'collection.update': update,
    'collection.reorder': reorder,
    'collection.remove': remove,
    'collection.restore': restore,
  },
};
