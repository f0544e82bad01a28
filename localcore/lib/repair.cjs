'use strict';
// Stored records checked against what the application's decoders require,
// which refuse a whole snapshot for one bad value. A value of the wrong type
// that converts plainly (a title stored as a number) is converted; a missing
// or unusable required value gets a neutral one; an optional value that
// cannot be used is dropped. A record without a usable id cannot be kept,
// changed or referred to, so it is set aside for the owner to recover.

const { systemTimeZone } = require('./dates.cjs');

const INVALID = Symbol('invalid');

const scalar = (kind) => (fallback) => ({ kind, fallback });
const text = scalar('string');
const integer = scalar('integer');
const number = scalar('number');
const boolean = scalar('boolean');
const optional = (kind) => ({ kind, optional: true });
const OPT_TEXT = optional('string');
const OPT_INTEGER = optional('integer');
const OPT_BOOLEAN = optional('boolean');
const ID = { kind: 'string', identity: true };
const INTEGER_ID = { kind: 'integer', identity: true };
const NOW = (context) => context.now;
const strings = { kind: 'strings', fallback: () => [] };
const outputs = { kind: 'outputs', fallback: () => ({}) };
const listOf = (shape) => ({ kind: 'list', shape, fallback: () => [] });

function coerceScalar(kind, value) {
  switch (kind) {
    case 'string':
      if (typeof value === 'string') return value;
      return typeof value === 'boolean' || (typeof value === 'number' && Number.isFinite(value)) ? String(value) : INVALID;
    case 'integer':
      if (typeof value === 'number' && Number.isFinite(value)) {
        const whole = Math.round(value);
        return Number.isSafeInteger(whole) ? whole : INVALID;
      }
      return typeof value === 'string' && /^-?\d{1,15}$/.test(value.trim()) ? Number(value) : INVALID;
    case 'number':
      if (typeof value === 'number') return Number.isFinite(value) ? value : INVALID;
      return typeof value === 'string' && value.trim() !== '' && Number.isFinite(Number(value)) ? Number(value) : INVALID;
    case 'boolean':
      return typeof value === 'boolean' ? value : INVALID;
    default:
      throw new Error(`unknown kind ${kind}`);
  }
}

const WORKFLOW_FIELD = {
  id: ID,
  label: text(''),
  type: text('text'),
  required: boolean(false),
  options: strings,
};

const STEP_APPROVAL = {
  id: ID,
  runId: text(''),
  stepId: text(''),
  status: text(''),
  completion: text(''),
  summary: text(''),
  sessionUrl: text(''),
  submittedBy: text(''),
  submittedAt: text(NOW),
  outputs,
  decision: OPT_TEXT,
  decidedBy: OPT_TEXT,
  decidedAt: OPT_TEXT,
  comment: text(''),
};

