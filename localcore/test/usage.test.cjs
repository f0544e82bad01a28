'use strict';
const { describe, it, coreInProcess, tempDir, removeDir } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { recordUsage } = require('../lib/usage.cjs');

// Wednesday 11 June 2025, 23:30 in UTC; already Thursday in Tokyo.
const NOW = new Date('2025-06-11T23:30:00.000Z');

function withCore(work) {
  const dir = tempDir();
  const core = coreInProcess(dir, { clock: () => NOW, agentStepMs: null });
  try {
    return work(core, dir);
  } finally {
    core.agent.stop();
    core.workspace.close();
    removeDir(dir);
  }
}

function record(core, fields) {
  core.dispatcher.perform((change) => recordUsage(change.ws, fields));
}

describe('team.usage.dashboard', () => {
  it('refuses other periods and unknown zones', () =>
    withCore((core) => {
      assert.match(core.call('team.usage.dashboard', { days: 14, timezone: 'UTC' }).error.message, /7, 30 or 90/);
      assert.match(core.call('team.usage.dashboard', { days: 7, timezone: 'Mars/Olympus' }).error.message, /time zone/);
      assert.match(core.call('team.usage.dashboard', { days: 7 }).error.message, /timezone/);
    }));

  it('holds exactly the days of the period, ending today in the zone asked for', () =>
    withCore((core) => {
      for (const days of [7, 30, 90]) {
        const utc = core.ok('team.usage.dashboard', { days, timezone: 'UTC' });
        assert.equal(utc.daily.length, days);
        assert.equal(utc.daily.at(-1).date, '2025-06-11');
      }
      const tokyo = core.ok('team.usage.dashboard', { days: 7, timezone: 'Asia/Tokyo' });
      assert.equal(tokyo.daily.at(-1).date, '2025-06-12');
      assert.equal(tokyo.daily[0].date, '2025-06-06');
      assert.equal(tokyo.firstObservedAt, undefined);
    }));

  it('sums recorded usage by day, stream and project, main and child apart', () =>
    withCore((core, dir) => {
      const project = core.ok('project.create', { name: 'Website', timezone: 'UTC' });
      record(core, { projectId: project.id, stream: 'root', inputTokens: 1000, cachedInputTokens: 400, outputTokens: 200, reasoningOutputTokens: 50 });
      record(core, { projectId: project.id, stream: 'root', inputTokens: 500, outputTokens: 100 });
      record(core, { projectId: project.id, stream: 'child', inputTokens: 300, outputTokens: 30 });
      const result = core.ok('team.usage.dashboard', { days: 7, timezone: 'UTC' });
      assert.deepEqual(result.summary.root, { observations: 2, inputTokens: 1500, outputTokens: 300, totalTokens: 1800, cachedInputTokens: 400, reasoningOutputTokens: 50 });
      assert.equal(result.summary.child.totalTokens, 330);
      assert.equal(result.daily.at(-1).root.totalTokens, 1800);
      const row = result.projects.find((other) => other.id === project.id);
      assert.equal(row.root.observations, 2);
      assert.equal(row.child.observations, 1);
      assert.deepEqual(row.collections.map((collection) => collection.completed), [0, 0, 0]);
      assert.equal(result.firstObservedAt, NOW.toISOString());
      // Tokyo's today began at 15:00 UTC, so the usage falls on its 12 June.
      const tokyo = core.ok('team.usage.dashboard', { days: 7, timezone: 'Asia/Tokyo' });
      assert.equal(tokyo.daily.at(-1).root.totalTokens, 1800);

      core.agent.stop();
      core.workspace.close();
      const again = coreInProcess(dir, { clock: () => NOW, agentStepMs: null });
      try {
        assert.deepEqual(again.ok('team.usage.dashboard', { days: 7, timezone: 'UTC' }).summary, result.summary);
      } finally {
        again.agent.stop();
        again.workspace.close();
      }
      core.workspace.open();
    }));
});

describe('recordUsage from simulated agents', () => {
  it('adds each turn of the task agent to its project and collection', () =>
    withCore((core) => {
      const project = core.ok('project.create', { name: 'Website', timezone: 'UTC' });
      const collection = core.ok('system.snapshot', { projectId: project.id }).collections[0];
      core.ok('workflow.save', { collectionId: collection.id, expectedRevision: collection.revision, groups: [], steps: [{ title: 'Build', instructions: 'Build it', requireApproval: false, groupId: null, fields: [] }] });
      const entry = core.ok('entry.create', { id: require('node:crypto').randomUUID(), collectionId: collection.id, title: 'Ship it', parentId: null, beforeId: null, placement: 'backlog' });
      core.agent.queueTask(entry, { id: 'member-1', name: 'Builder' }, 'conversation-1');
      core.agent.tick(); // starts the run
      core.agent.tick(); // works its first step
      const result = core.ok('team.usage.dashboard', { days: 7, timezone: 'UTC' });
      assert.ok(result.summary.root.observations >= 1);
      assert.equal(result.projects.find((row) => row.id === project.id).root.totalTokens, result.summary.root.totalTokens);
    }));
});
