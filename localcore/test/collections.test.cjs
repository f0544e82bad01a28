'use strict';
const {
  describe,
  it,
  before,
  after,
  CoreProcess,
  startCore,
  removeDir,
  projectFixture,
  tempDir,
  writeWorkspace,
  readWorkspace,
} = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { randomUUID } = require('node:crypto');
const { records, checkRecord } = require('../test-support/records.cjs');

let core;
before(() => {
  core = new CoreProcess();
});
after(async () => {
  await core.stop();
  removeDir(core.dataDir);
});

const names = (collections) => collections.map((collection) => `${collection.name}@${collection.position}`);

describe('project.create', () => {
  it('creates the project with its three starter collections', async () => {
    const project = await core.ok('project.create', { name: ' Website ', timezone: 'America/New_York' });
    checkRecord(records.Project, project);
    assert.equal(project.name, 'Website');
    assert.equal(project.revision, 1);
    const snapshot = await core.snapshot(project.id);
    assert.deepEqual(names(snapshot.collections), ['Features@0', 'Bugs@1', 'Improvements@2']);
    for (const collection of snapshot.collections) {
      checkRecord(records.Collection, collection);
      assert.equal(collection.roadmapMode, 'list');
    }
  });

  it('refuses a blank name and an unknown time zone', async () => {
    assert.match(await core.refusal('project.create', { name: '  ', timezone: 'UTC' }), /Enter a name for the project/);
    assert.match(await core.refusal('project.create', { name: 'P', timezone: 'Mars/Olympus' }), /does not know the time zone “Mars\/Olympus”/);
  });
});

describe('collection.create, reorder and update', () => {
  let fixture;
  before(async () => {
    fixture = await projectFixture(core, 'Ordering');
  });

  it('adds a collection last and reorders before another or last', async () => {
    const added = await core.ok('collection.create', { projectId: fixture.project.id, name: 'Research' });
    assert.equal(added.position, 3);
    assert.match(await core.refusal('collection.create', { projectId: randomUUID(), name: 'X' }), /project no longer exists/);

    await core.ok('collection.reorder', { id: added.id, expectedRevision: added.revision, beforeId: fixture.features.id });
    let snapshot = await core.snapshot(fixture.project.id);
    assert.deepEqual(names(snapshot.collections), ['Research@0', 'Features@1', 'Bugs@2', 'Improvements@3']);
    const features = snapshot.collections.find((collection) => collection.id === fixture.features.id);
    assert.equal(features.revision, fixture.features.revision + 1);

    await core.ok('collection.reorder', { id: features.id, expectedRevision: features.revision, beforeId: null });
    snapshot = await core.snapshot(fixture.project.id);
    assert.deepEqual(names(snapshot.collections), ['Research@0', 'Bugs@1', 'Improvements@2', 'Features@3']);
    assert.match(
      await core.refusal('collection.reorder', { id: features.id, expectedRevision: features.revision, beforeId: null }),
      /“Features” was changed elsewhere/,
    );
  });

  it('updates the roadmap mode and the daily allowance, where zero means no limit', async () => {
    let collection = await core.ok('collection.create', { projectId: fixture.project.id, name: 'Pace' });
    collection = await core.ok('collection.update', { id: collection.id, expectedRevision: collection.revision, roadmapMode: 'dates' });
    assert.equal(collection.roadmapMode, 'dates');
    collection = await core.ok('collection.update', { id: collection.id, expectedRevision: collection.revision, dailyLimit: 0 });
    assert.deepEqual([collection.dailyLimit, collection.noDailyLimit], [0, true]);
    collection = await core.ok('collection.update', { id: collection.id, expectedRevision: collection.revision, noDailyLimit: false });
    assert.deepEqual([collection.dailyLimit, collection.noDailyLimit], [1, false], 'a limit back on allows work to start');
    collection = await core.ok('collection.update', { id: collection.id, expectedRevision: collection.revision, dailyLimit: 10000 });
    assert.equal(collection.dailyLimit, 10000);

    const refused = [
      [{ dailyLimit: 10001 }, /whole number from 0 to 10,000/],
      [{ dailyLimit: 1.5 }, /whole number from 0 to 10,000/],
      [{ dailyLimit: -1 }, /whole number from 0 to 10,000/],
      [{ roadmapMode: 'kanban' }, /"list" or "dates"/],
      [{ noDailyLimit: 'yes' }, /true or false/],
      [{}, /Nothing to change/],
    ];
    for (const [change, message] of refused) {
      assert.match(await core.refusal('collection.update', { id: collection.id, expectedRevision: collection.revision, ...change }), message);
    }
    assert.match(
      await core.refusal('collection.update', { id: collection.id, expectedRevision: 1, roadmapMode: 'list' }),
      /changed elsewhere/,
    );
  });
});

