'use strict';
// Trash and removal rules as the trash sheet, the removal sheet and the entry history read them.
const { describe, it, useProjectCore, createEntry, readWorkspace } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');

const HISTORY_FIELDS = ['id', 'projectId', 'entityId', 'kind', 'actor', 'text', 'createdAt'];

// The records a change added, newest first as the snapshot carries them.
async function newActivity(core, projectId, since) {
  const snapshot = await core.snapshot(projectId);
  return snapshot.activity.filter((record) => record.id > since);
}

async function lastActivityId(core, projectId) {
  const snapshot = await core.snapshot(projectId);
  return snapshot.activity.reduce((max, record) => Math.max(max, record.id), 0);
}

describe('activity of entry and collection changes', () => {
  let core;
  let fixture;
  useProjectCore((started, made) => {
    core = started;
    fixture = made;
  });

  it('records one complete record per change, named by the entity it changed', async () => {
    const entry = await createEntry(core, fixture.features, 'Draft');
    const changes = [
      ['entry.update', () => ({ id: entry.id, expectedRevision: entry.revision, title: 'Draft', notes: 'More' }), entry.id, 'entry.updated'],
      ['entry.trash', async () => ({ id: entry.id, expectedRevision: entry.revision + 1 }), entry.id, 'entry.trashed'],
      ['entry.restore', async () => ({ id: entry.id, expectedRevision: entry.revision + 2 }), entry.id, 'entry.restored'],
    ];
    for (const [method, params, entityId, kind] of changes) {
      const since = await lastActivityId(core, fixture.project.id);
      await core.ok(method, await params());
      const added = await newActivity(core, fixture.project.id, since);
      assert.equal(added.length, 1, `${method} adds one record`);
      assert.deepEqual(Object.keys(added[0]).sort(), [...HISTORY_FIELDS].sort());
      assert.equal(added[0].entityId, entityId);
      assert.equal(added[0].kind, kind);
      assert.equal(added[0].actor, 'owner');
      assert.ok(!Number.isNaN(Date.parse(added[0].createdAt)));
    }
  });

  it('refuses an update from a stale revision with a message a person can act on, and records nothing', async () => {
    const entry = await createEntry(core, fixture.features, 'Stale');
    await core.ok('entry.update', { id: entry.id, expectedRevision: entry.revision, title: 'Stale', notes: 'one' });
    const since = await lastActivityId(core, fixture.project.id);
    const message = await core.refusal('entry.update', { id: entry.id, expectedRevision: entry.revision, title: 'Stale', notes: 'two' });
    assert.match(message, /changed elsewhere/);
    assert.equal((await newActivity(core, fixture.project.id, since)).length, 0);
  });
});

describe('collection.remove with "trash" and collection.restore', () => {
  let core;
  let fixture;
  useProjectCore((started, made) => {
    core = started;
    fixture = made;
  });

  it('trashes the collection with its live entries as one batch and brings back exactly those', async () => {
    const collection = await core.ok('collection.create', { projectId: fixture.project.id, name: 'Doomed' });
    const top = await createEntry(core, collection, 'Top');
    const child = await createEntry(core, collection, 'Child', { parentId: top.id });
    const earlier = await createEntry(core, collection, 'Trashed before');
    await core.ok('entry.trash', { id: earlier.id, expectedRevision: earlier.revision });
    const earlierBatch = readWorkspace(core.dataDir).entries.find((entry) => entry.id === earlier.id).trashBatch;

    const since = await lastActivityId(core, fixture.project.id);
    await core.ok('collection.remove', { id: collection.id, expectedRevision: collection.revision, disposition: 'trash' });
    const added = await newActivity(core, fixture.project.id, since);
    assert.deepEqual(added.map((record) => [record.entityId, record.kind]), [[collection.id, 'collection.trashed']]);

    const stored = readWorkspace(core.dataDir);
    const trashed = stored.collections.find((candidate) => candidate.id === collection.id);
    const byId = new Map(stored.entries.map((entry) => [entry.id, entry]));
    for (const entry of [top, child]) {
      assert.ok(byId.get(entry.id).deletedAt, 'a live entry goes to the trash with its collection');
      assert.equal(byId.get(entry.id).trashBatch, trashed.trashBatch);
    }
    assert.equal(byId.get(earlier.id).trashBatch, earlierBatch, 'an entry trashed before keeps its own batch');
    assert.match(
      await core.refusal('entry.update', { id: top.id, expectedRevision: byId.get(top.id).revision, title: 'X', notes: '' }),
      /trash/i,
    );

    await core.ok('collection.restore', { id: collection.id, expectedRevision: trashed.revision });
    const snapshot = await core.snapshot(fixture.project.id);
    const after = new Map(snapshot.entries.map((entry) => [entry.id, entry]));
    assert.ok(!after.get(top.id).deletedAt && !after.get(top.id).trashBatch);
    assert.ok(!after.get(child.id).deletedAt);
    assert.equal(after.get(child.id).parentId, top.id);
    assert.ok(after.get(earlier.id).deletedAt, 'what was trashed before stays in the trash');
    assert.ok(snapshot.collections.some((candidate) => candidate.id === collection.id));
  });

  it('moves trashed entries with the live ones and removes the source for good', async () => {
    const source = await core.ok('collection.create', { projectId: fixture.project.id, name: 'Source' });
    const kept = await createEntry(core, source, 'Kept');
    const binned = await createEntry(core, source, 'Binned');
    await core.ok('entry.trash', { id: binned.id, expectedRevision: binned.revision });
    const since = await lastActivityId(core, fixture.project.id);
    await core.ok('collection.remove', {
      id: source.id, expectedRevision: source.revision, disposition: 'move', targetCollectionId: fixture.bugs.id,
    });
    const added = await newActivity(core, fixture.project.id, since);
    assert.equal(added.length, 1);
    assert.equal(added[0].kind, 'collection.removed');
    assert.match(added[0].text, /moved 1 entry to “Bugs”/);
    const snapshot = await core.snapshot(fixture.project.id);
    const byId = new Map(snapshot.entries.map((entry) => [entry.id, entry]));
    assert.equal(byId.get(kept.id).collectionId, fixture.bugs.id);
    assert.equal(byId.get(binned.id).collectionId, fixture.bugs.id);
    assert.ok(byId.get(binned.id).deletedAt);
    assert.ok(!snapshot.trashedCollections.some((candidate) => candidate.id === source.id));
  });

  it('refuses an unknown disposition and a stale revision', async () => {
    const collection = await core.ok('collection.create', { projectId: fixture.project.id, name: 'Kept' });
    assert.match(
      await core.refusal('collection.remove', { id: collection.id, expectedRevision: collection.revision, disposition: 'archive' }),
      /"disposition" must be "move" or "trash"/,
    );
    assert.match(
      await core.refusal('collection.remove', { id: collection.id, expectedRevision: collection.revision + 5, disposition: 'trash' }),
      /changed elsewhere/,
    );
  });
});
