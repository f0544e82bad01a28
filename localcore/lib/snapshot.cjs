'use strict';
// Whole-state replies and workspace settings: "system.snapshot",
// "system.workSnapshot", "system.resolveLink" and "access.set".

const { CoreError, EncodedList } = require('./protocol.cjs');
const { optionalString, requireId, requireString, requireBoolean } = require('./params.cjs');
const { isLive } = require('./outline.cjs');
const { forecastProject } = require('./forecasts.cjs');
const { dayIn } = require('./dates.cjs');
const { velocitySnapshot } = require('./velocity.cjs');
const { liveCollections } = require('./collections.cjs');
const { CAPABILITIES } = require('./team_store.cjs');
const { publicCredential } = require('./agent_connections.cjs');

// How many recent activity records a snapshot carries.
const SNAPSHOT_ACTIVITY = 1000;
// Activity of the workspace as a whole, shown with every project.
const WORKSPACE_ACTIVITY = '';

// The project a snapshot describes: the one asked for, else the one last
// selected, else the first. Asking for a project selects it.
function chooseProject(ws, requested) {
  const { state } = ws;
  let chosen = null;
  if (requested && ws.project(requested)) chosen = requested;
  else if (state.selectedProjectId && ws.project(state.selectedProjectId)) chosen = state.selectedProjectId;
  else if (state.projects.length > 0) chosen = state.projects[0].id;
  if (chosen !== state.selectedProjectId) {
    state.selectedProjectId = chosen;
    ws.markTouched();
  }
  return chosen;
}

function runParts(state, collectionIds) {
  const runs = state.runs.filter((run) => collectionIds.has(run.collectionId));
  const runIds = new Set(runs.map((run) => run.id));
  return {
    runs,
    steps: state.runSteps.filter((step) => runIds.has(step.runId)),
    groups: state.runGroups.filter((group) => runIds.has(group.runId)),
  };
}

// A summary leaves out what only a run's detail shows ("system.workDetail"):
// the steps' instructions and outputs.
function summaryStep(step) {
  return { ...step, instructions: '', outputs: {} };
}

function workPart(state, collections, projectId, summary) {
  const { runs, steps, groups } = runParts(state, new Set(collections.map((collection) => collection.id)));
  const queued = projectId === undefined ? state.queued : state.queued.filter((item) => item.projectId === projectId);
  return { queued, summary, collections, runs, steps: summary ? steps.map(summaryStep) : steps, groups };
}

function recentActivity(state, projectId) {
  const result = [];
  for (let index = state.activity.length - 1; index >= 0 && result.length < SNAPSHOT_ACTIVITY; index -= 1) {
    const record = state.activity[index];
    if (record.projectId === projectId || record.projectId === WORKSPACE_ACTIVITY) result.push(record);
  }
  return result;
}

function mcpStatus(ws) {
  return ws.mcpHttp ?? { running: false, urls: [] };
}

// Forecasts walk the whole outline; they are made again only when
// something they depend on may have changed (see `outlineVersion`) or the
// day in the project's zone has moved on.
function projectForecasts(ws, inputs) {
  const { project, now } = inputs;
  const key = `${ws.outlineVersion}|${project.id}|${project.timezone}|${dayIn(now, project.timezone)}`;
  if (ws.forecastCache?.key !== key) ws.forecastCache = { key, forecasts: forecastProject(inputs) };
  return ws.forecastCache.forecasts;
}

// What a snapshot leaves out unless asked for: the steps' instructions and outputs (a run's detail has
// them), and the work of projects other than the one described. A caller that names neither flag gets
// the steps whole and the one project's work, as before the flags existed.
function snapshotScope(params) {
  const flag = (key, absent) => {
    if (params[key] === undefined || params[key] === null) return absent;
    if (typeof params[key] !== 'boolean') throw new CoreError(`"${key}" must be true or false.`);
    return params[key];
  };
  return { runDetails: flag('includeRunDetails', true), organizationWork: flag('includeOrganizationWork', false) };
}

