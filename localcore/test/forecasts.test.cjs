'use strict';
const { describe, it } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { forecastCollection } = require('../lib/forecasts.cjs');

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