// The stored lists, each with the members of its records.
const SHAPES = {
  projectGroups: { id: ID, name: text('Untitled group'), position: integer(0), revision: integer(1) },
  projects: {
    id: ID,
    name: text('Untitled project'),
    timezone: text(() => systemTimeZone()),
    createdAt: text(NOW),
    revision: OPT_INTEGER,
    trackReleases: OPT_BOOLEAN,
    groupId: OPT_TEXT,
  },
  collections: {
    id: ID,
    projectId: text(''),
    name: text('Untitled collection'),
    position: number(0),
    dailyLimit: integer(1),
    noDailyLimit: boolean(false),
    roadmapMode: text('list'),
    revision: integer(1),
    deletedAt: OPT_TEXT,
    trashBatch: OPT_TEXT,
  },
  entries: {
    id: ID,
    collectionId: text(''),
    parentId: OPT_TEXT,
    position: number(0),
    title: text('Untitled entry'),
    notes: text(''),
    origin: text('human'),
    creatorId: text('owner'),
    suggestion: text('accepted'),
    placement: text('backlog'),
    isTask: boolean(false),
    revision: integer(1),
    createdAt: text(NOW),
    updatedAt: text(NOW),
    deletedAt: OPT_TEXT,
    trashBatch: OPT_TEXT,
    externalRef: OPT_TEXT,
    milestone: OPT_INTEGER,
    targetDate: OPT_TEXT,
  },
  steps: {
    id: ID,
    collectionId: text(''),
    position: integer(0),
    title: text(''),
    instructions: text(''),
    groupId: OPT_TEXT,
    fields: listOf(WORKFLOW_FIELD),
    requireApproval: OPT_BOOLEAN,
  },
  groups: { id: ID, collectionId: text(''), title: text(''), position: integer(0) },
  runs: {
    id: ID,
    entryId: text(''),
    collectionId: text(''),
    title: text(''),
    status: text(''),
    actorId: text(''),
    actorName: text(''),
    startedAt: text(NOW),
    updatedAt: text(NOW),
    claimExpiresAt: OPT_TEXT,
    checkpoint: text(''),
    nextAction: text(''),
    waitingFor: OPT_TEXT,
    statusSince: text(NOW),
    sessionUrl: text(''),
    revision: integer(1),
    closedAt: OPT_TEXT,
    closedBy: OPT_TEXT,
    closureNote: OPT_TEXT,
  },
  runSteps: {
    id: ID,
    runId: text(''),
    position: integer(0),
    title: text(''),
    instructions: text(''),
    status: text(''),
    outcome: text(''),
    groupId: OPT_TEXT,
    fields: listOf(WORKFLOW_FIELD),
    outputs,
    requireApproval: OPT_BOOLEAN,
    approval: { kind: 'record', shape: STEP_APPROVAL, optional: true },
  },
  runGroups: { id: ID, runId: text(''), title: text(''), position: integer(0) },
  queued: {
    id: ID,
    ...Object.fromEntries(
      ['title', 'collectionId', 'collectionName', 'projectId', 'actorName', 'memberId', 'conversationId', 'state', 'detail'].map(
        (key) => [key, text('')],
      ),
    ),
    createdAt: text(NOW),
  },
  schedules: {
    id: ID,
    projectId: text(''),
    title: text(''),
    notes: text(''),
    recurrence: text(''),
    localTime: text(''),
    startDate: text(''),
    weekday: integer(0),
    timezone: text(() => systemTimeZone()),
    enabled: boolean(false),
    lastDueAt: text(''),
    revision: integer(1),
    targets: strings,
    nextDueAt: OPT_TEXT,
    notificationPolicy: OPT_TEXT,
    assignedMemberId: OPT_TEXT,
  },
  occurrences: {
    id: ID,
    scheduleId: text(''),
    projectId: text(''),
    title: text(''),
    notes: text(''),
    dueAt: text(''),
    coveredThrough: text(''),
    status: text(''),
    result: text(''),
    targets: strings,
    revision: integer(1),
    ...Object.fromEntries(
      [
        'attentionDismissedAt',
        'resultOutcome',
        'assignedMemberId',
        'conversationId',
        'dispatchState',
        'dispatchDetail',
        'actorId',
        'actorName',
        'claimExpiresAt',
      ].map((key) => [key, OPT_TEXT]),
    ),
  },
  credentials: {
    id: ID,
    name: text(''),
    createdAt: text(NOW),
    updatedAt: text(NOW),
    accessMode: { kind: 'oneOf', values: ['all', 'selected'], fallback: 'selected' },
    projectIds: strings,
    capabilities: strings,
    revision: integer(1),
    revokedAt: OPT_TEXT,
  },
  capabilityDefinitions: { id: ID, title: text(''), description: text(''), defaultEnabled: boolean(false) },
  connectionActivity: {
    id: INTEGER_ID,
    credentialId: OPT_TEXT,
    kind: text(''),
    actor: text(''),
    text: text(''),
    createdAt: text(NOW),
  },
  activity: {
    id: INTEGER_ID,
    projectId: text(''),
    entityId: text(''),
    kind: text(''),
    actor: text('owner'),
    text: text(''),
    createdAt: text(NOW),
  },
};

