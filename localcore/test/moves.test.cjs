'use strict';
const { describe, it, useProjectCore, createEntry, projectFixture } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { randomUUID } = require('node:crypto');

let core;
let fixture;
useProjectCore((started, project) => {
  core = started;
  fixture = project;
});

function add(title, { collection = fixture.features, ...placing } = {}) {
  return createEntry(core, collection, title, placing);
}

async function current(projectId = fixture.project.id) {
  const snapshot = await core.snapshot(projectId);
  return new Map(snapshot.entries.map((entry) => [entry.id, entry]));
}

// A fresh collection per test keeps sibling groups small and readable.
async function freshCollection(name) {
  return core.ok('collection.create', { projectId: fixture.project.id, name });
}

// Titles of a sibling group in outline order.
function group(entries, collectionId, parentId = undefined) {
  return [...entries.values()]
    .filter((entry) => entry.collectionId === collectionId && entry.parentId === parentId && !entry.deletedAt)
    .sort((a, b) => a.position - b.position)
    .map((entry) => `${entry.title}@${entry.position}`);
}

describe('entry.move', () => {
  it('places before a sibling, or last for a before id that is not a sibling', async () => {
    const collection = await freshCollection('Moves');
    const [a, b, c] = [await add('A', { collection }), await add('B', { collection }), await add('C', { collection })];
    await core.ok('entry.move', { id: c.id, expectedRevision: c.revision, parentId: null, beforeId: a.id, placement: 'backlog' });
    let now = await current();
    assert.deepEqual(group(now, collection.id), ['C@0', 'A@1', 'B@2']);
    const moved = now.get(a.id);
    await core.ok('entry.move', { id: a.id, expectedRevision: moved.revision, parentId: null, beforeId: randomUUID(), placement: 'backlog' });
    now = await current();
    assert.deepEqual(group(now, collection.id), ['C@0', 'B@1', 'A@2']);
    assert.equal(now.get(b.id).revision, b.revision + 2, 'each change that renumbered B raised it once');
  });

  it('takes the branch to the other pane, but leaves it alone for a move within parent and pane', async () => {
    const collection = await freshCollection('Panes');
    const parent = await add('Parent', { collection });
    const child = await add('Child', { collection, parentId: parent.id });
    const other = await add('Other', { collection, placement: 'roadmap' });
    await core.ok('entry.move', { id: parent.id, expectedRevision: parent.revision, parentId: null, beforeId: null, placement: 'roadmap' });
    let now = await current();
    assert.equal(now.get(child.id).placement, 'roadmap');
    // The child goes back to the backlog on its own, then its parent moves within its group.
    await core.ok('entry.move', { id: child.id, expectedRevision: now.get(child.id).revision, parentId: parent.id, beforeId: null, placement: 'backlog' });
    now = await current();
    await core.ok('entry.move', { id: parent.id, expectedRevision: now.get(parent.id).revision, parentId: null, beforeId: other.id, placement: 'roadmap' });
    now = await current();
    assert.equal(now.get(child.id).placement, 'backlog');
    assert.deepEqual(group(now, collection.id), ['Parent@0', 'Other@1']);
  });

  it('refuses to put an entry under its own branch, and stale revisions', async () => {
    const collection = await freshCollection('Cycles');
    const top = await add('Top', { collection });
    const mid = await add('Mid', { collection, parentId: top.id });
    const low = await add('Low', { collection, parentId: mid.id });
    for (const parentId of [top.id, mid.id, low.id]) {
      const message = await core.refusal('entry.move', { id: top.id, expectedRevision: top.revision, parentId, beforeId: null, placement: 'backlog' });
      assert.match(message, /cannot be moved under itself/);
    }
    const stale = await core.refusal('entry.move', { id: low.id, expectedRevision: low.revision - 1, parentId: null, beforeId: null, placement: 'backlog' });
    assert.match(stale, /“Low” was changed elsewhere\. Refresh/);
    assert.equal((await current()).get(low.id).parentId, mid.id);
  });
});

describe('trash and restore', () => {
  it('trashes a branch as one batch and restores exactly what shares it', async () => {
    const collection = await freshCollection('Trash');
    const keep = await add('Keep', { collection });
    const parent = await add('Parent', { collection });
    const child = await add('Child', { collection, parentId: parent.id });
    const early = await add('Early', { collection, parentId: parent.id });
    await core.ok('entry.trash', { id: early.id, expectedRevision: early.revision });
    let now = await current();
    await core.ok('entry.trash', { id: parent.id, expectedRevision: now.get(parent.id).revision });
    now = await current();
    const batch = now.get(parent.id).trashBatch;
    assert.ok(batch);
    assert.equal(now.get(child.id).trashBatch, batch);
    assert.ok(now.get(child.id).deletedAt);
    assert.notEqual(now.get(early.id).trashBatch, batch, 'an entry trashed before keeps its own batch');

    // Sent again after a lost reply, the trash finds its work done.
    await core.ok('entry.trash', { id: parent.id, expectedRevision: parent.revision });

    await core.ok('entry.restore', { id: parent.id, expectedRevision: now.get(parent.id).revision });
    now = await current();
    assert.equal(now.get(parent.id).deletedAt, undefined);
    assert.equal(now.get(child.id).deletedAt, undefined);
    assert.ok(now.get(early.id).deletedAt, 'the earlier trash stays in the trash');
    assert.deepEqual(group(now, collection.id), ['Keep@0', 'Parent@1']);
    assert.equal(now.get(keep.id).deletedAt, undefined);
  });

  it('brings an entry whose parent is still in the trash back to the top level', async () => {
    const collection = await freshCollection('Orphans');
    const parent = await add('Parent', { collection });
    const child = await add('Child', { collection, parentId: parent.id });
    await core.ok('entry.trash', { id: child.id, expectedRevision: child.revision });
    let now = await current();
    await core.ok('entry.trash', { id: parent.id, expectedRevision: now.get(parent.id).revision });
    now = await current();
    await core.ok('entry.restore', { id: child.id, expectedRevision: now.get(child.id).revision });
    now = await current();
    assert.equal(now.get(child.id).parentId, undefined);
    assert.deepEqual(group(now, collection.id), ['Child@0']);
  });
});

