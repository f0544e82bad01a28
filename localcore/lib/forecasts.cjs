'use strict';
// Forecast start dates of roadmap tasks. Each collection starts at most
// `dailyLimit` new tasks per weekday (Monday to Friday) in the project's time
// zone, in the order the roadmap lists them; tasks already started today use
// up today's allowance. A task's subtree is forecast with the task.

const dates = require('./dates.cjs');
const { outlineOrder, childrenIndex, isLive } = require('./outline.cjs');

function waitingTask(entry, startedEntryIds) {
  return (
    entry.isTask === true &&
    entry.placement === 'roadmap' &&
    entry.suggestion === 'accepted' &&
    !startedEntryIds.has(entry.id)
  );
}

function forecastCollection({ collection, entries, runs, timeZone, now }) {
  const startedEntryIds = new Set(runs.map((run) => run.entryId));
  const today = dates.dayIn(now, timeZone);
  // A zero allowance is how "no daily limit" used to be written; treating it
  // as a limit would mean no task can ever be forecast.
  const unlimited = collection.noDailyLimit === true || !(collection.dailyLimit > 0);
  const capacity = unlimited ? Infinity : collection.dailyLimit;

  let day = dates.nextWeekdayOnOrAfter(today);
  let used = 0;
  if (day === today) {
    used = runs.filter(
      (run) =>
        run.collectionId === collection.id &&
        dates.parseInstant(run.startedAt) !== null &&
        dates.dayIn(dates.parseInstant(run.startedAt), timeZone) === today,
    ).length;
  }

  const order = outlineOrder(entries, collection.id);
  const children = childrenIndex(order);
  const forecasts = [];
  const covered = new Set();
  // Depth first and in outline order, like the roadmap lists them.
  const addSubtree = (entry, date) => {
    const stack = [...(children.get(entry.id) ?? [])].reverse();
    while (stack.length > 0) {
      const child = stack.pop();
      if (covered.has(child.id) || !isLive(child) || child.placement !== 'roadmap') continue;
      covered.add(child.id);
      forecasts.push({ entryId: child.id, date });
      const below = children.get(child.id) ?? [];
      for (let index = below.length - 1; index >= 0; index -= 1) stack.push(below[index]);
    }
  };
  for (const entry of order) {
    if (covered.has(entry.id) || !waitingTask(entry, startedEntryIds)) continue;
    while (used >= capacity) {
      day = dates.nextWeekdayOnOrAfter(dates.addDays(day, 1));
      used = 0;
    }
    covered.add(entry.id);
    forecasts.push({ entryId: entry.id, date: day });
    used += 1;
    addSubtree(entry, day);
  }
  return forecasts;
}

function forecastProject({ project, collections, entries, runs, now }) {
  const result = [];
  for (const collection of collections) {
    const own = runs.filter((run) => run.collectionId === collection.id);
    result.push(...forecastCollection({ collection, entries, runs: own, timeZone: project.timezone, now }));
  }
  return result;
}

module.exports = { forecastCollection, forecastProject };
