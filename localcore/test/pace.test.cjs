'use strict';
// The daily allowance through the running core: the forecasts of a
// snapshot follow "collection.update" at once.
const { describe, it, useProjectCore, createEntry } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const dates = require('../lib/dates.cjs');

let core;
let fixture;
useProjectCore((started, ready) => {
  core = started;
  fixture = ready;
});

// Task starts a day, by day, for the collection's forecasts.
async function startsPerDay(taskIds) {
  const snapshot = await core.snapshot(fixture.project.id);
  const perDay = new Map();
  for (const forecast of snapshot.forecasts) {
    if (!taskIds.has(forecast.entryId)) continue;
    perDay.set(forecast.date, (perDay.get(forecast.date) ?? 0) + 1);
  }
  return { perDay, collection: snapshot.collections.find((c) => c.id === fixture.features.id) };
}

describe('daily allowance', () => {
  it('forecasts at most the allowance of task starts on each weekday and moves them when it changes', async () => {
    const taskIds = new Set();
    for (let index = 0; index < 6; index += 1) {
      const entry = await createEntry(core, fixture.features, `Task ${index}`, { placement: 'roadmap' });
      await core.ok('entry.task', { id: entry.id, expectedRevision: entry.revision, isTask: true });
      taskIds.add(entry.id);
    }
    const check = (perDay, limit) => {
      for (const [day, count] of perDay) {
        assert.ok(dates.isWeekday(day), `${day} is a weekday`);
        assert.ok(count <= limit, `${count} starts on ${day} within ${limit}`);
      }
      assert.equal([...perDay.values()].reduce((sum, count) => sum + count, 0), 6);
    };

    let { perDay, collection } = await startsPerDay(taskIds);
    collection = await core.ok('collection.update', { id: collection.id, expectedRevision: collection.revision, dailyLimit: 1 });
    ({ perDay } = await startsPerDay(taskIds));
    check(perDay, 1);
    assert.equal(perDay.size, 6, 'one task a day');

    collection = await core.ok('collection.update', { id: collection.id, expectedRevision: collection.revision, dailyLimit: 3 });
    ({ perDay } = await startsPerDay(taskIds));
    check(perDay, 3);
    assert.ok(perDay.size <= 3, 'fewer days at a faster pace');

    collection = await core.ok('collection.update', { id: collection.id, expectedRevision: collection.revision, noDailyLimit: true });
    ({ perDay } = await startsPerDay(taskIds));
    assert.equal(perDay.size, 1, 'every task on the first weekday without a limit');

    // Zero turns on "no daily limit"; turning the limit back on brings an allowance that lets work start.
    collection = await core.ok('collection.update', { id: collection.id, expectedRevision: collection.revision, noDailyLimit: false });
    assert.equal(collection.noDailyLimit, false);
    collection = await core.ok('collection.update', { id: collection.id, expectedRevision: collection.revision, dailyLimit: 0 });
    assert.equal(collection.noDailyLimit, true);
    assert.match(
      await core.refusal('collection.update', { id: collection.id, expectedRevision: collection.revision, dailyLimit: 10001 }),
      /whole number from 0 to 10,000/,
    );
    assert.match(
      await core.refusal('collection.update', { id: collection.id, expectedRevision: collection.revision - 1, dailyLimit: 2 }),
      /.+/,
    );
  });
});
