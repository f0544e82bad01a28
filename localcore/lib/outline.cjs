'use strict';
// Outline rules shared by the entry methods. They mirror the application's
// local projection exactly, so an edit it shows before the core answers looks
// the same after the refresh: a sibling group is the live entries of one
// collection with the same parent (both panes share it), an entry is placed
// before a named sibling or last, and placing renumbers the group 0, 1, 2...

function isLive(entry) {
  return entry.deletedAt === undefined || entry.deletedAt === null;
}

function sameParent(a, b) {
  return (a ?? null) === (b ?? null);
}

function byPosition(a, b) {
  return a.position - b.position;
}

// The live siblings of a slot, in outline order (Array#sort is stable, so
// equal positions keep list order).
function siblings(entries, collectionId, parentId, excludeId = null) {
  return entries
    .filter(
      (entry) =>
        entry.id !== excludeId &&
        entry.collectionId === collectionId &&
        sameParent(entry.parentId, parentId) &&
        isLive(entry),
    )
    .sort(byPosition);
}

// Puts the entry before `beforeId` among its siblings (last when that is not
// one of them) and renumbers the group. Returns the entries whose position
// changed, the placed one included.
function place(entries, target, beforeId) {
  const group = siblings(entries, target.collectionId, target.parentId, target.id);
  let index = beforeId == null ? -1 : group.findIndex((entry) => entry.id === beforeId);
  if (index === -1) index = group.length;
  group.splice(index, 0, target);
  const changed = [];
  group.forEach((entry, position) => {
    if (entry.position !== position) {
      entry.position = position;
      changed.push(entry);
    }
  });
  return changed;
}

// Places an entry among its siblings by the position it already has: used
// when an entry comes back from the trash to the place it left.
function placeByPosition(entries, target) {
  const group = siblings(entries, target.collectionId, target.parentId, target.id);
  const following = group.find((entry) => entry.position >= target.position);
  return place(entries, target, following ? following.id : null);
}

function childrenIndex(entries) {
  const children = new Map();
  for (const entry of entries) {
    if (entry.parentId === undefined || entry.parentId === null) continue;
    let list = children.get(entry.parentId);
    if (!list) children.set(entry.parentId, (list = []));
    list.push(entry);
  }
  return children;
}

// The entry and everything below it, trashed entries included. A cycle in
// the parent links cannot make this loop.
function branchIds(entries, id, children = childrenIndex(entries)) {
  const result = new Set();
  const stack = [id];
  while (stack.length > 0) {
    const next = stack.pop();
    if (result.has(next)) continue;
    result.add(next);
    for (const child of children.get(next) ?? []) stack.push(child.id);
  }
  return result;
}

// The live entries of a collection in the order an outline shows them: a
// depth-first walk from the top level. Entries under a trashed or missing
// parent are not reachable and are left out.
function outlineOrder(entries, collectionId) {
  const live = entries.filter((entry) => entry.collectionId === collectionId && isLive(entry));
  const children = new Map();
  for (const entry of live) {
    const key = entry.parentId ?? null;
    let list = children.get(key);
    if (!list) children.set(key, (list = []));
    list.push(entry);
  }
  for (const list of children.values()) {
    list.sort((a, b) => a.position - b.position || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  }
  const order = [];
  const seen = new Set();
  const visit = (parentId) => {
    for (const entry of children.get(parentId) ?? []) {
      if (seen.has(entry.id)) continue;
      seen.add(entry.id);
      order.push(entry);
      visit(entry.id);
    }
  };
  visit(null);
  return order;
}

// Of the given entries, those none of whose ancestors is among them.
function selectionRoots(entries, selected, byId) {
  const ids = new Set(selected.map((entry) => entry.id));
  return selected.filter((entry) => {
    const seen = new Set();
    let parentId = entry.parentId;
    while (parentId !== undefined && parentId !== null && !seen.has(parentId)) {
      if (ids.has(parentId)) return false;
      seen.add(parentId);
      parentId = byId(parentId)?.parentId;
    }
    return true;
  });
}

// Ancestors of an entry, nearest first; stops at a missing parent or a cycle.
function ancestors(entry, byId) {
  const result = [];
  const seen = new Set([entry.id]);
  let parentId = entry.parentId;
  while (parentId !== undefined && parentId !== null && !seen.has(parentId)) {
    const parent = byId(parentId);
    if (!parent) break;
    seen.add(parentId);
    result.push(parent);
    parentId = parent.parentId;
  }
  return result;
}

module.exports = {
  isLive,
  sameParent,
  siblings,
  place,
  placeByPosition,
  childrenIndex,
  branchIds,
  outlineOrder,
  selectionRoots,
  ancestors,
};