function isRecord(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// The value to keep for a present value, or INVALID. `notes` collects what a
// nested repair did.
function coerce(spec, value, context, notes, at) {
  switch (spec.kind) {
    case 'strings': {
      if (!Array.isArray(value)) return INVALID;
      const kept = value.map((item) => coerceScalar('string', item)).filter((item) => item !== INVALID);
      return kept.length === value.length && kept.every((item, index) => item === value[index]) ? value : kept;
    }
    case 'outputs': {
      if (!isRecord(value)) return INVALID;
      const entries = Object.entries(value);
      if (entries.every(([, item]) => typeof item === 'boolean' || typeof item === 'string')) return value;
      const kept = {};
      for (const [key, item] of entries) {
        if (typeof item === 'boolean' || typeof item === 'string') kept[key] = item;
        else if (coerceScalar('string', item) !== INVALID) kept[key] = String(item);
      }
      return kept;
    }
    case 'list': {
      if (!Array.isArray(value)) return INVALID;
      const kept = value.filter((item, index) => {
        if (isRecord(item) && repairRecord(spec.shape, item, context, notes, `${at}[]`)) return true;
        notes.push(`${at}[${index}] dropped`);
        return false;
      });
      return kept.length === value.length ? value : kept;
    }
    case 'record':
      return isRecord(value) && repairRecord(spec.shape, value, context, notes, at) ? value : INVALID;
    case 'oneOf':
      return spec.values.includes(value) ? value : INVALID;
    default:
      return coerceScalar(spec.kind, value);
  }
}

function fallbackOf(spec, context) {
  return typeof spec.fallback === 'function' ? spec.fallback(context) : spec.fallback;
}

// Repairs the record in place, noting each repair. Returns false when the
// record has no usable id and must be set aside.
const members = new WeakMap();

function repairRecord(shape, record, context, notes, prefix = '') {
  let list = members.get(shape);
  if (!list) members.set(shape, (list = Object.entries(shape)));
  for (const [key, spec] of list) {
    const at = `${prefix}${prefix ? '.' : ''}${key}`;
    const value = record[key];
    const present = value !== undefined && value !== null;
    if (!present) {
      if (spec.identity) return false;
      if (spec.optional) continue;
      record[key] = fallbackOf(spec, context);
      notes.push(`${at} missing`);
      continue;
    }
    const kept = coerce(spec, value, context, notes, at);
    if (kept === value) continue;
    if (kept !== INVALID) {
      record[key] = kept;
      // A list notes each item it dropped.
      if (spec.kind !== 'list') notes.push(`${at} ${spec.kind === 'strings' || spec.kind === 'outputs' ? 'cleaned' : 'converted'}`);
    } else if (spec.identity) {
      return false;
    } else if (spec.optional) {
      delete record[key];
      notes.push(`${at} dropped`);
    } else {
      record[key] = fallbackOf(spec, context);
      notes.push(`${at} replaced`);
    }
  }
  return true;
}

// Repairs every list of the state in place. Returns what was done: for each
// list the count of each kind of repair, and the records set aside by list.
function repairState(state, { now }) {
  const context = { now };
  const repaired = new Map();
  const setAside = {};
  for (const [key, shape] of Object.entries(SHAPES)) {
    const list = state[key];
    if (!Array.isArray(list)) continue;
    let removed = false;
    const kept = [];
    for (const record of list) {
      const notes = [];
      if (repairRecord(shape, record, context, notes)) {
        kept.push(record);
        if (notes.length > 0 && !repaired.has(key)) repaired.set(key, new Map());
        for (const note of notes) repaired.get(key).set(note, (repaired.get(key).get(note) ?? 0) + 1);
      } else {
        (setAside[key] ??= []).push(record);
        removed = true;
      }
    }
    if (removed) state[key] = kept;
  }
  return { repaired, setAside };
}

// One line for the log: "entries: notes missing (3), title converted; projects: timezone missing".
function describeRepairs(repaired) {
  return [...repaired]
    .map(([key, notes]) => `${key}: ${[...notes].map(([note, count]) => (count === 1 ? note : `${note} (${count})`)).join(', ')}`)
    .join('; ');
}

module.exports = { repairState, describeRepairs };
