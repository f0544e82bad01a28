'use strict';
// Velocity figures: tasks completed and started per day, for the workspace
// and each project. Days are counted in one time zone; the baseline is the
// most recent full weekdays since history began (today, weekends and the
// partial first day excluded; days without work included).

const dates = require('./dates.cjs');

const BASELINE_DAYS = 10;

function completionInstant(run) {
  return dates.parseInstant(run.closedAt ?? run.statusSince);
}

function countsFor(runs, timeZone) {
  const byDay = new Map();
  let undated = 0;
  const slot = (day) => {
    let counts = byDay.get(day);
    if (!counts) byDay.set(day, (counts = { completed: 0, manuallyCompleted: 0, started: 0 }));
    return counts;
  };
  for (const run of runs) {
    const started = dates.parseInstant(run.startedAt);
    if (started) slot(dates.dayIn(started, timeZone)).started += 1;
    if (run.status !== 'completed') continue;
    const completed = completionInstant(run);
    if (!completed) {
      undated += 1;
      continue;
    }
    const counts = slot(dates.dayIn(completed, timeZone));
    counts.completed += 1;
    if (run.closedAt !== undefined && run.closedAt !== null) counts.manuallyCompleted += 1;
  }
  return { byDay, undated };
}

function dayRecord(day, byDay) {
  const counts = byDay.get(day) ?? { completed: 0, manuallyCompleted: 0, started: 0 };
  return { date: day, ...counts };
}

function baselineDays(historyStartedOn, today) {
  const days = [];
  for (let day = dates.addDays(today, -1); days.length < BASELINE_DAYS; day = dates.addDays(day, -1)) {
    if (historyStartedOn === null || day <= historyStartedOn) break;
    if (dates.isWeekday(day)) days.push(day);
  }
  return days.reverse();
}

function summary({ id, name, createdAt, runs, timeZone, today }) {
  const started = dates.parseInstant(createdAt);
  const historyStartedOn = started ? dates.dayIn(started, timeZone) : null;
  const { byDay, undated } = countsFor(runs, timeZone);
  const result = {
    id,
    name,
    today: dayRecord(today, byDay),
    baseline: baselineDays(historyStartedOn, today).map((day) => dayRecord(day, byDay)),
    undatedCompletions: undated,
  };
  if (historyStartedOn !== null) result.historyStartedOn = historyStartedOn;
  return result;
}

function velocitySnapshot({ state, now, timeZone = dates.systemTimeZone() }) {
  const today = dates.dayIn(now, timeZone);
  const collectionProject = new Map(state.collections.map((collection) => [collection.id, collection.projectId]));
  return {
    timezone: timeZone,
    workspace: summary({
      id: 'workspace',
      name: 'All projects',
      createdAt: state.createdAt,
      runs: state.runs,
      timeZone,
      today,
    }),
    projects: state.projects.map((project) =>
      summary({
        id: project.id,
        name: project.name,
        createdAt: project.createdAt,
        runs: state.runs.filter((run) => collectionProject.get(run.collectionId) === project.id),
        timeZone,
        today,
      }),
    ),
  };
}

module.exports = { velocitySnapshot, BASELINE_DAYS };
