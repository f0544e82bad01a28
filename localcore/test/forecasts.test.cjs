'use strict';
const { describe, it, coreInProcess, tempDir, removeDir } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { randomUUID } = require('node:crypto');
const { forecastCollection, forecastProject } = require('../lib/forecasts.cjs');
const { liveCollections } = require('../lib/collections.cjs');

const collection = (extra = {}) => ({ id: 'c', dailyLimit: 2, noDailyLimit: false, ...extra });

let counter = 0;
function task(title, extra = {}) {
  counter += 1;
  return {
    id: title,
    collectionId: 'c',
    position: counter,
    title,
    placement: 'roadmap',
    isTask: true,
    suggestion: 'accepted',
    ...extra,
  };
}

function dates(forecasts) {
  return forecasts.map(({ entryId, date }) => `${entryId} ${date}`);
}

// 2025-06-06 is a Friday.
const FRIDAY_NOON = new Date('2025-06-06T12:00:00Z');

describe('forecasts', () => {
  it('starts at most the daily allowance per weekday, skipping the weekend', () => {
    const entries = ['A', 'B', 'C', 'D', 'E'].map((title) => task(title));
    const result = forecastCollection({ collection: collection(), entries, runs: [], timeZone: 'UTC', now: FRIDAY_NOON });
    assert.deepEqual(dates(result), ['A 2025-06-06', 'B 2025-06-06', 'C 2025-06-09', 'D 2025-06-09', 'E 2025-06-10']);
  });

  it('counts days in the project’s time zone', () => {
    // Late Friday in UTC is already Saturday in Tokyo, so work starts Monday there.
    const lateFriday = new Date('2025-06-06T20:00:00Z');
    const entries = [task('A')];
    assert.deepEqual(dates(forecastCollection({ collection: collection(), entries, runs: [], timeZone: 'Asia/Tokyo', now: lateFriday })), ['A 2025-06-09']);
    assert.deepEqual(dates(forecastCollection({ collection: collection(), entries, runs: [], timeZone: 'America/Los_Angeles', now: lateFriday })), ['A 2025-06-06']);
  });

  it('puts everything on the first day without a limit, and treats an allowance of zero as none', () => {
    const entries = ['A', 'B', 'C'].map((title) => task(title));
    for (const extra of [{ noDailyLimit: true }, { dailyLimit: 0 }]) {
      const result = forecastCollection({ collection: collection(extra), entries, runs: [], timeZone: 'UTC', now: FRIDAY_NOON });
      assert.deepEqual(dates(result), ['A 2025-06-06', 'B 2025-06-06', 'C 2025-06-06']);
    }
  });

  it('lets tasks started today use up today’s allowance and leaves started tasks out', () => {
    const entries = [task('Started'), task('A'), task('B')];
    const runs = [{ entryId: 'Started', collectionId: 'c', startedAt: '2025-06-06T08:00:00.000Z' }];
    const result = forecastCollection({ collection: collection(), entries, runs, timeZone: 'UTC', now: FRIDAY_NOON });
    assert.deepEqual(dates(result), ['A 2025-06-06', 'B 2025-06-09']);
  });

  it('follows the roadmap order, forecasts a task’s subtree with it and skips what is not a waiting roadmap task', () => {
    const group = task('Group', { isTask: false });
    const second = task('Second', { parentId: 'Group', position: 2 });
    const first = task('First', { parentId: 'Group', position: 1 });
    const step = task('Step', { parentId: 'First', isTask: false });
    const entries = [
      group,
      second,
      first,
      step,
      task('Backlog', { placement: 'backlog' }),
      task('Suggested', { suggestion: 'pending' }),
      task('Binned', { deletedAt: '2025-06-01T00:00:00Z' }),
      task('Idea', { isTask: false }),
    ];
    const result = forecastCollection({ collection: collection({ dailyLimit: 1 }), entries, runs: [], timeZone: 'UTC', now: FRIDAY_NOON });
    assert.deepEqual(dates(result), ['First 2025-06-06', 'Step 2025-06-06', 'Second 2025-06-09']);
  });
});

