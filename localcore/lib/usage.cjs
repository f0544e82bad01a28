'use strict';
// Observed token usage and completed work: `recordUsage` adds what an agent
// turn reported, and "team.usage.dashboard" sums it by day, project and
// collection for a period in the owner's time zone.
//
// Usage is kept as running totals per quarter hour (UTC), project,
// collection and stream ("root" for main sessions, "child" for the sessions
// they start), so a day can be cut in any time zone the dashboard asks for
// while a busy day still adds only a few records.

const { CoreError } = require('./protocol.cjs');
const { requireInteger, requireString } = require('./params.cjs');
const { quote } = require('./guards.cjs');
const dates = require('./dates.cjs');

const PERIODS = new Set([7, 30, 90]);
const STREAMS = new Set(['root', 'child']);
const SLOT_MS = 15 * 60 * 1000;
const COUNTERS = ['inputTokens', 'outputTokens', 'totalTokens', 'cachedInputTokens', 'reasoningOutputTokens'];
const COVERAGE =
  'Token counts that agent sessions in this workspace reported as they worked. Main sessions and the child sessions they start are counted separately.';
const COMPLETION_BASIS = 'A task counts on the day its run completed, in the time zone shown; cancelled tasks are not counted.';

function emptyCounters() {
  return { observations: 0, inputTokens: 0, outputTokens: 0, totalTokens: 0, cachedInputTokens: 0, reasoningOutputTokens: 0 };
}

function wholeCount(value) {
  return Number.isSafeInteger(value) && value >= 0 ? value : 0;
}

function slotOf(instant) {
  return new Date(Math.floor(instant.getTime() / SLOT_MS) * SLOT_MS).toISOString();
}

// Records by id, rebuilt whenever the workspace loads a new list.
function usageIndex(ws) {
  if (!ws.usageIndex || ws.usageIndex.list !== ws.state.usageDays) {
    ws.usageIndex = { list: ws.state.usageDays, map: new Map(ws.state.usageDays.map((record) => [record.id, record])) };
  }
  return ws.usageIndex.map;
}

// Adds one report of token counts. Runs inside a change; `at` defaults to
// the workspace's clock. Cached input is part of input and reasoning part of
// output, as the agents report them.
// Usage of the organization's own conversations (the Chief of Staff's), which belong to no project, is
// kept under this key and listed in a row of its own.
const ORGANIZATION = 'organization';

function recordUsage(ws, { projectId, collectionId = null, stream = 'root', inputTokens = 0, outputTokens = 0, cachedInputTokens = 0, reasoningOutputTokens = 0, at = null }) {
  if (projectId === null) projectId = ORGANIZATION;
  if (typeof projectId !== 'string' || projectId === '' || !STREAMS.has(stream)) return null;
  const now = at ?? ws.now();
  const instant = dates.parseInstant(now);
  if (!instant) return null;
  const slot = slotOf(instant);
  const id = `${slot}|${projectId}|${collectionId ?? ''}|${stream}`;
  const added = { inputTokens: wholeCount(inputTokens), outputTokens: wholeCount(outputTokens), cachedInputTokens: wholeCount(cachedInputTokens), reasoningOutputTokens: wholeCount(reasoningOutputTokens) };
  added.cachedInputTokens = Math.min(added.cachedInputTokens, added.inputTokens);
  added.reasoningOutputTokens = Math.min(added.reasoningOutputTokens, added.outputTokens);
  added.totalTokens = added.inputTokens + added.outputTokens;
  let record = usageIndex(ws).get(id);
  if (!record) {
    record = { id, slot, projectId, stream, ...emptyCounters() };
    if (collectionId) record.collectionId = collectionId;
    ws.insert('usageDays', record);
    usageIndex(ws).set(id, record);
  } else {
    ws.noteWrite(record);
  }
  record.observations += 1;
  for (const key of COUNTERS) record[key] += added[key];
  if (typeof ws.state.usageFirstObservedAt !== 'string') ws.state.usageFirstObservedAt = now;
  ws.state.usageLastObservedAt = now;
  ws.markChanged();
  return record;
}

function addCounters(into, from) {
  into.observations += from.observations;
  for (const key of COUNTERS) into[key] += from[key];
}