function buildSnapshot(ws, projectId, now, scope = { runDetails: true, organizationWork: false }) {
  const { state } = ws;
  const project = projectId === null ? null : ws.project(projectId);
  const collections = project ? liveCollections(ws, project.id) : [];
  const liveIds = new Set(collections.map((collection) => collection.id));
  const trashedCollections = project
    ? state.collections.filter((collection) => collection.projectId === project.id && !isLive(collection))
    : [];
  const entries = state.entries.filter((entry) => liveIds.has(entry.collectionId));
  const { runs, steps: projectSteps, groups: runGroups } = runParts(state, liveIds);
  const runSteps = scope.runDetails ? projectSteps : projectSteps.map(summaryStep);
  const everyCollection = state.projects.flatMap((other) => liveCollections(ws, other.id));
  const snapshot = {
    projectGroups: state.projectGroups,
    projects: state.projects,
    collections,
    trashedCollections,
    entries,
    steps: state.steps.filter((step) => liveIds.has(step.collectionId)),
    groups: state.groups.filter((group) => liveIds.has(group.collectionId)),
    runs,
    runSteps,
    runGroups,
    // The application keeps the work summary's runs of every project across snapshots but takes the
    // collections from here, so every project's live collections are listed, as the summary lists them.
    work: {
      ...(scope.organizationWork
        ? workPart(state, everyCollection, undefined, !scope.runDetails)
        : workPart(state, collections, project ? project.id : null, !scope.runDetails)),
      collections: everyCollection,
    },
    velocity: velocitySnapshot({ state, now }),
    activity: project ? recentActivity(state, project.id) : [],
    forecasts: project ? projectForecasts(ws, { project, collections, entries, runs, now }) : [],
    schedules: project ? state.schedules.filter((schedule) => schedule.projectId === project.id) : [],
    occurrences: project ? state.occurrences.filter((occurrence) => occurrence.projectId === project.id) : [],
    credentials: state.credentials.map(publicCredential),
    // A workspace that keeps none offers the fixed set, so members can be added.
    capabilityDefinitions: state.capabilityDefinitions.length > 0 ? state.capabilityDefinitions : CAPABILITIES,
    connectionActivity: state.connectionActivity,
    agentAccess: state.agentAccess,
    mcp: state.mcp,
    mcpHttp: mcpStatus(ws),
    seq: state.seq,
    serverTime: now.toISOString(),
  };
  if (project) snapshot.projectId = project.id;
  return snapshot;
}

function snapshot(params, change) {
  const { ws } = change;
  const requested = optionalString(params, 'projectId');
  const projectId = chooseProject(ws, requested === '' ? null : requested);
  const result = buildSnapshot(ws, projectId, new Date(change.now), snapshotScope(params));
  result.entries = new EncodedList(result.entries.map((entry) => ws.encoded(entry)));
  return result;
}

// The work of every project: the Work section is not tied to the selection.
function workSnapshot(params, change) {
  const { ws } = change;
  const { state } = ws;
  const collections = state.projects.flatMap((project) => liveCollections(ws, project.id));
  const now = new Date(change.now);
  return {
    work: workPart(state, collections, undefined, params.summary === true),
    velocity: velocitySnapshot({ state, now }),
  };
}

const linkResolvers = new Map();

// Later areas add the kinds of link they own ("knowledge", ...).
function registerLinkResolver(kind, resolve) {
  linkResolvers.set(kind, resolve);
}

function entryByLinkId(ws, id) {
  const exact = ws.entry(id);
  if (exact) return exact;
  const lower = id.toLowerCase();
  return ws.state.entries.find((entry) => entry.id.toLowerCase() === lower);
}

registerLinkResolver('entry', (ws, id) => {
  const entry = entryByLinkId(ws, id);
  if (!entry) throw new CoreError('This entry no longer exists.');
  const collection = ws.collection(entry.collectionId);
  if (!collection) throw new CoreError('This entry no longer exists.');
  if (!isLive(collection)) {
    throw new CoreError('This entry’s collection is in the trash. Restore the collection from Trash to open the entry.');
  }
  return { kind: 'entry', id: entry.id, projectId: collection.projectId };
});

function resolveLink(params, change) {
  const kind = requireString(params, 'kind');
  const id = requireId(params, 'id');
  const resolve = linkResolvers.get(kind);
  if (!resolve) throw new CoreError('This Kelm link is not supported. Ask for a link to the document, entry, or conversation.');
  return resolve(change.ws, id);
}

function setAccess(params, change) {
  const { ws } = change;
  const enabled = requireBoolean(params, 'enabled');
  if (ws.state.agentAccess !== enabled) {
    ws.state.agentAccess = enabled;
    change.activity(
      WORKSPACE_ACTIVITY,
      'agentAccess',
      enabled ? 'access.enabled' : 'access.disabled',
      enabled ? 'Agent access turned on.' : 'Agent access turned off.',
    );
  }
  ws.onSettle({ committed: () => change.core?.mcpHttp?.sync() });
  return { agentAccess: ws.state.agentAccess };
}

module.exports = {
  buildSnapshot,
  registerLinkResolver,
  WORKSPACE_ACTIVITY,
  methods: {
    'system.snapshot': snapshot,
    'system.workSnapshot': workSnapshot,
    'system.resolveLink': resolveLink,
    'access.set': setAccess,
  },
};
