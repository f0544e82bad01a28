'use strict';
const { describe, it } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { velocitySnapshot } = require('../lib/velocity.cjs');
const { records, checkRecord } = require('../test-support/records.cjs');

function run(extra) {
  return { collectionId: 'c1', status: 'active', startedAt: '2025-06-02T09:00:00Z', ...extra };
}

// Wednesday 11 June 2025; history began on Monday 26 May.
const NOW = new Date('2025-06-11T15:00:00Z');
const state = {
  createdAt: '2025-05-26T10:00:00Z',
  projects: [
    { id: 'p1', name: 'Website', createdAt: '2025-06-09T08:00:00Z' },
    { id: 'p2', name: 'Quiet', createdAt: '2025-06-11T08:00:00Z' },
  ],
  collections: [
    { id: 'c1', projectId: 'p1' },
    { id: 'c2', projectId: 'p2' },
  ],
  runs: [
    run({ status: 'completed', statusSince: '2025-06-11T10:00:00Z', startedAt: '2025-06-11T08:00:00Z' }),
    run({ status: 'completed', statusSince: '2025-06-11T11:00:00Z', closedAt: '2025-06-11T11:00:00Z' }),
    run({ status: 'completed', statusSince: '2025-06-10T11:00:00Z' }),
    run({ status: 'completed', statusSince: 'whenever' }),
    run({ status: 'cancelled', statusSince: '2025-06-11T12:00:00Z' }),
    run({ status: 'completed', statusSince: '2025-06-07T12:00:00Z', collectionId: 'c2' }),
  ],
};

describe('velocity', () => {
  const velocity = checkRecord(records.VelocitySnapshot, velocitySnapshot({ state, now: NOW, timeZone: 'UTC' }));

  it('counts today’s completions, manual ones and starts; cancellations and undated ones stay out', () => {
    assert.deepEqual(velocity.workspace.today, { date: '2025-06-11', completed: 2, manuallyCompleted: 1, started: 1 });
    assert.equal(velocity.workspace.undatedCompletions, 1);
  });

  it('keeps a baseline of the last ten full weekdays since history began', () => {
    const baseline = velocity.workspace.baseline.map((day) => day.date);
    assert.equal(baseline.length, 10);
    assert.equal(baseline[0], '2025-05-28');
    assert.equal(baseline.at(-1), '2025-06-10');
    assert.ok(!baseline.includes('2025-06-07') && !baseline.includes('2025-06-08'), 'no weekend days');
    assert.equal(velocity.workspace.baseline.at(-1).completed, 1);
  });

  it('gives each project its own runs and history; a project begun today has no baseline', () => {
    const [website, quiet] = velocity.projects;
    assert.equal(website.historyStartedOn, '2025-06-09');
    assert.deepEqual(website.baseline.map((day) => day.date), ['2025-06-10']);
    assert.deepEqual(quiet.baseline, []);
    assert.equal(quiet.today.completed, 0);
  });
});
