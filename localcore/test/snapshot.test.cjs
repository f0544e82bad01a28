'use strict';
const {
  describe,
  it,
  before,
  after,
  CORE,
  CoreProcess,
  SOCKET_DIR,
  coreInProcess,
  removeDir,
  projectFixture,
  tempDir,
  readWorkspace,
} = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { spawnSync } = require('node:child_process');
const { randomUUID } = require('node:crypto');
const { records, checkRecord } = require('../test-support/records.cjs');

describe('system.snapshot', () => {
  it('answers a request piped into a fresh data folder with a complete snapshot', () => {
    const dataDir = tempDir();
    try {
      const run = spawnSync(process.execPath, [CORE], {
        input: '{"version":1,"id":"1","method":"system.snapshot","params":{"includeOrganizationWork":false,"includeRunDetails":false}}\n',
        env: { KELM_DATA_DIR: dataDir, KELM_SOCKET_DIR: SOCKET_DIR },
        encoding: 'utf8',
      });
      assert.equal(run.status, 0);
      const reply = JSON.parse(run.stdout.trim());
      assert.equal(reply.ok, true);
      checkRecord(records.Snapshot, reply.result);
      assert.equal(reply.result.projectId, undefined, 'no project, no projectId');
      assert.equal(reply.result.agentAccess, true);
      assert.deepEqual(reply.result.mcp, { stdioEnabled: true, httpEnabled: false, http: { host: '127.0.0.1', port: 37375 } });
    } finally {
      removeDir(dataDir);
    }
  });

  describe('with data', () => {
    let core;
    let first;
    let second;
    before(async () => {
      core = new CoreProcess();
      first = await projectFixture(core, 'First');
      second = await projectFixture(core, 'Second');
    });
    after(async () => {
      await core.stop();
      removeDir(core.dataDir);
    });

    it('describes a populated project in a form the application decodes', async () => {
      const add = (title, extra = {}) =>
        core.ok('entry.create', { id: randomUUID(), collectionId: first.features.id, title, parentId: null, beforeId: null, placement: 'roadmap', ...extra });
      const task = await add('Task');
      await core.ok('entry.task', { id: task.id, expectedRevision: task.revision, isTask: true });
      const milestone = await add('Milestone');
      await core.ok('entry.planning', { id: milestone.id, expectedRevision: milestone.revision, milestone: true, targetDate: '2030-01-31' });
      const binned = await add('Binned', { parentId: milestone.id });
      await core.ok('entry.trash', { id: binned.id, expectedRevision: binned.revision });
      await core.ok('collection.remove', { id: first.improvements.id, expectedRevision: first.improvements.revision, disposition: 'trash' });

      const snapshot = checkRecord(records.Snapshot, await core.snapshot(first.project.id));
      assert.equal(snapshot.projectId, first.project.id);
      assert.deepEqual(snapshot.projects.map((project) => project.name), ['First', 'Second']);
      assert.equal(snapshot.trashedCollections.length, 1);
      assert.ok(snapshot.entries.some((entry) => entry.id === binned.id && entry.deletedAt));
      assert.deepEqual(snapshot.forecasts.map((forecast) => forecast.entryId), [task.id]);
      assert.ok(snapshot.activity.length > 0);
      assert.ok(snapshot.activity[0].id > snapshot.activity[snapshot.activity.length - 1].id, 'newest first');
      assert.ok(snapshot.activity.every((record) => record.projectId === first.project.id || record.projectId === ''));
      assert.ok(snapshot.seq > 0);
    });

    it('selects the project asked for and keeps the selection; an unknown or empty id keeps it', async () => {
      assert.equal((await core.snapshot(second.project.id)).projectId, second.project.id);
      assert.equal((await core.snapshot()).projectId, second.project.id);
      assert.equal((await core.ok('system.snapshot', { projectId: '' })).projectId, second.project.id);
      assert.equal((await core.ok('system.snapshot', { projectId: randomUUID() })).projectId, second.project.id);
      const collections = (await core.snapshot(second.project.id)).collections;
      assert.ok(collections.every((collection) => collection.projectId === second.project.id));
    });

    it('gives the work summary of every project with velocity', async () => {
      const result = checkRecord(records.WorkResult, await core.ok('system.workSnapshot', { summary: true }));
      assert.equal(result.work.summary, true);
      const projects = new Set(result.work.collections.map((collection) => collection.projectId));
      assert.deepEqual(projects, new Set([first.project.id, second.project.id]));
      assert.deepEqual(result.velocity.projects.map((summary) => summary.id), [first.project.id, second.project.id]);
    });

    it('resolves entry links, whatever the letter case of the id', async () => {
      const entry = await core.ok('entry.create', { collectionId: second.bugs.id, title: 'Linked', parentId: null, placement: 'backlog' });
      const destination = checkRecord(records.Destination, await core.ok('system.resolveLink', { kind: 'entry', id: entry.id.toUpperCase() }));
      assert.deepEqual(destination, { kind: 'entry', id: entry.id, projectId: second.project.id });
      assert.match(await core.refusal('system.resolveLink', { kind: 'entry', id: randomUUID() }), /no longer exists/);
      assert.match(await core.refusal('system.resolveLink', { kind: 'recipe', id: randomUUID() }), /not supported/);
      await core.ok('collection.remove', { id: second.bugs.id, expectedRevision: second.bugs.revision, disposition: 'trash' });
      assert.match(await core.refusal('system.resolveLink', { kind: 'entry', id: entry.id }), /collection is in the trash/);
    });

    it('turns agent access off and on, announcing real changes only', async () => {
      const events = core.events.length;
      assert.deepEqual(await core.ok('access.set', { enabled: false }), { agentAccess: false });
      assert.equal((await core.snapshot()).agentAccess, false);
      const seq = (await core.snapshot()).seq;
      await core.ok('access.set', { enabled: false });
      assert.equal((await core.snapshot()).seq, seq, 'setting the same value changes nothing');
      await core.ok('access.set', { enabled: true });
      await core.eventsReach(events + 2);
      assert.match(await core.refusal('access.set', { enabled: 'yes' }), /true or false/);
      const activity = (await core.snapshot()).activity.filter((record) => record.entityId === 'agentAccess');
      assert.deepEqual(activity.map((record) => record.kind), ['access.enabled', 'access.disabled']);
    });
  });
});

describe('system.snapshot on a disk that cannot be written', () => {
  for (const code of ['ENOSPC', 'EROFS']) {
    it(`answers and remembers the selected project (${code}), saving it with the next change`, (t) => {
      const dataDir = tempDir();
      try {
        const core = coreInProcess(dataDir);
        const first = core.ok('project.create', { name: 'First', timezone: 'UTC' });
        const second = core.ok('project.create', { name: 'Second', timezone: 'UTC' });
        const failing = t.mock.method(fs, 'writeSync', () => {
          throw Object.assign(new Error(code), { code });
        });
        assert.equal(core.ok('system.snapshot', { projectId: second.id }).projectId, second.id);
        assert.equal(core.ok('system.snapshot', {}).projectId, second.id);
        assert.equal(core.call('collection.create', { projectId: first.id, name: 'Refused' }).ok, false, 'a change still fails');
        assert.equal(core.ok('system.snapshot', {}).projectId, second.id, 'the failed change did not undo the selection');

        failing.mock.restore();
        core.ok('collection.create', { projectId: first.id, name: 'Saved' });
        assert.equal(readWorkspace(dataDir).selectedProjectId, second.id);
        core.workspace.close();
      } finally {
        removeDir(dataDir);
      }
    });
  }
});
