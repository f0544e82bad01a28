'use strict';
const {
  describe,
  it,
  startCore,
  coreInProcess,
  tempDir,
  removeDir,
  projectFixture,
  createEntry,
  writeWorkspace,
  readWorkspace,
} = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { randomUUID } = require('node:crypto');

const read = (dataDir, name) => fs.readFileSync(path.join(dataDir, name), 'utf8');
const journalLines = (dataDir) => read(dataDir, 'workspace.journal').split('\n').filter((line) => line !== '');

describe('the journal', () => {
  it('writes a change as one appended line and folds it into the snapshot on a clean exit', async (t) => {
    const dataDir = tempDir();
    try {
      const setup = startCore(t, { dataDir });
      const { features } = await projectFixture(setup);
      const entry = await createEntry(setup, features, 'Draft');
      await setup.stop();
      const snapshot = read(dataDir, 'workspace.json');
      assert.equal(read(dataDir, 'workspace.journal'), '');

      const core = startCore(t, { dataDir });
      await core.ok('entry.rename', { id: entry.id, expectedTitle: 'Draft', title: 'Final' });
      await core.ok('entry.rename', { id: entry.id, expectedTitle: 'Final', title: 'Shipped' });
      assert.equal(read(dataDir, 'workspace.json'), snapshot, 'a change leaves the snapshot alone');
      assert.deepEqual(journalLines(dataDir).map((line) => line.includes('"Final"') || line.includes('"Shipped"')), [true, true]);
      await core.stop();

      assert.equal(read(dataDir, 'workspace.journal'), '');
      const folded = JSON.parse(read(dataDir, 'workspace.json'));
      assert.equal(folded.entries.find((candidate) => candidate.id === entry.id).title, 'Shipped');
    } finally {
      removeDir(dataDir);
    }
  });

  it('drops a torn last line, keeps everything before it and appends cleanly after it', async (t) => {
    const dataDir = tempDir();
    try {
      const first = startCore(t, { dataDir });
      const { project, features } = await projectFixture(first);
      for (const title of ['One', 'Two', 'Three']) await createEntry(first, features, title);
      await first.kill();
      // Cut the last line short, as a power cut in the middle of a write would.
      const journal = path.join(dataDir, 'workspace.journal');
      const text = read(dataDir, 'workspace.journal');
      const lastStart = text.lastIndexOf('\n', text.length - 2) + 1;
      fs.writeFileSync(journal, text.slice(0, lastStart + Math.floor((text.length - lastStart) / 2)));

      const second = startCore(t, { dataDir });
      const titles = async (core) => (await core.snapshot(project.id)).entries.map((entry) => entry.title).sort();
      assert.deepEqual(await titles(second), ['One', 'Two']);
      await createEntry(second, features, 'Four');
      await second.kill();
      assert.match(second.stderr, /dropped an incomplete last change/);
      for (const line of journalLines(dataDir)) JSON.parse(line);

      const third = startCore(t, { dataDir });
      assert.deepEqual(await titles(third), ['Four', 'One', 'Two']);
      await third.stop();
      assert.doesNotMatch(third.stderr, /dropped/);
    } finally {
      removeDir(dataDir);
    }
  });

  it('rewrites the snapshot once the journal is large enough, and a rewrite stopped halfway loses and repeats nothing', (t) => {
    const dataDir = tempDir();
    try {
      const core = coreInProcess(dataDir, { compactBytes: 4096 });
      const project = core.ok('project.create', { name: 'Compact', timezone: 'UTC' });
      const [collection] = core.ok('system.snapshot', { projectId: project.id }).collections;
      const add = (title) =>
        core.ok('entry.paste', { collectionId: collection.id, text: `${title}\n  ${title} child`, placement: 'backlog' });
      for (let index = 0; index < 12; index += 1) add(`Entry ${index}`);
      const generation = JSON.parse(read(dataDir, 'workspace.json')).generation;
      assert.ok(generation > 0, 'the snapshot was rewritten');
      assert.ok(fs.statSync(path.join(dataDir, 'workspace.journal')).size < 4096);

      // Stopped after the new snapshot is in place but before the journal is emptied.
      const stopped = t.mock.method(fs, 'ftruncateSync', () => {
        throw Object.assign(new Error('stopped'), { code: 'EIO' });
      });
      for (let index = 12; JSON.parse(read(dataDir, 'workspace.json')).generation === generation; index += 1) add(`Entry ${index}`);
      stopped.mock.restore();
      add('After');
      add('Last');

      assert.deepEqual(readWorkspace(dataDir), core.workspace.state);
      core.workspace.close();
    } finally {
      removeDir(dataDir);
    }
  });

  it('keeps when the workspace began before there is any snapshot', () => {
    const dataDir = tempDir();
    try {
      const began = new Date('2025-03-01T08:00:00.000Z');
      const core = coreInProcess(dataDir, { clock: () => began });
      core.ok('project.create', { name: 'First', timezone: 'UTC' });
      assert.equal(fs.existsSync(path.join(dataDir, 'workspace.json')), false);
      assert.equal(readWorkspace(dataDir).createdAt, began.toISOString());
      core.workspace.close();
    } finally {
      removeDir(dataDir);
    }
  });

  it('replays every kind of change to exactly the state that was acknowledged', () => {
    const dataDir = tempDir();
    try {
      const now = '2025-06-02T09:00:00.000Z';
      const projectId = randomUUID();
      const collection = (name, position) => ({
        id: randomUUID(), projectId, name, position, dailyLimit: 1, noDailyLimit: false, roadmapMode: 'list', revision: 1,
      });
      const [old, main, spare] = [collection('Old', 0), collection('Main', 1), collection('Spare', 2)];
      const entry = (title, collectionId, extra = {}) => ({
        id: randomUUID(), collectionId, position: 0, title, notes: '', origin: 'agent', creatorId: 'agent', suggestion: 'accepted',
        placement: 'backlog', isTask: false, revision: 1, createdAt: now, updatedAt: now, ...extra,
      });
      const worked = entry('Worked', old.id);
      const suggested = entry('Suggested', main.id, { suggestion: 'pending' });
      writeWorkspace(dataDir, {
        format: 1,
        projects: [{ id: projectId, name: 'Replay', timezone: 'UTC', createdAt: now, revision: 1 }],
        collections: [old, main, spare],
        entries: [worked, entry('Under it', old.id, { parentId: worked.id }), suggested],
        steps: [{ id: randomUUID(), collectionId: old.id, position: 0, title: 'Review', instructions: '', fields: [] }],
        groups: [{ id: randomUUID(), collectionId: old.id, title: 'Checks', position: 0 }],
        runs: [{ id: randomUUID(), entryId: worked.id, collectionId: old.id, status: 'completed', revision: 1 }],
        schedules: [{ id: randomUUID(), projectId, targets: [old.id, spare.id], enabled: true, revision: 1 }],
      });

      const core = coreInProcess(dataDir);
      const { ok } = core;
      const other = ok('project.create', { name: 'Other', timezone: 'Europe/Berlin' });
      ok('system.snapshot', { projectId: other.id });
      ok('system.snapshot', { projectId });
      let added = ok('collection.create', { projectId, name: 'Added' });
      added = ok('collection.update', { id: added.id, expectedRevision: added.revision, roadmapMode: 'dates', dailyLimit: 3 });
      ok('collection.reorder', { id: added.id, expectedRevision: added.revision, beforeId: main.id });
      const add = (title, extra = {}) =>
        ok('entry.create', { id: randomUUID(), collectionId: main.id, title, parentId: null, beforeId: null, placement: 'roadmap', ...extra });
      const [a, b, c, d] = ['A', 'B', 'C', 'D'].map((title) => add(title));
      const current = (id) => core.workspace.entry(id);
      const ref = (id) => ({ id, expectedRevision: current(id).revision });
      ok('entry.rename', { id: a.id, expectedTitle: 'A', title: 'A renamed' });
      ok('entry.update', { id: b.id, expectedRevision: current(b.id).revision, title: 'B', notes: 'Notes' });
      ok('entry.planning', { ...ref(c.id), milestone: true, targetDate: '2025-07-01' });
      ok('entry.task', { ...ref(d.id), isTask: true });
      ok('entry.accept', ref(suggested.id));
      ok('entry.move', { ...ref(d.id), parentId: null, beforeId: a.id, placement: 'backlog' });
      ok('entry.batch', { action: 'indent', entries: [ref(b.id), ref(c.id)] });
      ok('entry.batch', { action: 'outdent', entries: [ref(c.id)] });
      ok('entry.batch', { action: 'move', entries: [ref(c.id), ref(a.id)], parentId: null, beforeId: d.id, placement: 'roadmap' });
      ok('entry.trash', ref(b.id));
      ok('entry.restore', ref(b.id));
      ok('entry.batch', { action: 'trash', entries: [ref(c.id)] });
      ok('entry.transfer', { ...ref(a.id), targetCollectionId: added.id });
      ok('entry.batch', { action: 'transfer', entries: [ref(d.id)], targetCollectionId: spare.id });
      ok('entry.paste', { collectionId: main.id, text: '- Pasted\n  - Inside', placement: 'backlog', beforeId: b.id });
      const empty = add('Untitled entry');
      ok('entry.cleanup', { entryIds: [empty.id] });
      const oldNow = core.workspace.collection(old.id);
      ok('collection.remove', { id: old.id, expectedRevision: oldNow.revision, disposition: 'move', targetCollectionId: main.id });
      const spareNow = core.workspace.collection(spare.id);
      ok('collection.remove', { id: spare.id, expectedRevision: spareNow.revision, disposition: 'trash' });
      ok('collection.restore', { id: spare.id, expectedRevision: core.workspace.collection(spare.id).revision });
      ok('access.set', { enabled: false });
      assert.equal(core.call('entry.rename', { id: a.id, expectedTitle: 'stale', title: 'x' }).ok, false);

      assert.deepEqual(readWorkspace(dataDir), core.workspace.state);
      core.workspace.close();
    } finally {
      removeDir(dataDir);
    }
  });
});
