'use strict';
// The workspace document: every record the core keeps, held in memory. On
// disk it is a snapshot of the whole document plus a journal of the changes
// made since: a change costs one appended line however large the workspace,
// and the snapshot is rewritten only when the journal has grown about as
// large as it, and on a clean exit.
//
// Every change to a stored list goes through this class (insert, removeWhere,
// setParent, setCollection) or through Change#touch, so that the change
// knows which records to write and the entry index stays true.

const fs = require('node:fs');
const path = require('node:path');
const storage = require('./storage.cjs');
const { FolderLock, FolderLockedError } = require('./lock.cjs');
const { Journal, readJournal, JOURNAL_NAME } = require('./journal.cjs');
const { repairState, describeRepairs } = require('./repair.cjs');
const { folderProblem, plainCause } = require('./folder_problem.cjs');

const FORMAT = 1;
const FILE_NAME = 'workspace.json';
// The activity log is trimmed to its newest records so that the document
// stays small however long the workspace lives.
const ACTIVITY_LIMIT = 5000;
// Below this a journal is cheap to replay whatever the snapshot's size.
const MIN_COMPACT_BYTES = 1024 * 1024;

const LIST_KEYS = [
  'projectGroups',
  'projects',
  'collections',
  'entries',
  'steps',
  'groups',
  'workflowTemplates',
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
  'teamMembers',
  'teamConversations',
  'teamMessages',
  'teamApprovals',
  'teamAccounts',
  'teamAttachments',
  'teamDeliveries',
  'releaseBuilds',
  'releaseRevisions',
  'usageDays',
  'taskBatches',
  'knowledgeSpaces',
  'knowledgeDocuments',
  'knowledgeRevisions',
  'integrationConnections',
];
const LISTS = new Set(LIST_KEYS);
// Top-level members that a journal line never sets: the format is fixed and
// the generation belongs to the snapshot.
const UNJOURNALED = new Set(['format', 'generation']);
const NO_ENTRIES = new Set();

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
    generation: 0,
  };
  for (const key of LIST_KEYS) state[key] = [];
  return state;
}

class UnreadableDataError extends Error {}
class NewerDataError extends Error {}

