'use strict';
// Structural edits of an outline (move, nest, trash, restore, transfer),
// shared by the single-entry methods and the batch method. Each one touches
// only the records it changes, so their revisions rise by exactly one, and
// works through the entry index, renumbering each sibling group it changes
// once: its cost follows the entries it moves and their siblings, not the
// size of the workspace.

const { randomUUID } = require('node:crypto');
const { CoreError } = require('./protocol.cjs');
const { quote } = require('./guards.cjs');
const {
  isLive,
  sameParent,
  siblings,
  renumber,
  place,
  placeMany,
  placeReturning,
  walkBranch,
  branchIds,
} = require('./outline.cjs');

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

// Gives the entry its new parent. Moving within the same parent and pane
// leaves the placement of the entries below alone; any other move takes the
// whole branch along. Branches in `carried` already have the placement.
function reparent(ws, change, entry, parentId, placement, carried = new Set()) {
  const keepsParent = sameParent(entry.parentId, parentId);
  if (!keepsParent) {
    ws.setParent(entry, parentId);
    change.touch(entry);
  }
  if (keepsParent && entry.placement === placement) return;
  walkBranch(ws, entry.id, carried, (id) => {
    const member = ws.entry(id);
    if (member && member.placement !== placement) {
      member.placement = placement;
      change.touch(member);
    }
  });
}

function moveEntry(ws, change, entry, parentId, beforeId, placement) {
  reparent(ws, change, entry, parentId, placement);
  place(ws, change, entry, beforeId);
}

// Moves a selection (no entry under its own branch) together under one
// parent, in the order given, before `beforeId` or last.
function moveEntries(ws, change, entries, parentId, beforeId, placement) {
  const carried = new Set();
  for (const entry of entries) reparent(ws, change, entry, parentId, placement, carried);
  placeMany(ws, change, entries[0].collectionId, parentId, entries, beforeId);
}

// Groups entries by the sibling slot they stand in.
function bySlot(entries) {
  const slots = new Map();
  for (const entry of entries) {
    const key = `${entry.collectionId}\n${entry.parentId ?? ''}`;
    let slot = slots.get(key);
    if (!slot) slots.set(key, (slot = { collectionId: entry.collectionId, parentId: entry.parentId ?? null, entries: [] }));
    slot.entries.push(entry);
  }
  return slots.values();
}

// Makes each entry the last child of the sibling before it in its own pane,
// as if they were indented one after the other in outline order: an entry
// with no such sibling stays and can take the next ones. Returns how many
// moved. The groups they leave are not renumbered, as in the application.
function indentEntries(ws, change, roots) {
  const arrivals = new Map();
  for (const slot of bySlot(roots)) {
    const chosen = new Set(slot.entries);
    const staying = new Map();
    for (const sibling of siblings(ws, slot.collectionId, slot.parentId)) {
      const previous = staying.get(sibling.placement);
      if (chosen.has(sibling) && previous) {
        let list = arrivals.get(previous);
        if (!list) arrivals.set(previous, (list = []));
        list.push(sibling);
      } else {
        staying.set(sibling.placement, sibling);
      }
    }
  }
  // Every entry leaves before any group is renumbered: in outline order an
  // entry leaving a group comes before those arriving in it.
  let count = 0;
  for (const [parent, moving] of arrivals) {
    for (const entry of moving) reparent(ws, change, entry, parent.id, entry.placement);
    count += moving.length;
  }
  for (const [parent, moving] of arrivals) placeMany(ws, change, parent.collectionId, parent.id, moving, null);
  return count;
}

// Makes each entry a sibling of its parent, right after it and in the order
// they had under it. Entries at the top level, or under a parent that is
// gone or trashed, stay. Returns how many moved.
function outdentEntries(ws, change, roots) {
  const chosen = new Set(roots);
  const leavingBy = new Map();
  for (const entry of roots) {
    if (entry.parentId === undefined || entry.parentId === null) continue;
    const parent = ws.entry(entry.parentId);
    if (!parent || !isLive(parent) || leavingBy.has(parent)) continue;
    leavingBy.set(parent, siblings(ws, entry.collectionId, parent.id).filter((sibling) => chosen.has(sibling)));
  }
  const leaving = new Set([...leavingBy.values()].flat());
  // Each receiving group in its new order, worked out before anything moves.
  const orders = [...bySlot(leavingBy.keys())].map((slot) => {
    const order = [];
    for (const sibling of siblings(ws, slot.collectionId, slot.parentId)) {
      if (leaving.has(sibling)) continue;
      order.push(sibling, ...(leavingBy.get(sibling) ?? []));
    }
    return order;
  });
  for (const [parent, moving] of leavingBy) {
    for (const entry of moving) reparent(ws, change, entry, parent.parentId ?? null, entry.placement);
  }
  for (const order of orders) renumber(change, order);
  return leaving.size;
}

