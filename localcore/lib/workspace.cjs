'use strict';
// The workspace document: every record the core keeps, held in memory and
// written whole to one file after each change. One file keeps a change that
// touches several records atomic.

const path = require('node:path');
const storage = require('./storage.cjs');

const FORMAT = 1;
const FILE_NAME = 'workspace.json';
// The activity log is trimmed to its newest records so that writing the
// document stays cheap however long the workspace lives.
const ACTIVITY_LIMIT = 5000;

const LIST_KEYS = [
  'projectGroups',
  'projects',
  'collections',
  'entries',
  'steps',
  'groups',
  'runs',
  'runSteps',
  'runGroups',
  'queued',
  'schedules',
  'occurrences',
  'credentials',
  'capabilityDefinitions',
  'connectionActivity',
  'activity',
];

function defaultMcp() {
  return { stdioEnabled: true, httpEnabled: false, http: { host: '127.0.0.1', port: 37375 } };
}

function emptyState(now) {
  const state = {
    format: FORMAT,
    createdAt: now,
    seq: 0,
    selectedProjectId: null,
    agentAccess: true,
    nextActivityId: 1,
    mcp: defaultMcp(),
  };
  for (const key of LIST_KEYS) state[key] = [];
  return state;
}

class UnreadableDataError extends Error {}
class NewerDataError extends Error {}

// Accepts documents written by this or an older format, filling what an older
// core did not write. Anything else is refused rather than guessed at.
function normalize(value, now) {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw new UnreadableDataError('the file does not hold a JSON object');
  }
  if (typeof value.format === 'number' && value.format > FORMAT) {
    throw new NewerDataError(`format ${value.format}`);
  }
  const state = { ...emptyState(now), ...value, format: FORMAT };
  for (const key of LIST_KEYS) {
    if (value[key] === undefined) continue;
    if (!Array.isArray(value[key])) throw new UnreadableDataError(`"${key}" is not a list`);
    const index = value[key].findIndex((record) => record === null || typeof record !== 'object' || Array.isArray(record));
    if (index !== -1) throw new UnreadableDataError(`"${key}[${index}]" is not a record`);
  }
  if (!Number.isInteger(state.seq) || state.seq < 0) state.seq = 0;
  if (typeof state.agentAccess !== 'boolean') state.agentAccess = true;
  const { mcp } = state;
  if (
    mcp === null ||
    typeof mcp !== 'object' ||
    typeof mcp.stdioEnabled !== 'boolean' ||
    typeof mcp.httpEnabled !== 'boolean' ||
    typeof mcp.http?.host !== 'string' ||
    !Number.isInteger(mcp.http?.port)
  ) {
    state.mcp = defaultMcp();
  }
  if (typeof state.createdAt !== 'string') state.createdAt = now;
  const highest = state.activity.reduce((max, record) => Math.max(max, Number(record.id) || 0), 0);
  if (!Number.isInteger(state.nextActivityId) || state.nextActivityId <= highest) {
    state.nextActivityId = highest + 1;
  }
  return state;
}

class Workspace {
  constructor({ dataDir, clock = () => new Date(), log = (line) => process.stderr.write(`${line}\n`) }) {
    this.dataDir = dataDir;
    this.file = path.join(dataDir, FILE_NAME);
    this.clock = clock;
    this.log = log;
    this.state = null;
    this.savedText = null;
    this.dirty = false;
    this.events = new Set();
    this.entriesById = new Map();
  }

  now() {
    return this.clock().toISOString();
  }