function isRecord(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// Accepts documents written by this or an older format, filling what an older
// core did not write. A document that is not a set of lists of records is
// refused rather than guessed at; single damaged records are left to repair.
function normalize(value, now) {
  if (!isRecord(value)) throw new UnreadableDataError('the file does not hold a JSON object');
  if (typeof value.format === 'number' && value.format > FORMAT) {
    throw new NewerDataError(`format ${value.format}`);
  }
  const state = { ...emptyState(now), ...value, format: FORMAT };
  for (const key of LIST_KEYS) {
    if (value[key] === undefined) continue;
    if (!Array.isArray(value[key])) throw new UnreadableDataError(`"${key}" is not a list`);
    const index = value[key].findIndex((record) => !isRecord(record));
    if (index !== -1) throw new UnreadableDataError(`"${key}[${index}]" is not a record`);
  }
  if (!Number.isInteger(state.seq) || state.seq < 0) state.seq = 0;
  if (!Number.isInteger(state.generation) || state.generation < 0) state.generation = 0;
  if (typeof state.agentAccess !== 'boolean') state.agentAccess = true;
  const { mcp } = state;
  if (
    !isRecord(mcp) ||
    typeof mcp.stdioEnabled !== 'boolean' ||
    typeof mcp.httpEnabled !== 'boolean' ||
    typeof mcp.http?.host !== 'string' ||
    !Number.isInteger(mcp.http?.port)
  ) {
    state.mcp = defaultMcp();
  }
  if (typeof state.createdAt !== 'string') state.createdAt = now;
  return state;
}

// Applies journal lines of the snapshot's generation to the state.
function replay(state, changes) {
  const positions = new Map();
  const positionsOf = (key) => {
    let map = positions.get(key);
    if (!map) positions.set(key, (map = new Map(state[key].map((record, index) => [record.id, index]))));
    return map;
  };
  for (const change of changes) {
    if (change.g !== state.generation) continue;
    for (const [key, value] of Object.entries(isRecord(change.set) ? change.set : {})) {
      if (!LISTS.has(key) && !UNJOURNALED.has(key)) state[key] = value;
    }
    for (const [key, records] of Object.entries(isRecord(change.put) ? change.put : {})) {
      if (!LISTS.has(key) || !Array.isArray(records)) continue;
      const map = positionsOf(key);
      for (const record of records.filter(isRecord)) {
        const at = map.get(record.id);
        if (at === undefined) {
          map.set(record.id, state[key].length);
          state[key].push(record);
        } else {
          state[key][at] = record;
        }
      }
    }
    for (const [key, ids] of Object.entries(isRecord(change.drop) ? change.drop : {})) {
      if (!LISTS.has(key) || !Array.isArray(ids)) continue;
      const gone = new Set(ids);
      state[key] = state[key].filter((record) => !gone.has(record.id));
      positions.delete(key);
    }
  }
  // Activity records are only ever added, so trimming once at the end keeps
  // exactly what trimming after each change kept.
  if (state.activity.length > ACTIVITY_LIMIT) state.activity.splice(0, state.activity.length - ACTIVITY_LIMIT);
}

function settle(state) {
  const highest = state.activity.reduce((max, record) => Math.max(max, Number(record.id) || 0), 0);
  if (!Number.isInteger(state.nextActivityId) || state.nextActivityId <= highest) {
    state.nextActivityId = highest + 1;
  }
}

// The snapshot's document; an empty one when there is none yet.
function readSnapshot(file, now) {
  const read = storage.readJsonFile(file);
  if (read.missing) return emptyState(now);
  if (read.error !== undefined) throw new UnreadableDataError(read.error);
  return normalize(read.value, now);
}

// The stored state as a restarted core would see it, read without taking the
// lock or changing anything: the snapshot with the journal replayed over it.
function readStoredState(dataDir, now = new Date().toISOString()) {
  const state = readSnapshot(path.join(dataDir, FILE_NAME), now);
  replay(state, readJournal(path.join(dataDir, JOURNAL_NAME)).changes);
  settle(state);
  return state;
}

function settingsOf(state) {
  const texts = new Map();
  for (const key of Object.keys(state)) {
    if (!LISTS.has(key) && !UNJOURNALED.has(key)) texts.set(key, JSON.stringify(state[key]));
  }
  return texts;
}

function slotKey(collectionId, parentId) {
  return parentId === undefined || parentId === null ? `c:${collectionId}` : `p:${parentId}`;
}

class Workspace {
  constructor({
    dataDir,
    clock = () => new Date(),
    log = (line) => process.stderr.write(`${line}\n`),
    compactBytes = null,
  }) {
    this.dataDir = dataDir;
    this.file = path.join(dataDir, FILE_NAME);
    this.journalFile = path.join(dataDir, JOURNAL_NAME);
    this.clock = clock;
    this.log = log;
    this.lock = new FolderLock(dataDir);
    this.journal = new Journal(this.journalFile);
    this.fixedCompactBytes = compactBytes;
    this.snapshotBytes = 0;
    this.compactAt = 0;
    this.setAside = null;
    this.state = null;
    this.encodings = new WeakMap();
    this.outlineKeys = new WeakMap();
    this.outlineVersion = 0;
    this.clearPending();
  }

  now() {
    return this.clock().toISOString();
  }

  // Takes the folder's lock and loads the document. A snapshot that cannot
  // be read is moved aside with a message, never overwritten; one from a
  // newer core stops us.
  open() {
    try {
      storage.ensureDir(this.dataDir);
      this.lock.acquire();
    } catch (error) {
      if (error instanceof FolderLockedError) throw error;
      throw new Error(folderProblem(error, this.dataDir, 'open Kelm again'));
    }
    try {
      // Only now: a temporary file of a core still running is not ours to remove.
      storage.removeStaleTemps(this.file);
      const { validLength, needsCompaction } = this.load({ report: true });
      this.journal.open(validLength);
      this.compactAt = this.compactionThreshold();
      if (needsCompaction || this.journal.size >= this.compactAt) this.compactOrReport();
    } catch (error) {
      this.journal.close();
      this.lock.release();
      // A system error here is the folder refusing a write (a full or read-only disk).
      if (error && typeof error.code === 'string' && error.code.startsWith('E')) throw new Error(folderProblem(error, this.dataDir, 'open Kelm again'));
      throw error;
    }
  }

  // Reads snapshot and journal into memory. With `report`, what had to be
  // dropped or repaired is told on standard error and kept aside on disk.
  load({ report }) {
    const now = this.now();
    let state;
    let fresh = !fs.existsSync(this.file);
    try {
      state = readSnapshot(this.file, now);
    } catch (error) {
      if (error instanceof NewerDataError) {
        throw new Error(
          `The data in ${this.file} was written by a newer version of Kelm (${error.message}). Update Kelm to open it; the file was left unchanged.`,
        );
      }
      if (!report || !(error instanceof UnreadableDataError)) throw error;
      this.setAsideUnreadable(error.message);
      state = emptyState(now);
      fresh = true;
    }
    this.snapshotBytes = fs.existsSync(this.file) ? fs.statSync(this.file).size : 0;
    const journal = readJournal(this.journalFile);
    replay(state, journal.changes);
    settle(state);
    const { repaired, setAside } = repairState(state, { now });
    const setAsideCount = Object.values(setAside).reduce((sum, records) => sum + records.length, 0);
    let needsCompaction = false;
    if (report) {
      if (journal.torn) {
        this.log(`Kelm dropped an incomplete last change at the end of ${this.journalFile}; it had not been saved or confirmed.`);
      }
      if (journal.damaged.length > 0) {
        this.log(`Kelm skipped damaged lines ${journal.damaged.join(', ')} of ${this.journalFile}; the changes around them were kept.`);
        needsCompaction = true;
      }
      if (repaired.size > 0) {
        this.log(`Kelm repaired damaged records in ${this.file}: ${describeRepairs(repaired)}.`);
        needsCompaction = true;
      }
      if (setAsideCount > 0) {
        const what = setAsideCount === 1 ? '1 record' : `${setAsideCount} records`;
        this.log(`Kelm set aside ${what} of ${this.file} without an id, which cannot be used or changed.`);
        this.setAside = setAside;
        needsCompaction = true;
      }
    }
    this.adopt(state);
    // Without a snapshot, settings such as when the workspace began exist
    // only in memory until a change writes them.
    if (fresh) this.written = new Map();
    return { validLength: journal.validLength, needsCompaction };
  }

  setAsideUnreadable(reason) {
    const aside = storage.moveAside(this.file, this.clock());
    // Changes recorded over a snapshot we no longer have would make a
    // workspace of fragments; they are kept with it instead.
    if (fs.existsSync(this.journalFile)) storage.moveAside(this.journalFile, this.clock());
    this.log(
      `Kelm could not read its data file ${this.file} (${reason}). It was moved to ${aside} and an empty workspace was started; the moved file is kept for recovery.`,
    );
  }

  // Saves the records set aside beside the snapshot, before a snapshot
  // without them replaces the one that still holds them.
  saveSetAside() {
    if (!this.setAside) return;
    const stamp = this.clock().toISOString().replace(/[:.]/g, '-');
    const aside = `${this.file}.set-aside-${stamp}`;
    storage.writeFileAtomic(aside, JSON.stringify(this.setAside));
    this.setAside = null;
    this.log(`The records Kelm set aside were saved in ${aside}.`);
  }

  adopt(state) {
    this.state = state;
    this.encodings = new WeakMap();
    this.outlineKeys = new WeakMap();
    this.outlineVersion = (this.outlineVersion ?? 0) + 1;
    this.written = settingsOf(state);
    this.reindex();
    this.clearPending();
  }

  reindex() {
    this.entriesById = new Map();
    this.listOf = new WeakMap();
    this.slots = new Map();
    this.ordinals = new WeakMap();
    this.nextOrdinal = 0;
    for (const key of LIST_KEYS) for (const record of this.state[key]) this.listOf.set(record, key);
    for (const entry of this.state.entries) this.indexEntry(entry);
  }

  clearPending() {
    this.settling = [];
    this.dirty = false;
    this.settingsTouched = false;
    this.events = new Set();
    this.writes = new Set();
    this.drops = new Map();
  }

  // Work on files that follow the current change's records (images beside
  // the workspace): `committed` runs once the change is on disk, `undone`
  // when it is rolled back instead. Neither may throw into the change.
  onSettle({ committed = () => {}, undone = () => {} }) {
    this.settling.push({ committed, undone });
  }

  tidyFiles(hooks, which) {
    for (const hook of hooks) {
      try {
        hook[which]();
      } catch (error) {
        this.log(`Kelm could not tidy a file after a change: ${error && error.message ? error.message : error}`);
      }
    }
  }

  // Marks workspace data as changed: the next commit raises the sequence
  // number and announces the change with these events.
  markChanged(event = 'changed') {
    this.dirty = true;
    this.events.add(event);
  }

  // Marks a setting that should be kept but is not workspace data (the
  // selection): it never makes a request fail.
  markTouched() {
    this.settingsTouched = true;
  }

  // The record will be written whole with the current change.
  noteWrite(record) {
    this.writes.add(record);
    this.encodings.delete(record);
    const list = this.listOf.get(record);
    if (list !== 'entries') {
      if (FORECAST_INPUTS.has(list)) this.outlineVersion += 1;
    } else {
      const key = outlineKey(record);
      if (this.outlineKeys.get(record) !== key) {
        this.outlineKeys.set(record, key);
        this.outlineVersion += 1;
      }
    }
  }

  // The record as JSON in UTF-8, kept until it next changes: most of a
  // snapshot is entries that did not change since the last one.
  encoded(record) {
    let bytes = this.encodings.get(record);
    if (!bytes) this.encodings.set(record, (bytes = Buffer.from(JSON.stringify(record), 'utf8')));
    return bytes;
  }

  // Writes the current change to the journal; returns the events to
  // announce. Throws when workspace data could not be saved, leaving the
  // caller to roll back.
  commit() {
    const hooks = this.settling;
    if (!this.dirty && !this.settingsTouched) {
      this.settling = [];
      this.tidyFiles(hooks, 'committed');
      return [];
    }
    const hard = this.dirty;
    const events = [...this.events];
    if (events.length > 0) this.state.seq += 1;
    const line = this.changeLine();
    if (line !== null) {
      try {
        this.journal.append(line.text);
      } catch (error) {
        if (hard) throw error;
        // Written with the next change that can be saved, or on exit.
        this.clearPending();
        return [];
      }
      this.written = line.settings;
    }
    this.clearPending();
    this.tidyFiles(hooks, 'committed');
    if (this.journal.size >= this.compactAt) this.compactOrReport();
    return events;
  }

  changeLine() {
    const line = { g: this.state.generation };
    const settings = settingsOf(this.state);
    for (const [key, text] of settings) {
      if (this.written.get(key) !== text) (line.set ??= {})[key] = this.state[key];
    }
    for (const record of this.writes) {
      const key = this.listOf.get(record);
      if (key !== undefined) ((line.put ??= {})[key] ??= []).push(record);
    }
    if (this.drops.size > 0) line.drop = Object.fromEntries(this.drops);
    if (!line.set && !line.put && !line.drop) return null;
    return { text: JSON.stringify(line), settings };
  }

  // A failed rewrite is tried again once the journal has grown as much again.
  compactOrReport() {
    try {
      this.compact();
    } catch (error) {
      this.log(`Kelm could not rewrite ${this.file} because ${plainCause(error)}; its changes are kept in ${this.journalFile}.`);
    }
    this.compactAt = this.journal.size + this.compactionThreshold();
  }

  // About the snapshot's size: replaying the journal then costs no more than
  // reading the snapshot, and each byte appended costs at most one rewritten.
  compactionThreshold() {
    return this.fixedCompactBytes ?? Math.max(MIN_COMPACT_BYTES, this.snapshotBytes);
  }

  // Writes the whole document as a new snapshot generation, then empties the
  // journal. Stopped in between, the journal's lines are of the old
  // generation and a restart skips them.
  compact() {
    this.saveSetAside();
    this.state.generation += 1;
    let text;
    try {
      text = JSON.stringify(this.state);
      storage.writeFileAtomic(this.file, text);
    } catch (error) {
      this.state.generation -= 1;
      throw error;
    }
    this.snapshotBytes = Buffer.byteLength(text);
    this.written = settingsOf(this.state);
    this.journal.reset();
  }

  // On a clean exit: everything into the snapshot, then the folder is free.
  close() {
    if (!this.lock.held) return;
    if (this.journal.size > 0 || this.setAside || this.changeLine() !== null) {
      try {
        this.compact();
      } catch (error) {
        this.log(`Kelm could not rewrite ${this.file} on exit because ${plainCause(error)}; its changes are kept in ${this.journalFile}.`);
      }
    }
    this.journal.close();
    this.lock.release();
  }

  // Returns to the state on disk: used when a change failed halfway or could
  // not be written. The selection survives; it is saved with a later change.
  rollback() {
    const hooks = this.settling;
    const selected = this.state.selectedProjectId;
    this.settling = [];
    this.tidyFiles(hooks, 'undone');
    this.load({ report: false });
    if (selected !== this.state.selectedProjectId && this.project(selected)) this.state.selectedProjectId = selected;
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

  // The entry index: each sibling slot (a collection's top level, or the
  // children of one entry) holds its entries, trashed ones included, and
  // each entry its place in the stored list, which breaks ties in position
  // as the application's stable sort does.
  indexEntry(entry) {
    this.outlineKeys.set(entry, outlineKey(entry));
    this.outlineVersion += 1;
    this.entriesById.set(entry.id, entry);
    this.ordinals.set(entry, this.nextOrdinal);
    this.nextOrdinal += 1;
    this.slotAdd(entry);
  }

  slotAdd(entry) {
    const key = slotKey(entry.collectionId, entry.parentId);
    let members = this.slots.get(key);
    if (!members) this.slots.set(key, (members = new Set()));
    members.add(entry);
  }

  slotRemove(entry) {
    const key = slotKey(entry.collectionId, entry.parentId);
    const members = this.slots.get(key);
    if (!members) return;
    members.delete(entry);
    if (members.size === 0) this.slots.delete(key);
  }

  // The entries of a slot, in no particular order, of any collection when it
  // is an entry's children.
  slotMembers(collectionId, parentId) {
    return this.slots.get(slotKey(collectionId, parentId)) ?? NO_ENTRIES;
  }

  childrenOf(id) {
    return this.slots.get(slotKey(null, id)) ?? NO_ENTRIES;
  }

  listOrder(entry) {
    return this.ordinals.get(entry) ?? Infinity;
  }

  setParent(entry, parentId) {
    this.encodings.delete(entry);
    this.slotRemove(entry);
    if (parentId === null || parentId === undefined) delete entry.parentId;
    else entry.parentId = parentId;
    this.slotAdd(entry);
  }

  setCollection(entry, collectionId) {
    this.encodings.delete(entry);
    this.slotRemove(entry);
    entry.collectionId = collectionId;
    this.slotAdd(entry);
  }

  insert(key, record) {
    this.state[key].push(record);
    this.listOf.set(record, key);
    if (key === 'entries') this.indexEntry(record);
    this.noteWrite(record);
  }

  addEntry(entry) {
    this.insert('entries', entry);
  }

  // Removes the records of a list that match; returns them.
  removeWhere(key, predicate) {
    const kept = [];
    const removed = [];
    for (const record of this.state[key]) (predicate(record) ? removed : kept).push(record);
    if (removed.length === 0) return removed;
    this.state[key] = kept;
    if (key === 'entries' || FORECAST_INPUTS.has(key)) this.outlineVersion += 1;
    let ids = this.drops.get(key);
    if (!ids) this.drops.set(key, (ids = []));
    for (const record of removed) {
      this.listOf.delete(record);
      this.writes.delete(record);
      ids.push(record.id);
      if (key === 'entries') {
        if (this.entriesById.get(record.id) === record) this.entriesById.delete(record.id);
        this.slotRemove(record);
      }
    }
    this.markChanged();
    return removed;
  }

  removeEntries(ids) {
    return this.removeWhere('entries', (entry) => ids.has(entry.id));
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
    this.insert('activity', record);
    if (this.state.activity.length > ACTIVITY_LIMIT) {
      this.state.activity.splice(0, this.state.activity.length - ACTIVITY_LIMIT);
    }
    return record;
  }
}

// What of an entry decides the outline's order and its forecasts. A change
// to this of an entry, or to a record of the other lists forecasts read,
// raises the workspace's `outlineVersion`; renames, notes and the activity
// they log, most changes, leave it.
const FORECAST_INPUTS = new Set(['runs', 'collections', 'projects']);

function outlineKey(entry) {
  return `${entry.collectionId}|${entry.parentId ?? ''}|${entry.position}|${entry.deletedAt ?? ''}|${entry.placement}|${entry.isTask}|${entry.suggestion}`;
}

// One request's change: raises each touched record's revision exactly once
// and stamps the time of the change.
class Change {
  constructor(workspace, now) {
    this.ws = workspace;
    this.now = now;
    this.touched = new Set();
    this.byAgent = false;
  }

  get count() {
    return this.touched.size;
  }

  // A record made by this change: it starts at its own revision.
  created(record) {
    this.touched.add(record);
    this.ws.noteWrite(record);
    this.ws.markChanged();
  }

  touch(record) {
    if (!this.touched.has(record)) {
      this.touched.add(record);
      if (typeof record.revision === 'number') record.revision += 1;
      if (typeof record.updatedAt === 'string') record.updatedAt = this.now;
    }
    // A record that tells its owner's changes apart (a simulated agent's run)
    // moves that mark for every change but the agent's own progress.
    if (!this.byAgent && typeof record.ownerRevision === 'number') record.ownerRevision = record.revision;
    this.ws.noteWrite(record);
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
  readStoredState,
  defaultMcp,
};
