'use strict';
const { describe, it, before, after, CoreProcess, removeDir, tempDir } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { records, checkRecord } = require('../test-support/records.cjs');
const path = require('node:path');
const storage = require('../lib/storage.cjs');
const { FILE_NAME } = require('../lib/workspace.cjs');
const { workFixture, writeWorkFixture } = require('../test-support/work.cjs');

const NOW = '2025-06-02T09:00:00.000Z';

describe('the work fixture', () => {
  let core;
  let fixture;
  before(() => {
    const dataDir = tempDir();
    fixture = writeWorkFixture(dataDir, { now: NOW });
    core = new CoreProcess({ dataDir });
  });
  after(async () => {
    await core.stop();
    removeDir(core.dataDir);
  });

  it('serves every kind of tracked work through the work summary', async () => {
    const { work } = checkRecord(records.WorkResult, await core.ok('system.workSnapshot', { summary: true }));
    assert.equal(core.ownStderr, '', 'the core loads the folder without repairs');
    assert.equal(new Set(work.collections.map((collection) => collection.projectId)).size, 3);

    const runs = new Map(work.runs.map((run) => [run.title, run]));
    assert.equal(runs.size, 11);
    const statuses = work.runs.map((run) => run.status);
    for (const status of ['active', 'waiting', 'blocked', 'completed', 'cancelled']) {
      assert.ok(statuses.includes(status), `a run is ${status}`);
    }
    const lease = (title) => Date.parse(runs.get(title).claimExpiresAt);
    assert.ok(lease('Build the pricing page') > Date.parse(NOW), 'a running run');
    assert.ok(lease('Migrate the blog') < Date.parse(NOW), 'a stale run');
    assert.equal(runs.get('Offline mode').claimExpiresAt, undefined, 'a run ready to resume');
    assert.equal(runs.get('Push notifications').waitingFor, undefined, 'a run waiting for the owner');
    assert.equal(runs.get('App store listing').waitingFor, 'external');
    const closed = runs.get('Retire the old theme');
    assert.equal(closed.status, 'completed');
    assert.ok(closed.closedAt && closed.closedBy && closed.closureNote, 'a task closed by hand');

    const stepStatuses = new Set(work.steps.map((step) => step.status));
    for (const status of ['pending', 'active', 'completed', 'skipped', 'failed']) {
      assert.ok(stepStatuses.has(status), `a step is ${status}`);
    }
    assert.equal(work.steps.filter((step) => step.approval?.status === 'pending').length, 1);
    const grouped = work.steps.filter((step) => step.groupId);
    assert.ok(grouped.length >= 4);
    for (const step of grouped) {
      assert.ok(work.groups.some((group) => group.id === step.groupId && group.runId === step.runId));
    }
    assert.deepEqual(work.queued.map((item) => item.state).sort(), ['attention', 'queued', 'stopped']);
  });

  it('lists every project with its group and every live collection in a snapshot', async () => {
    const snapshot = checkRecord(records.Snapshot, await core.snapshot(fixture.ids.docs));
    assert.equal(snapshot.projects.length, 3);
    assert.deepEqual(
      snapshot.projects.filter((project) => project.groupId === fixture.ids.group).map((project) => project.name),
      ['Website', 'Mobile'],
    );
    assert.deepEqual(snapshot.projectGroups.map((group) => group.name), ['Clients']);
    assert.deepEqual(
      snapshot.collections.map((collection) => collection.name),
      ['Guides'],
      'the selected project’s own collections',
    );
    assert.deepEqual(
      snapshot.work.collections.map((collection) => collection.name).sort(),
      ['Backlog', 'Guides', 'Ideas', 'Review board'],
      'the work part knows the collections of every project, as the work summary does',
    );
  });
});

describe('what a snapshot carries of tracked work', () => {
  let core;
  let fixture;
  before(() => {
    const dataDir = tempDir();
    fixture = workFixture({ now: NOW });
    for (const step of fixture.state.runSteps) {
      step.instructions = 'Long instructions';
      step.outputs = { notes: 'A long output' };
    }
    storage.ensureDir(dataDir);
    storage.writeFileAtomic(path.join(dataDir, FILE_NAME), JSON.stringify(fixture.state));
    core = new CoreProcess({ dataDir });
  });
  after(async () => {
    await core.stop();
    removeDir(core.dataDir);
  });

  const detailed = (steps) => steps.filter((step) => step.instructions !== '' || Object.keys(step.outputs).length > 0).length;
  const projectsOf = (runs) => new Set(runs.map((run) => fixture.state.collections.find((c) => c.id === run.collectionId).projectId));
  const cases = [
    { name: 'as the application asks', params: { includeOrganizationWork: false, includeRunDetails: false }, details: false, everyProject: false },
    { name: 'with run details', params: { includeOrganizationWork: false, includeRunDetails: true }, details: true, everyProject: false },
    { name: 'with organization work', params: { includeOrganizationWork: true, includeRunDetails: false }, details: false, everyProject: true },
    { name: 'naming neither', params: {}, details: true, everyProject: false },
  ];
  for (const c of cases) {
    it(`${c.name}`, async () => {
      const snapshot = checkRecord(records.Snapshot, await core.ok('system.snapshot', { projectId: fixture.ids.website, ...c.params }));
      assert.ok(snapshot.runSteps.length > 0 && snapshot.work.steps.length > 0);
      for (const steps of [snapshot.runSteps, snapshot.work.steps]) {
        assert.equal(detailed(steps), c.details ? steps.length : 0);
        // What the sidebar counts stays: the failed step and the pending approval.
        assert.ok(steps.some((step) => step.status === 'failed' || step.approval?.status === 'pending'));
      }
      const workProjects = projectsOf(snapshot.work.runs);
      assert.equal(workProjects.size > 1, c.everyProject, [...workProjects].join());
      assert.ok(workProjects.has(fixture.ids.website));
      assert.deepEqual(projectsOf(snapshot.runs), new Set([fixture.ids.website]), 'the outline’s runs are the project’s');
      assert.equal(new Set(snapshot.work.collections.map((collection) => collection.projectId)).size, 3);
    });
  }

  it('refuses a flag that is not true or false', async () => {
    assert.match(await core.refusal('system.snapshot', { includeRunDetails: 'no' }), /"includeRunDetails" must be true or false/);
  });
});