describe('collection.remove and collection.restore', () => {
  let fixture;
  before(async () => {
    fixture = await projectFixture(core, 'Removal');
  });

  it('moves every entry to the destination, then removes the emptied collection', async () => {
    const source = await core.ok('collection.create', { projectId: fixture.project.id, name: 'Old' });
    const make = (title, extra = {}) =>
      core.ok('entry.create', { id: randomUUID(), collectionId: source.id, title, parentId: null, beforeId: null, placement: 'roadmap', ...extra });
    const top = await make('Top');
    const child = await make('Child', { parentId: top.id });
    const binned = await make('Binned');
    await core.ok('entry.trash', { id: binned.id, expectedRevision: binned.revision });
    await core.ok('entry.create', { id: randomUUID(), collectionId: fixture.bugs.id, title: 'Resident', parentId: null, beforeId: null, placement: 'backlog' });

    assert.match(
      await core.refusal('collection.remove', { id: source.id, expectedRevision: source.revision, disposition: 'move', targetCollectionId: source.id }),
      /another collection/,
    );
    await core.ok('collection.remove', { id: source.id, expectedRevision: source.revision, disposition: 'move', targetCollectionId: fixture.bugs.id });
    const snapshot = await core.snapshot(fixture.project.id);
    assert.ok(!snapshot.collections.some((collection) => collection.id === source.id));
    assert.ok(!snapshot.trashedCollections.some((collection) => collection.id === source.id));
    const byId = new Map(snapshot.entries.map((entry) => [entry.id, entry]));
    for (const entry of [top, child, binned]) assert.equal(byId.get(entry.id).collectionId, fixture.bugs.id);
    assert.equal(byId.get(child.id).parentId, top.id);
    assert.equal(byId.get(top.id).placement, 'roadmap');
    assert.equal(byId.get(top.id).position, 1, 'moved entries follow the destination’s own');
    assert.ok(byId.get(binned.id).deletedAt, 'trashed entries move and stay in the trash');
  });

  it('trashes a collection with its entries and restores it to its place', async () => {
    const snapshot = await core.snapshot(fixture.project.id);
    const improvements = snapshot.collections.find((collection) => collection.name === 'Improvements');
    const entry = await core.ok('entry.create', { id: randomUUID(), collectionId: improvements.id, title: 'Inside', parentId: null, beforeId: null, placement: 'backlog' });
    await core.ok('collection.remove', { id: improvements.id, expectedRevision: improvements.revision, disposition: 'trash' });
    let after = await core.snapshot(fixture.project.id);
    const trashed = after.trashedCollections.find((collection) => collection.id === improvements.id);
    assert.ok(trashed.deletedAt && trashed.trashBatch);
    assert.ok(!after.entries.some((candidate) => candidate.id === entry.id), 'a trashed collection hides its entries');
    assert.match(await core.refusal('entry.create', { collectionId: improvements.id, title: 'X', placement: 'backlog' }), /in the trash/);
    assert.match(await core.refusal('collection.restore', { id: improvements.id, expectedRevision: improvements.revision }), /changed elsewhere/);

    await core.ok('collection.restore', { id: improvements.id, expectedRevision: trashed.revision });
    after = await core.snapshot(fixture.project.id);
    assert.deepEqual(
      after.collections.map((collection) => collection.name),
      snapshot.collections.map((collection) => collection.name),
    );
    assert.ok(after.entries.some((candidate) => candidate.id === entry.id));
  });
});

describe('removal refusals that protect running work', () => {
  it('refuses to trash unfinished work and to remove an intake target while it runs', async (t) => {
    const dataDir = tempDir();
    const now = '2025-06-02T09:00:00.000Z';
    const projectId = randomUUID();
    const busy = { id: randomUUID(), projectId, name: 'Busy', position: 0, dailyLimit: 1, noDailyLimit: false, roadmapMode: 'list', revision: 1 };
    const fed = { ...busy, id: randomUUID(), name: 'Fed', position: 1 };
    const spare = { ...busy, id: randomUUID(), name: 'Spare', position: 2 };
    writeWorkspace(dataDir, {
      format: 1,
      projects: [{ id: projectId, name: 'Fixture', timezone: 'UTC', createdAt: now, revision: 1 }],
      collections: [busy, fed, spare],
      runs: [{ id: randomUUID(), entryId: randomUUID(), collectionId: busy.id, status: 'active' }],
      occurrences: [{ id: randomUUID(), projectId, status: 'active', targets: [fed.id] }],
    });
    const fixtureCore = startCore(t, { dataDir });
    try {
      assert.match(
        await fixtureCore.refusal('collection.remove', { id: busy.id, expectedRevision: 1, disposition: 'trash' }),
        /^This collection has unfinished work\. Move its entries to another collection, or finish that work first\.$/,
      );
      await fixtureCore.ok('collection.remove', { id: busy.id, expectedRevision: 1, disposition: 'move', targetCollectionId: spare.id });
      assert.equal(readWorkspace(dataDir).runs[0].collectionId, spare.id, 'the run follows its entries');
      for (const disposition of ['trash', 'move']) {
        const message = await fixtureCore.refusal('collection.remove', {
          id: fed.id, expectedRevision: 1, disposition, targetCollectionId: spare.id,
        });
        assert.equal(message, 'Finish or release the running Intake task before removing this collection.');
      }
    } finally {
      await fixtureCore.stop();
      removeDir(dataDir);
    }
  });
});
