'use strict';
// Structural edits of an outline (move, nest, trash, restore, transfer),
// shared by the single-entry methods and the batch method. Each one touches
// only the records it changes, so their revisions rise by exactly one.

const { randomUUID } = require('node:crypto');
const { CoreError } = require('./protocol.cjs');
const { quote } = require('./guards.cjs');
const {
  isLive,
  sameParent,
  siblings,
  place,
  placeByPosition,
  childrenIndex,
  branchIds,
} = require('./outline.cjs');

function setParent(entry, parentId) {
  if (parentId === null) delete entry.parentId;
  else entry.parentId = parentId;
}

// Checks the parent named by a move or an insert: it must be a live entry of
// the same collection and, for a move, outside the branch being moved (an
// entry under its own branch would fall out of every outline).
function resolveParent(ws, parentId, collectionId, movingBranch = null, moving = null) {
  if (parentId === null) return null;
  const parent = ws.entry(parentId);
  if (!parent || parent.collectionId !== collectionId) {
    throw new CoreError('The entry to place it under is not in this collection. Refresh and try again.');
  }
  if (!isLive(parent)) {
    throw new CoreError(`${quote(parent.title)} is in the trash. Restore it before placing entries under it.`);
  }
  if (movingBranch && movingBranch.has(parentId)) {
    const what = moving ? quote(moving.title) : 'An entry';
    throw new CoreError(`${what} cannot be moved under itself or one of the entries inside it.`);
  }
  return parent;
}

function moveEntry(ws, change, entry, parentId, beforeId, placement) {
  const entries = ws.state.entries;
  const keepsParent = sameParent(entry.parentId, parentId);
  const keepsPlacement = entry.placement === placement;
  if (!keepsParent) {
    setParent(entry, parentId);
    change.touch(entry);
  }
  // Moving within the same parent and pane leaves the placement of the
  // entries below alone; any other move takes the whole branch along.
  if (!(keepsParent && keepsPlacement)) {
    for (const id of branchIds(entries, entry.id)) {
      const member = ws.entry(id);
      if (member && member.placement !== placement) {
        member.placement = placement;
        change.touch(member);
      }
    }
  }
  for (const moved of place(entries, entry, beforeId)) change.touch(moved);
}

// Makes the entry the last child of the previous sibling in its own pane.
// Returns false when there is no such sibling.
function indentEntry(ws, change, entry) {
  const group = siblings(ws.state.entries, entry.collectionId, entry.parentId).filter(
    (sibling) => sibling.placement === entry.placement,
  );
  const index = group.findIndex((sibling) => sibling.id === entry.id);
  if (index <= 0) return false;
  moveEntry(ws, change, entry, group[index - 1].id, null, entry.placement);
  return true;
}

// Makes the entry its parent's next sibling. Returns false at the top level.
function outdentEntry(ws, change, entry) {
  if (entry.parentId === undefined || entry.parentId === null) return false;
  const parent = ws.entry(entry.parentId);
  if (!parent || !isLive(parent)) return false;
  const group = siblings(ws.state.entries, parent.collectionId, parent.parentId);
  const index = group.findIndex((sibling) => sibling.id === parent.id);
  const next = index >= 0 && index + 1 < group.length ? group[index + 1].id : null;
  moveEntry(ws, change, entry, parent.parentId ?? null, next, entry.placement);
  return true;
}

// Trashes the live part of each branch; everything removed together shares
// one trash batch so that restoring brings it back together.
function trashBranches(ws, change, roots) {
  const entries = ws.state.entries;
  const children = childrenIndex(entries);
  const batch = randomUUID();
  for (const root of roots) {
    for (const id of branchIds(entries, root.id, children)) {
      const member = ws.entry(id);
      if (member && isLive(member)) {
        member.deletedAt = change.now;
        member.trashBatch = batch;
        change.touch(member);
      }
    }
  }
}

// Brings back every entry trashed together with this one. A restored entry
// whose parent is gone or still in the trash returns to the top level, where
// the owner can see it; the others go back to the place they left.
function restoreEntry(ws, change, entry) {
  const entries = ws.state.entries;
  let targets;
  if (entry.trashBatch !== undefined && entry.trashBatch !== null) {
    targets = entries.filter((member) => !isLive(member) && member.trashBatch === entry.trashBatch);
  } else {
    const branch = branchIds(entries, entry.id);
    targets = entries.filter(
      (member) => branch.has(member.id) && !isLive(member) && (member.trashBatch ?? null) === null,
    );
  }
  const restored = new Set(targets.map((member) => member.id));
  for (const member of targets) {
    delete member.deletedAt;
    delete member.trashBatch;
    change.touch(member);
  }
  for (const member of targets) {
    if (member.parentId !== undefined && restored.has(member.parentId)) continue;
    let placed;
    if (member.parentId === undefined) {
      placed = placeByPosition(entries, member);
    } else {
      const parent = ws.entry(member.parentId);
      if (parent && isLive(parent)) {
        placed = placeByPosition(entries, member);
      } else {
        setParent(member, null);
        placed = place(entries, member, null);
      }
    }
    for (const moved of placed) change.touch(moved);
  }
  return targets.length;
}

// Moves each branch, trashed entries included, to the end of the target
// collection's top level. Work already done on the tasks moves with them.
function transferBranches(ws, change, roots, target) {
  const entries = ws.state.entries;
  const children = childrenIndex(entries);
  const moved = new Set();
  for (const root of roots) {
    if (root.collectionId === target.id) continue;
    for (const id of branchIds(entries, root.id, children)) {
      const member = ws.entry(id);
      if (!member) continue;
      member.collectionId = target.id;
      moved.add(id);
      change.touch(member);
    }
    setParent(root, null);
    for (const placed of place(entries, root, null)) change.touch(placed);
  }
  for (const run of ws.state.runs) {
    if (moved.has(run.entryId) && run.collectionId !== target.id) {
      run.collectionId = target.id;
      change.touch(run);
    }
  }
  return moved.size;
}

module.exports = {
  resolveParent,
  moveEntry,
  indentEntry,
  outdentEntry,
  trashBranches,
  restoreEntry,
  transferBranches,
  setParent,
};
