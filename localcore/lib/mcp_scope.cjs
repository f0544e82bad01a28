'use strict';
// What the tool server's tools share: their argument schemas, and the lookups that keep a connection
// within the projects it may reach.

const { CoreError } = require('./protocol.cjs');
const { isLive } = require('./outline.cjs');

const ID = { type: 'string', description: 'An id as another tool of this server returned it.' };
const REVISION = { type: 'integer', description: 'The revision the entry had when it was read; a change made since refuses the call.' };
const PLACEMENT = { type: 'string', enum: ['backlog', 'roadmap'] };

function schema(properties, required = []) {
  return { type: 'object', properties, required, additionalProperties: false };
}

function reachableProjects(ws, credential) {
  return ws.state.projects.filter((project) => credential.accessMode === 'all' || credential.projectIds.includes(project.id));
}

function reaches(credential, projectId) {
  return credential.accessMode === 'all' || credential.projectIds.includes(projectId);
}

// Lookups within the connection's reach. Whatever lies outside reads as missing, so that a connection
// learns nothing of projects it may not see.
function requireProject({ ws, credential }, id) {
  const project = ws.project(id);
  if (!project || !reaches(credential, project.id)) throw new CoreError('This connection may not read that project.');
  return project;
}

function requireCollection({ ws, credential }, id) {
  const collection = ws.collection(id);
  if (!collection || !isLive(collection) || !ws.project(collection.projectId) || !reaches(credential, collection.projectId)) {
    throw new CoreError('No collection with that id is in a project this connection may read.');
  }
  return collection;
}

function requireEntry(context, id) {
  const entry = context.ws.entry(id);
  if (!entry || !isLive(entry)) throw new CoreError('No live entry with that id is in a project this connection may read.');
  requireCollection(context, entry.collectionId);
  return entry;
}

function runOf(ws, entryId) {
  return ws.state.runs.find((run) => run.entryId === entryId);
}

function entrySummary(ws, entry) {
  const summary = {
    id: entry.id,
    title: entry.title,
    placement: entry.placement,
    isTask: entry.isTask === true,
    revision: entry.revision,
  };
  if (entry.parentId) summary.parentId = entry.parentId;
  if (entry.suggestion !== 'accepted') summary.suggestion = entry.suggestion;
  const run = runOf(ws, entry.id);
  if (run) summary.run = { id: run.id, status: run.status };
  return summary;
}

function entryDetail(ws, entry) {
  const detail = { ...entrySummary(ws, entry), collectionId: entry.collectionId, notes: entry.notes, createdAt: entry.createdAt, updatedAt: entry.updatedAt };
  if (entry.milestone === 1) detail.milestone = true;
  if (entry.targetDate) detail.targetDate = entry.targetDate;
  const run = runOf(ws, entry.id);
  if (run) {
    const steps = ws.state.runSteps.filter((step) => step.runId === run.id).sort((a, b) => a.position - b.position);
    detail.run = {
      id: run.id,
      status: run.status,
      actorName: run.actorName,
      checkpoint: run.checkpoint,
      nextAction: run.nextAction,
      steps: steps.map((step) => ({ title: step.title, status: step.status, instructions: step.instructions })),
    };
  }
  return detail;
}

// Runs one of the core's own methods for the connection.
function runMethod(context, method, params) {
  return context.change((change) => context.method(method)(params, change));
}

module.exports = {
  ID,
  REVISION,
  PLACEMENT,
  schema,
  reaches,
  reachableProjects,
  requireProject,
  requireCollection,
  requireEntry,
  runOf,
  entrySummary,
  entryDetail,
  runMethod,
};