// Trashes the live part of each branch; everything removed together shares
// one trash batch so that restoring brings it back together.
function trashBranches(ws, change, roots) {
  const batch = randomUUID();
  const branches = new Set();
  for (const root of roots) branchIds(ws, root.id, branches);
  for (const id of branches) {
    const member = ws.entry(id);
    if (member && isLive(member)) {
      member.deletedAt = change.now;
      member.trashBatch = batch;
      change.touch(member);
    }
  }
}

// Parents that run in a circle among the returning entries (damaged data)
// would bring back entries that no outline reaches. Each circle is cut at
// one member, the restored entry itself when it is in it, which then goes
// to the top level. Walks each parent link once.
function circleHeads(members, preferred) {
  const byId = new Map();
  for (const member of members) if (!byId.has(member.id)) byId.set(member.id, member);
  const state = new Map(); // id -> 'walking' | 'done'
  const heads = [];
  for (const start of members) {
    const path = [];
    let at = start;
    while (at && !state.has(at.id)) {
      state.set(at.id, 'walking');
      path.push(at);
      at = at.parentId === undefined || at.parentId === null ? undefined : byId.get(at.parentId);
    }
    if (at && state.get(at.id) === 'walking') {
      const circle = path.slice(path.indexOf(at));
      heads.push(circle.includes(preferred) ? preferred : circle[0]);
    }
    for (const member of path) state.set(member.id, 'done');
  }
  return heads;
}

// Brings back every entry trashed together with this one. A restored entry
// whose parent is gone or still in the trash goes last at the top level,
// where the owner can see it; the others go back to the place they left.
function restoreEntry(ws, change, entry) {
  let targets;
  if (entry.trashBatch !== undefined && entry.trashBatch !== null) {
    targets = ws.state.entries.filter((member) => !isLive(member) && member.trashBatch === entry.trashBatch);
  } else {
    targets = [...branchIds(ws, entry.id)]
      .map((id) => ws.entry(id))
      .filter((member) => member && !isLive(member) && (member.trashBatch ?? null) === null)
      .sort((a, b) => ws.listOrder(a) - ws.listOrder(b));
  }
  const restored = new Set(targets.map((member) => member.id));
  for (const member of targets) {
    delete member.deletedAt;
    delete member.trashBatch;
    change.touch(member);
  }
  const returning = [];
  const orphans = new Set();
  for (const head of circleHeads(targets, entry)) {
    ws.setParent(head, null);
    change.touch(head);
    orphans.add(head);
  }
  for (const member of targets) {
    if (member.parentId !== undefined && member.parentId !== null) {
      if (restored.has(member.parentId)) continue;
      const parent = ws.entry(member.parentId);
      if (!parent || !isLive(parent)) {
        ws.setParent(member, null);
        orphans.add(member);
      }
    }
    returning.push(member);
  }
  for (const slot of bySlot(returning)) placeReturning(ws, change, slot.collectionId, slot.parentId, slot.entries, orphans);
  return targets.length;
}

// Moves each branch, trashed entries included, to the end of the target
// collection's top level. Work already done on the tasks moves with them.
function transferBranches(ws, change, roots, target) {
  const moved = new Set();
  const arriving = [];
  for (const root of roots) {
    if (root.collectionId === target.id) continue;
    for (const id of branchIds(ws, root.id)) {
      const member = ws.entry(id);
      if (!member) continue;
      ws.setCollection(member, target.id);
      moved.add(id);
      change.touch(member);
    }
    ws.setParent(root, null);
    arriving.push(root);
  }
  placeMany(ws, change, target.id, null, arriving, null);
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
  moveEntries,
  indentEntries,
  outdentEntries,
  trashBranches,
  restoreEntry,
  transferBranches,
};