describe('forecasts in snapshots', () => {
  // What the snapshot must say: the forecasts made afresh from the state.
  function fresh(core, projectId, now) {
    const { state } = core.workspace;
    const project = state.projects.find((candidate) => candidate.id === projectId);
    const collections = liveCollections(core.workspace, projectId);
    const ids = new Set(collections.map((collection) => collection.id));
    const entries = state.entries.filter((entry) => ids.has(entry.collectionId));
    const runs = state.runs.filter((run) => ids.has(run.collectionId));
    return forecastProject({ project, collections, entries, runs, now });
  }

  it('follow every change that moves them, and a new day, but not a rename', () => {
    const dataDir = tempDir();
    let now = Date.parse('2025-06-06T09:00:00Z');
    const core = coreInProcess(dataDir, { clock: () => new Date(now), agentStepMs: null });
    try {
      const project = core.ok('project.create', { name: 'Forecasts', timezone: 'Europe/Berlin' });
      const [collection] = core.ok('system.snapshot', { projectId: project.id }).collections;
      const add = (title, parentId = null) =>
        core.ok('entry.create', { id: randomUUID(), collectionId: collection.id, title, parentId, beforeId: null, placement: 'roadmap' });
      const entries = ['A', 'B', 'C'].map((title) => add(title));
      const current = (entry) => core.workspace.entry(entry.id);
      const asTask = (entry) => core.ok('entry.task', { id: entry.id, expectedRevision: current(entry).revision, isTask: true });
      const steps = [
        ['a task is marked', () => asTask(entries[0])],
        ['another task is marked', () => asTask(entries[2])],
        ['a rename', () => core.ok('entry.rename', { id: entries[0].id, expectedTitle: 'A', title: 'A renamed' })],
        ['a child is added under a task', () => add('A child', entries[0].id)],
        ['tasks are reordered', () => core.ok('entry.move', { id: entries[2].id, expectedRevision: current(entries[2]).revision, placement: 'roadmap', parentId: null, beforeId: entries[0].id })],
        ['the daily limit is raised', () => {
          const stored = core.workspace.collection(collection.id);
          core.ok('collection.update', { id: collection.id, expectedRevision: stored.revision, dailyLimit: 3 });
        }],
        ['the daily limit is lowered', () => {
          const stored = core.workspace.collection(collection.id);
          core.ok('collection.update', { id: collection.id, expectedRevision: stored.revision, dailyLimit: 1 });
        }],
        ['a task goes back to the backlog', () => core.ok('entry.move', { id: entries[0].id, expectedRevision: current(entries[0]).revision, placement: 'backlog', parentId: null, beforeId: null })],
        ['a task is trashed', () => core.ok('entry.trash', { id: entries[2].id, expectedRevision: current(entries[2]).revision })],
        ['a task is restored', () => core.ok('entry.restore', { id: entries[2].id, expectedRevision: current(entries[2]).revision })],
        ['a new day begins', () => {
          now += 24 * 60 * 60 * 1000;
        }],
      ];
      let previous = null;
      const changed = [];
      for (const [name, step] of steps) {
        step();
        const { forecasts } = core.ok('system.snapshot', { projectId: project.id });
        assert.deepEqual(forecasts, fresh(core, project.id, new Date(now)), name);
        if (previous !== null && JSON.stringify(forecasts) !== JSON.stringify(previous)) changed.push(name);
        previous = forecasts;
      }
      assert.ok(!changed.includes('a rename'));
      assert.ok(changed.length >= 6, `the steps move the forecasts: ${changed.join(', ')}`);
    } finally {
      core.agent.stop();
      core.workspace.close();
      removeDir(dataDir);
    }
  });
});
