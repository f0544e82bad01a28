'use strict';
// Outline rules shared by the entry methods. They mirror the application's
// local projection exactly, so an edit it shows before the core answers looks
// the same after the refresh: a sibling group is the live entries of one
// collection with the same parent (both panes share it), in position order
// with ties kept in list order; an entry is placed before a named sibling or
// last, and placing renumbers the group 0, 1, 2...
//
// Every walk here is a loop that remembers what it has seen, so neither a
// deep outline nor a cycle in the parent links can exhaust the stack or
// loop for ever.

function isLive(entry) {
  return entry.deletedAt === undefined || entry.deletedAt === null;
}

function sameParent(a, b) {
  return (a ?? null) === (b ?? null);
}

// The live siblings of a slot, in outline order.
function siblings(ws, collectionId, parentId) {
  const group = [];
  for (const entry of ws.slotMembers(collectionId, parentId)) {
    if (entry.collectionId === collectionId && isLive(entry)) group.push(entry);
  }
  return group.sort((a, b) => a.position - b.position || ws.listOrder(a) - ws.listOrder(b));
}

// Numbers a group 0, 1, 2... in the given order, touching what moved.
function renumber(change, group) {
  group.forEach((entry, position) => {
    if (entry.position !== position) {
      entry.position = position;
      change.touch(entry);
    }
  });
}

// Puts `moving` (already in the slot) together, in their order, before
// `beforeId` among their siblings (last when that is not one of them) and
// renumbers the group once.
function placeMany(ws, change, collectionId, parentId, moving, beforeId) {
  if (moving.length === 0) return;
  const arriving = new Set(moving);
  const group = siblings(ws, collectionId, parentId).filter((entry) => !arriving.has(entry));
  let index = beforeId == null ? -1 : group.findIndex((entry) => entry.id === beforeId);
  if (index === -1) index = group.length;
  renumber(change, group.slice(0, index).concat(moving, group.slice(index)));
}

function place(ws, change, entry, beforeId) {
  placeMany(ws, change, entry.collectionId, entry.parentId, [entry], beforeId);
}

// Puts entries coming back from the trash (live again, in the slot, given in
// list order) where they left, as placing them one by one would: the first
// goes before the first sibling whose position is not below its own, those
// returning included. That numbers the group 0, 1, 2..., and from then on
// each of the others already stands where its position names. Those in
// `last` go to the end instead. The group is renumbered once.
function placeReturning(ws, change, collectionId, parentId, returning, last) {
  const group = siblings(ws, collectionId, parentId);
  returning.forEach((entry, count) => {
    if (count > 0 && !last.has(entry)) return;
    group.splice(group.indexOf(entry), 1);
    let index = group.length;
    if (!last.has(entry)) {
      const found = group.findIndex((sibling) => sibling.position >= entry.position);
      if (found !== -1) index = found;
    }
    group.splice(index, 0, entry);
  });
  renumber(change, group);
}

// For the pure functions below, which work on plain lists.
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

// Calls `visit` with the entry's id and each id below it, trashed entries
// included, adding them to `seen`; an id already seen is not walked again,
// so the branches of a whole selection cost no more than their union.
function walkBranch(ws, id, seen, visit) {
  const stack = [id];
  while (stack.length > 0) {
    const next = stack.pop();
    if (seen.has(next)) continue;
    seen.add(next);
    visit(next);
    for (const child of ws.childrenOf(next)) stack.push(child.id);
  }
}

// The ids of the entry and everything below it, added to `into`.
function branchIds(ws, id, into = new Set()) {
  walkBranch(ws, id, into, () => {});
  return into;
}

// The live entries of a collection in the order an outline shows them: a
// depth-first walk from the top level. Entries under a trashed or missing
// parent are not reachable and are left out.
function outlineOrder(entries, collectionId) {
  const children = new Map();
  for (const entry of entries) {
    if (entry.collectionId !== collectionId || !isLive(entry)) continue;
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
  // Children go on the stack last first, so the first comes off first.
  const stack = [...(children.get(null) ?? [])].reverse();
  while (stack.length > 0) {
    const entry = stack.pop();
    if (seen.has(entry.id)) continue;
    seen.add(entry.id);
    order.push(entry);
    const below = children.get(entry.id);
    if (below) for (let index = below.length - 1; index >= 0; index -= 1) stack.push(below[index]);
  }
  return order;
}

// Of the given entries, those none of whose ancestors is among them. What a
// climb learns about each ancestor is kept, so a selection inside a deep
// outline costs one climb per ancestor, not one per entry and ancestor.
function selectionRoots(selected, byId) {
  const ids = new Set(selected.map((entry) => entry.id));
  const coveredAbove = new Map();
  const hasSelectedAncestor = (entry) => {
    const climbed = [];
    const seen = new Set([entry.id]);
    let answer = false;
    let parentId = entry.parentId;
    while (parentId !== undefined && parentId !== null && !seen.has(parentId)) {
      if (ids.has(parentId)) {
        answer = true;
        break;
      }
      if (coveredAbove.has(parentId)) {
        answer = coveredAbove.get(parentId);
        break;
      }
      seen.add(parentId);
      climbed.push(parentId);
      parentId = byId(parentId)?.parentId;
    }
    for (const id of climbed) coveredAbove.set(id, answer);
    return answer;
  };
  return selected.filter((entry) => !hasSelectedAncestor(entry));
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
  renumber,
  place,
  placeMany,
  placeReturning,
  childrenIndex,
  walkBranch,
  branchIds,
  outlineOrder,
  selectionRoots,
  ancestors,
};