describe('entry.transfer', () => {
  it('moves the whole branch, trashed parts included, to the end of the target', async () => {
    const source = await freshCollection('Source');
    const target = await freshCollection('Target');
    await add('Resident', { collection: target });
    const root = await add('Root', { collection: source });
    const child = await add('Child', { collection: source, parentId: root.id, placement: 'roadmap' });
    const binned = await add('Binned', { collection: source, parentId: root.id });
    await core.ok('entry.trash', { id: binned.id, expectedRevision: binned.revision });
    const now = await current();
    await core.ok('entry.transfer', { id: root.id, expectedRevision: now.get(root.id).revision, targetCollectionId: target.id });
    const after = await current();
    for (const id of [root.id, child.id, binned.id]) assert.equal(after.get(id).collectionId, target.id);
    assert.equal(after.get(child.id).parentId, root.id);
    assert.equal(after.get(child.id).placement, 'roadmap');
    assert.deepEqual(group(after, target.id), ['Resident@0', 'Root@1']);
  });

  it('refuses a collection of another project', async () => {
    const elsewhere = await projectFixture(core, 'Elsewhere');
    const entry = await add('Stay');
    const message = await core.refusal('entry.transfer', { id: entry.id, expectedRevision: entry.revision, targetCollectionId: elsewhere.features.id });
    assert.match(message, /same project/);
  });
});

describe('entry.batch', () => {
  const refs = (entries, now) => entries.map((entry) => ({ id: entry.id, expectedRevision: now.get(entry.id).revision }));

  it('moves a selection together before an entry, in the order given', async () => {
    const collection = await freshCollection('Selection');
    const made = [];
    for (const title of ['A', 'B', 'C', 'D']) made.push(await add(title, { collection }));
    const now = await current();
    await core.ok('entry.batch', {
      action: 'move',
      entries: refs([made[2], made[0]], now),
      parentId: null,
      beforeId: made[1].id,
      placement: 'backlog',
    });
    assert.deepEqual(group(await current(), collection.id), ['C@0', 'A@1', 'B@2', 'D@3']);
  });

  it('refuses the whole batch when one revision is stale, or the move would make a cycle', async () => {
    const collection = await freshCollection('Whole');
    const a = await add('A', { collection });
    const b = await add('B', { collection, parentId: a.id });
    let now = await current();
    const stale = await core.refusal('entry.batch', {
      action: 'trash',
      entries: [{ id: b.id, expectedRevision: now.get(b.id).revision }, { id: a.id, expectedRevision: 0 }],
    });
    assert.match(stale, /“A” was changed elsewhere/);
    now = await current();
    assert.equal(now.get(b.id).deletedAt, undefined, 'nothing of a refused batch is applied');
    const cycle = await core.refusal('entry.batch', {
      action: 'move', entries: refs([a], now), parentId: b.id, beforeId: null, placement: 'backlog',
    });
    assert.match(cycle, /cannot be moved under itself/);
    assert.match(await core.refusal('entry.batch', { action: 'shred', entries: refs([a], now) }), /cannot apply "shred"/);
  });

  it('trashes a selection as one batch and transfers only its roots', async () => {
    const collection = await freshCollection('Batch trash');
    const target = await freshCollection('Batch target');
    const x = await add('X', { collection });
    const y = await add('Y', { collection });
    const yChild = await add('Y child', { collection, parentId: y.id });
    let now = await current();
    await core.ok('entry.batch', { action: 'transfer', entries: refs([yChild, y, x], now), targetCollectionId: target.id });
    now = await current();
    assert.equal(now.get(yChild.id).parentId, y.id, 'a selected child stays under its selected parent');
    assert.deepEqual(group(now, target.id), ['Y@0', 'X@1']);
    await core.ok('entry.batch', { action: 'trash', entries: refs([x, y], now) });
    now = await current();
    const batches = new Set([x, y, yChild].map((entry) => now.get(entry.id).trashBatch));
    assert.equal(batches.size, 1);
    assert.ok([...batches][0]);
  });

  it('indents under the previous sibling and outdents after the parent, keeping order', async () => {
    const collection = await freshCollection('Nesting');
    const made = [];
    for (const title of ['A', 'B', 'C', 'D']) made.push(await add(title, { collection }));
    const [a, b, c, d] = made;
    let now = await current();
    await core.ok('entry.batch', { action: 'indent', entries: refs([c, b], now) });
    now = await current();
    assert.deepEqual(group(now, collection.id, a.id), ['B@0', 'C@1']);
    // As in the application's outline, the group an entry leaves is not renumbered.
    assert.deepEqual(group(now, collection.id), ['A@0', 'D@3']);
    await core.ok('entry.batch', { action: 'outdent', entries: refs([b, c], now) });
    now = await current();
    assert.deepEqual(group(now, collection.id), ['A@0', 'B@1', 'C@2', 'D@3']);
    assert.equal(now.get(d.id).position, 3);
  });
});
