'use strict';
// What the tool server's tools share: their argument schemas, and the lookups that keep a connection
// within the projects it may reach.

const { CoreError } = require('./protocol.cjs');
const { isLive } = require('./outline.cjs');

const ID = { type: 'string', description: 'An id as another tool of this server returned it.' };
const REVISION = { type: 'integer', description: 'The revision the entry had when it was read; a change made since refuses the call.' };
const PLACEMENT = { type: 'string', enum: ['backlog', 'roadmap'] };
// Free text an agent sends, bounded as the core bounds an entry's title: what a run keeps of it is shown
// in Work and loaded with every snapshot.
const MAX_TEXT_CHARACTERS = 2000;
const TEXT = { type: 'string', maxLength: MAX_TEXT_CHARACTERS };

function schema(properties, required = []) {
  return { type: 'object', properties, required, additionalProperties: false };
}

function reachableProjects(ws, credential) {
  return ws.state.projects.filter((project) => credential.accessMode === 'all' || credential.projectIds.includes(project.id));
}

function reaches(credential, projectId) {
  return credential.accessMode === 'all' || credential.projectIds.includes(projectId);
}

// Lookups within the connection's reach. Whatever lies outside reads exactly as what does not exist, so
// that a connection learns nothing of projects it may not see; the message names the argument the agent
// passed, so that it knows which id to look at again.
function requireProject({ ws, credential }, id, argument = 'projectId') {
  const project = ws.project(id);
  if (!project || !reaches(credential, project.id)) throw new CoreError(`"${argument}" names no project this connection may read.`);
  return project;
}

function collectionInReach(ws, credential, id) {
  const collection = ws.collection(id);
  return collection && isLive(collection) && ws.project(collection.projectId) && reaches(credential, collection.projectId) ? collection : null;
}

function requireCollection({ ws, credential }, id, argument = 'collectionId') {
  const collection = collectionInReach(ws, credential, id);
  if (!collection) throw new CoreError(`"${argument}" names no collection in a project this connection may read.`);
  return collection;
}

function requireEntry({ ws, credential }, id, argument = 'entryId') {
  const entry = ws.entry(id);
  if (!entry || !isLive(entry) || !collectionInReach(ws, credential, entry.collectionId)) {
    throw new CoreError(`"${argument}" names no live entry in a project this connection may read.`);
  }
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
  TEXT,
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