  // Loads the document; a file that cannot be read is moved aside with a
  // message, never overwritten. A document from a newer core stops us.
  open() {
    storage.ensureDir(this.dataDir);
    storage.removeStaleTemps(this.file);
    const read = storage.readJsonFile(this.file);
    if (read.missing) {
      this.adopt(emptyState(this.now()), null);
      return;
    }
    let reason = read.error;
    if (reason === undefined) {
      try {
        this.adopt(normalize(read.value, this.now()), null);
        this.savedText = JSON.stringify(this.state);
        return;
      } catch (error) {
        if (error instanceof NewerDataError) {
          throw new Error(
            `The data in ${this.file} was written by a newer version of Kelm (${error.message}). Update Kelm to open it; the file was left unchanged.`,
          );
        }
        reason = error.message;
      }
    }
    const aside = storage.moveAside(this.file, this.clock());
    this.log(
      `Kelm could not read its data file ${this.file} (${reason}). It was moved to ${aside} and an empty workspace was started; the moved file is kept for recovery.`,
    );
    this.adopt(emptyState(this.now()), null);
  }

  adopt(state, savedText) {
    this.state = state;
    this.savedText = savedText;
    this.reindex();
  }

  reindex() {
    this.entriesById = new Map(this.state.entries.map((entry) => [entry.id, entry]));
  }

  // Marks workspace data as changed: the next commit raises the sequence
  // number and announces the change with these events.
  markChanged(event = 'changed') {
    this.dirty = true;
    this.events.add(event);
  }

  // Marks state that must be kept but is not workspace data (the selection).
  markTouched() {
    this.dirty = true;
  }

  // Writes the document if anything changed; returns the events to announce.
  // Throws when the write fails, leaving the caller to roll back.
  commit() {
    if (!this.dirty) return [];
    const events = [...this.events];
    if (events.length > 0) this.state.seq += 1;
    const text = JSON.stringify(this.state);
    storage.writeFileAtomic(this.file, text);
    this.savedText = text;
    this.dirty = false;
    this.events.clear();
    return events;
  }

  // Returns to the last state on disk: used when a change failed halfway or
  // could not be written.
  rollback() {
    const state = this.savedText === null ? emptyState(this.state.createdAt) : JSON.parse(this.savedText);
    this.adopt(state, this.savedText);
    this.dirty = false;
    this.events.clear();
  }

  begin() {
    return new Change(this, this.now());
  }

  // Lookups. Entries are indexed because outlines can be large; the other
  // lists are short.
  entry(id) {
    return this.entriesById.get(id);
  }

  collection(id) {
    return this.state.collections.find((collection) => collection.id === id);
  }

  project(id) {
    return this.state.projects.find((project) => project.id === id);
  }

  addEntry(entry) {
    this.state.entries.push(entry);
    this.entriesById.set(entry.id, entry);
  }

  removeEntries(ids) {
    this.state.entries = this.state.entries.filter((entry) => !ids.has(entry.id));
    for (const id of ids) this.entriesById.delete(id);
  }

  addActivity({ projectId, entityId, kind, text, actor = 'owner', createdAt }) {
    const record = {
      id: this.state.nextActivityId,
      projectId,
      entityId,
      kind,
      actor,
      text,
      createdAt: createdAt ?? this.now(),
    };
    this.state.nextActivityId += 1;
    this.state.activity.push(record);
    if (this.state.activity.length > ACTIVITY_LIMIT) {
      this.state.activity.splice(0, this.state.activity.length - ACTIVITY_LIMIT);
    }
    return record;
  }
}

// One request's change: raises each touched record's revision exactly once
// and stamps the time of the change.
class Change {
  constructor(workspace, now) {
    this.ws = workspace;
    this.now = now;
    this.touched = new Set();
  }

  get count() {
    return this.touched.size;
  }

  // A record made by this change: it starts at its own revision.
  created(record) {
    this.touched.add(record);
    this.ws.markChanged();
  }

  touch(record) {
    if (!this.touched.has(record)) {
      this.touched.add(record);
      if (typeof record.revision === 'number') record.revision += 1;
      if (typeof record.updatedAt === 'string') record.updatedAt = this.now;
    }
    this.ws.markChanged();
  }

  activity(projectId, entityId, kind, text) {
    this.ws.addActivity({ projectId, entityId, kind, text, createdAt: this.now });
    this.ws.markChanged();
  }
}

module.exports = {
  FORMAT,
  FILE_NAME,
  ACTIVITY_LIMIT,
  Workspace,
  Change,
  emptyState,
  normalize,
  defaultMcp,
};
