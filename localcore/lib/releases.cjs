'use strict';
// Build records of a project's releases: "release.list", "release.history",
// "release.save" and the project's "project.releaseTracking" switch.
//
// A build is kept in `releaseBuilds` as the application reads it, plus the
// moment it was first recorded; every save appends the whole build to
// `releaseRevisions`, so the history shows each record as it was.

const { CoreError } = require('./protocol.cjs');
const { requireId, requireString, requireArray, requireBoolean, requireInteger, optionalString, has } = require('./params.cjs');
const { quote } = require('./guards.cjs');
const { isLive } = require('./outline.cjs');

const STALE_BUILD = 'This build record was changed elsewhere. Refresh and edit it again.';
const NEEDS_REASON = 'Give a reason for correcting this record.';
const MAX_TEXT_BYTES = 1024 * 1024;
const BUILD_TEXTS = ['version', 'buildNumber', 'title', 'channel', 'status', 'date', 'sourceRevision', 'artifactUrl', 'publicNotesUrl', 'internalNotes'];

function findProject(ws, id) {
  const project = ws.project(id);
  if (!project) throw new CoreError('This project no longer exists. Refresh to see your projects.');
  return project;
}

// The record as the application decodes it, without what only the core keeps.
function publicBuild(stored) {
  const build = {
    id: stored.id,
    projectId: stored.projectId,
    version: stored.version,
    buildNumber: stored.buildNumber,
    title: stored.title,
    channel: stored.channel,
    status: stored.status,
    date: stored.date,
    sourceRevision: stored.sourceRevision,
    artifactUrl: stored.artifactUrl,
    publicNotesUrl: stored.publicNotesUrl,
    internalNotes: stored.internalNotes,
  };
  if (Array.isArray(stored.pullRequestUrls)) build.pullRequestUrls = [...stored.pullRequestUrls];
  if (typeof stored.baselineBuildId === 'string') build.baselineBuildId = stored.baselineBuildId;
  build.revision = stored.revision;
  build.tasks = stored.tasks.map((task) => ({ ...task }));
  return build;
}

function tracking(project) {
  return project.trackReleases !== false;
}

// Newest first: by when each record was first stored.
function list(params, change) {
  const { ws } = change;
  const project = findProject(ws, requireId(params, 'projectId'));
  const entryId = optionalString(params, 'entryId');
  const builds = ws.state.releaseBuilds
    .filter((build) => build.projectId === project.id)
    .filter((build) => entryId === null || build.tasks.some((task) => task.entryId === entryId))
    .map((build, order) => ({ build, order }))
    .sort((a, b) => (a.build.recordedAt < b.build.recordedAt ? 1 : a.build.recordedAt > b.build.recordedAt ? -1 : b.order - a.order))
    .map(({ build }) => publicBuild(build));
  return { builds, trackReleases: tracking(project) };
}

function history(params, change) {
  const { ws } = change;
  const id = requireId(params, 'id');
  if (!ws.state.releaseBuilds.some((build) => build.id === id)) {
    throw new CoreError('This build record no longer exists. Refresh to see the latest builds.');
  }
  const revisions = ws.state.releaseRevisions
    .filter((revision) => revision.buildId === id)
    .sort((a, b) => a.revision - b.revision)
    .map(({ revision, body, actor, reason, createdAt }) => ({ revision, body, actor, reason, createdAt }));
  return { history: revisions };
}

function requireText(params, key) {
  const value = requireString(params, key);
  if (Buffer.byteLength(value, 'utf8') > MAX_TEXT_BYTES) {
    throw new CoreError(`"${key}" can be at most 1 MB. Keep long material in a file and link to it.`);
  }
  return value;
}