function completionInstant(run) {
  return dates.parseInstant(run.closedAt ?? run.statusSince);
}

function dashboard(params, change) {
  const { ws } = change;
  const days = requireInteger(params, 'days');
  if (!PERIODS.has(days)) throw new CoreError('Choose a period of 7, 30 or 90 days.');
  const timezone = requireString(params, 'timezone');
  if (!dates.isValidTimeZone(timezone)) {
    throw new CoreError(`Kelm does not know the time zone ${quote(timezone)}. Choose a time zone such as Europe/Berlin.`);
  }
  const { state } = ws;
  const now = new Date(change.now);
  const today = dates.dayIn(now, timezone);
  const first = dates.addDays(today, -(days - 1));
  const daily = [];
  const byDay = new Map();
  for (let day = first; day <= today; day = dates.addDays(day, 1)) {
    const record = { date: day, root: emptyCounters(), child: emptyCounters(), completed: 0 };
    daily.push(record);
    byDay.set(day, record);
  }

  const summary = { root: emptyCounters(), child: emptyCounters(), completed: 0 };
  const rows = new Map();
  const collectionRows = new Map();
  const projectRow = (projectId) => {
    let row = rows.get(projectId);
    if (!row && projectId === ORGANIZATION) {
      row = { id: ORGANIZATION, name: 'Organization', removed: false, root: emptyCounters(), child: emptyCounters(), completed: 0, collections: [] };
      rows.set(projectId, row);
    } else if (!row) {
      const project = ws.project(projectId);
      row = { id: projectId, name: project ? project.name : 'Removed project', removed: !project, root: emptyCounters(), child: emptyCounters(), completed: 0, collections: [] };
      if (project) row.projectId = project.id;
      rows.set(projectId, row);
    }
    return row;
  };
  for (const project of state.projects) projectRow(project.id);
  for (const collection of state.collections) {
    if (!ws.project(collection.projectId)) continue;
    const row = { id: collection.id, name: collection.name, removed: collection.deletedAt !== undefined && collection.deletedAt !== null, completed: 0 };
    collectionRows.set(collection.id, row);
    projectRow(collection.projectId).collections.push(row);
  }

  for (const record of state.usageDays) {
    const instant = dates.parseInstant(record.slot);
    if (!instant) continue;
    const day = byDay.get(dates.dayIn(instant, timezone));
    if (!day) continue;
    addCounters(day[record.stream], record);
    addCounters(summary[record.stream], record);
    addCounters(projectRow(record.projectId)[record.stream], record);
  }

  let undated = 0;
  const collectionProject = new Map(state.collections.map((collection) => [collection.id, collection.projectId]));
  for (const run of state.runs) {
    if (run.status !== 'completed') continue;
    const instant = completionInstant(run);
    if (!instant) {
      undated += 1;
      continue;
    }
    const day = byDay.get(dates.dayIn(instant, timezone));
    if (!day) continue;
    day.completed += 1;
    summary.completed += 1;
    const projectId = collectionProject.get(run.collectionId);
    if (projectId === undefined) continue;
    projectRow(projectId).completed += 1;
    const collection = collectionRows.get(run.collectionId);
    if (collection) collection.completed += 1;
  }
  // Removed collections are listed only while they hold completions of the period.
  for (const row of rows.values()) row.collections = row.collections.filter((collection) => !collection.removed || collection.completed > 0);

  const result = {
    days,
    timezone,
    since: first,
    until: now.toISOString(),
    coverage: COVERAGE,
    completionBasis: COMPLETION_BASIS,
    undatedCompletions: undated,
    summary,
    daily,
    // The organization's row, listed only with usage in the period, comes after the projects.
    projects: [...rows.values()].filter((row) => row.id !== ORGANIZATION).concat(rows.has(ORGANIZATION) ? [rows.get(ORGANIZATION)] : []),
  };
  if (typeof state.usageFirstObservedAt === 'string') result.firstObservedAt = state.usageFirstObservedAt;
  if (typeof state.usageLastObservedAt === 'string') result.lastObservedAt = state.usageLastObservedAt;
  return result;
}

module.exports = { recordUsage, COVERAGE, COMPLETION_BASIS, methods: { 'team.usage.dashboard': dashboard } };