function readTasks(ws, params, project) {
  const tasks = [];
  const seen = new Set();
  for (const item of requireArray(params, 'tasks')) {
    if (item === null || typeof item !== 'object' || Array.isArray(item)) throw new CoreError('Each item of "tasks" must be an object.');
    const entryId = requireId(item, 'entryId');
    const summary = requireText(item, 'summary');
    const inclusion = requireString(item, 'inclusion');
    const changeType = requireString(item, 'changeType');
    const entry = ws.entry(entryId);
    const collection = entry ? ws.collection(entry.collectionId) : undefined;
    if (!entry || !collection || collection.projectId !== project.id || !isLive(collection)) {
      throw new CoreError('A linked task is no longer in this project. Remove it and save again.');
    }
    if (!isLive(entry)) throw new CoreError(`${quote(entry.title)} is in the trash. Restore it or remove it from the build.`);
    if (entry.isTask !== true) throw new CoreError(`${quote(entry.title)} is not a task. Link only tasks to a build.`);
    if (seen.has(entryId)) throw new CoreError(`${quote(entry.title)} is linked twice. Remove one of its cards.`);
    seen.add(entryId);
    tasks.push({ entryId, title: entry.title, collectionName: collection.name, summary, inclusion, changeType });
  }
  return tasks;
}

function readPullRequests(params) {
  const urls = requireArray(params, 'pullRequestUrls');
  urls.forEach((url) => {
    if (typeof url !== 'string') throw new CoreError('Each pull request must be text.');
  });
  return [...urls];
}

// Creates or corrects a build record. A stored record must be edited from
// its current revision, and a record past its draft needs a reason.
function save(params, change) {
  const { ws } = change;
  const id = requireId(params, 'id');
  const project = findProject(ws, requireId(params, 'projectId'));
  const fields = {};
  for (const key of BUILD_TEXTS) fields[key] = requireText(params, key);
  const pullRequestUrls = readPullRequests(params);
  const correction = requireString(params, 'correction');
  const baselineBuildId = optionalString(params, 'baselineBuildId');
  const expectedRevision = has(params, 'expectedRevision') && params.expectedRevision !== null ? requireInteger(params, 'expectedRevision', { min: 1 }) : null;
  const tasks = readTasks(ws, params, project);

  const stored = ws.state.releaseBuilds.find((build) => build.id === id);
  if (stored) {
    if (stored.projectId !== project.id) throw new CoreError('This build record belongs to another project. Refresh and edit it again.');
    if (expectedRevision === null || expectedRevision !== stored.revision) throw new CoreError(STALE_BUILD);
    if (stored.status !== 'draft' && correction.trim() === '') throw new CoreError(NEEDS_REASON);
  }
  const record = stored ?? { id, projectId: project.id, recordedAt: change.now, revision: 0 };
  Object.assign(record, fields, { pullRequestUrls, tasks });
  if (baselineBuildId === null) delete record.baselineBuildId;
  else record.baselineBuildId = baselineBuildId;
  if (stored) {
    change.touch(record);
  } else {
    record.revision = 1;
    ws.insert('releaseBuilds', record);
    change.created(record);
  }
  const body = publicBuild(record);
  const reason = correction.trim() !== '' ? correction : stored ? 'Edited the draft.' : 'Recorded the build.';
  const revision = {
    id: `${record.id}:${record.revision}`,
    buildId: record.id,
    revision: record.revision,
    body: JSON.stringify(body),
    actor: 'owner',
    reason,
    createdAt: change.now,
  };
  ws.insert('releaseRevisions', revision);
  change.created(revision);
  change.activity(project.id, record.id, stored ? 'release.corrected' : 'release.recorded', `${stored ? 'Corrected' : 'Recorded'} build ${quote(`${fields.version} (${fields.buildNumber})`)}.`);
  return body;
}

function releaseTracking(params, change) {
  const { ws } = change;
  const project = findProject(ws, requireId(params, 'id'));
  const expected = requireInteger(params, 'expectedRevision');
  const on = requireBoolean(params, 'trackReleases');
  if (expected !== (project.revision ?? 1)) {
    throw new CoreError(`${quote(project.name)} was changed elsewhere. Refresh and try again.`);
  }
  if (typeof project.revision !== 'number') project.revision = 1;
  project.trackReleases = on;
  change.touch(project);
  return { ...project };
}

module.exports = {
  STALE_BUILD,
  NEEDS_REASON,
  methods: {
    'release.list': list,
    'release.history': history,
    'release.save': save,
    'project.releaseTracking': releaseTracking,
  },
};
