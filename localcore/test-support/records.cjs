'use strict';
// A strict checker with the application's decoding rules: required members
// present and not null, optional members absent, null or of their type,
// integers whole, unknown members ignored, and one bad value anywhere failing
// the whole reply with the path of the value.

const string = { name: 'string', ok: (v) => typeof v === 'string' };
const integer = { name: 'integer', ok: (v) => typeof v === 'number' && Number.isSafeInteger(v) };
const number = { name: 'number', ok: (v) => typeof v === 'number' && Number.isFinite(v) };
const boolean = { name: 'boolean', ok: (v) => typeof v === 'boolean' };
const accessMode = { name: '"all" or "selected"', ok: (v) => v === 'all' || v === 'selected' };
const outputValue = { name: 'string or boolean', ok: (v) => typeof v === 'string' || typeof v === 'boolean' };

const arrayOf = (element) => ({ array: element });
const mapOf = (element) => ({ map: element });

function req(type) {
  return { type, required: true };
}
function opt(type) {
  return { type, required: false };
}

const WorkflowField = { id: req(string), label: req(string), type: req(string), required: req(boolean), options: req(arrayOf(string)) };
const Endpoint = { host: req(string), port: req(integer) };

const records = {};
records.ProjectGroup = { id: req(string), name: req(string), position: req(integer), revision: req(integer) };
records.Project = {
  trackReleases: opt(boolean), groupId: opt(string), id: req(string), name: req(string),
  timezone: req(string), createdAt: req(string), revision: opt(integer),
};
records.Collection = {
  id: req(string), projectId: req(string), name: req(string), position: req(number), dailyLimit: req(integer),
  noDailyLimit: req(boolean), roadmapMode: req(string), revision: req(integer), deletedAt: opt(string), trashBatch: opt(string),
};
records.Entry = {
  milestone: opt(integer), targetDate: opt(string), id: req(string), collectionId: req(string), parentId: opt(string),
  position: req(number), title: req(string), notes: req(string), origin: req(string), creatorId: req(string),
  suggestion: req(string), placement: req(string), isTask: req(boolean), revision: req(integer), createdAt: req(string),
  updatedAt: req(string), deletedAt: opt(string), trashBatch: opt(string), externalRef: opt(string),
};
records.WorkflowStep = {
  requireApproval: opt(boolean), id: req(string), collectionId: req(string), position: req(integer), title: req(string),
  instructions: req(string), groupId: opt(string), fields: req(arrayOf(WorkflowField)),
};
records.WorkflowGroup = { id: req(string), collectionId: req(string), title: req(string), position: req(integer) };
records.Credential = {
  id: req(string), name: req(string), createdAt: req(string), updatedAt: req(string), accessMode: req(accessMode),
  projectIds: req(arrayOf(string)), capabilities: req(arrayOf(string)), revision: req(integer), revokedAt: opt(string),
};
records.CapabilityDefinition = { id: req(string), title: req(string), description: req(string), defaultEnabled: req(boolean) };
records.ConnectionActivity = {
  id: req(integer), credentialId: opt(string), kind: req(string), actor: req(string), text: req(string), createdAt: req(string),
};
records.MCPSettings = { stdioEnabled: req(boolean), httpEnabled: req(boolean), http: req(Endpoint) };
records.MCPHTTPStatus = { running: req(boolean), urls: req(arrayOf(string)), error: opt(string) };
records.TaskRun = {
  id: req(string), entryId: req(string), collectionId: req(string), title: req(string), status: req(string),
  actorId: req(string), actorName: req(string), startedAt: req(string), updatedAt: req(string), claimExpiresAt: opt(string),
  checkpoint: req(string), nextAction: req(string), waitingFor: opt(string), statusSince: req(string), sessionUrl: req(string),
  revision: req(integer), closedAt: opt(string), closedBy: opt(string), closureNote: opt(string),
};
records.StepApproval = {
  id: req(string), runId: req(string), stepId: req(string), status: req(string), completion: req(string), summary: req(string),
  sessionUrl: req(string), submittedBy: req(string), submittedAt: req(string), outputs: req(mapOf(outputValue)),
  decision: opt(string), decidedBy: opt(string), decidedAt: opt(string), comment: req(string),
};
records.RunStep = {
  requireApproval: opt(boolean), approval: opt(records.StepApproval), id: req(string), runId: req(string), position: req(integer),
  title: req(string), instructions: req(string), status: req(string), outcome: req(string), groupId: opt(string),
  fields: req(arrayOf(WorkflowField)), outputs: req(mapOf(outputValue)),
};
records.RunGroup = { id: req(string), runId: req(string), title: req(string), position: req(integer) };
records.QueuedWorkItem = Object.fromEntries(
  ['id', 'title', 'collectionId', 'collectionName', 'projectId', 'actorName', 'memberId', 'conversationId', 'state', 'detail', 'createdAt'].map(
    (key) => [key, req(string)],
  ),
);
records.WorkSnapshot = {
  queued: opt(arrayOf(records.QueuedWorkItem)), summary: opt(boolean), collections: req(arrayOf(records.Collection)),
  runs: req(arrayOf(records.TaskRun)), steps: req(arrayOf(records.RunStep)), groups: req(arrayOf(records.RunGroup)),
};
records.Activity = {
  id: req(integer), projectId: req(string), entityId: req(string), kind: req(string), actor: req(string), text: req(string), createdAt: req(string),
};
records.Forecast = { entryId: req(string), date: req(string) };
records.ScheduledTask = {
  notificationPolicy: opt(string), assignedMemberId: opt(string), id: req(string), projectId: req(string), title: req(string),
  notes: req(string), recurrence: req(string), localTime: req(string), startDate: req(string), weekday: req(integer),
  timezone: req(string), enabled: req(boolean), lastDueAt: req(string), revision: req(integer), targets: req(arrayOf(string)),
  nextDueAt: opt(string),
};
records.Occurrence = {
  attentionDismissedAt: opt(string), resultOutcome: opt(string), assignedMemberId: opt(string), conversationId: opt(string),
  dispatchState: opt(string), dispatchDetail: opt(string), id: req(string), scheduleId: req(string), projectId: req(string),
  title: req(string), notes: req(string), dueAt: req(string), coveredThrough: req(string), status: req(string), result: req(string),
  actorId: opt(string), actorName: opt(string), claimExpiresAt: opt(string), targets: req(arrayOf(string)), revision: req(integer),
};
records.VelocityDay = { date: req(string), completed: req(integer), manuallyCompleted: req(integer), started: req(integer) };
records.VelocitySummary = {
  id: req(string), name: req(string), historyStartedOn: opt(string), today: req(records.VelocityDay),
  baseline: req(arrayOf(records.VelocityDay)), undatedCompletions: req(integer),
};
records.VelocitySnapshot = {
  timezone: req(string), workspace: req(records.VelocitySummary), projects: req(arrayOf(records.VelocitySummary)),
};
records.Snapshot = {
  projectGroups: opt(arrayOf(records.ProjectGroup)), projects: req(arrayOf(records.Project)), projectId: opt(string),
  collections: req(arrayOf(records.Collection)), trashedCollections: req(arrayOf(records.Collection)),
  entries: req(arrayOf(records.Entry)), steps: req(arrayOf(records.WorkflowStep)), groups: req(arrayOf(records.WorkflowGroup)),
  runs: req(arrayOf(records.TaskRun)), runSteps: req(arrayOf(records.RunStep)), runGroups: req(arrayOf(records.RunGroup)),
  work: req(records.WorkSnapshot), velocity: opt(records.VelocitySnapshot), activity: req(arrayOf(records.Activity)),
  forecasts: req(arrayOf(records.Forecast)), schedules: req(arrayOf(records.ScheduledTask)),
  occurrences: req(arrayOf(records.Occurrence)), credentials: req(arrayOf(records.Credential)),
  capabilityDefinitions: req(arrayOf(records.CapabilityDefinition)), connectionActivity: req(arrayOf(records.ConnectionActivity)),
  agentAccess: req(boolean), mcp: req(records.MCPSettings), mcpHttp: req(records.MCPHTTPStatus), seq: req(integer), serverTime: req(string),
};
records.WorkResult = { work: req(records.WorkSnapshot), velocity: req(records.VelocitySnapshot) };
records.Destination = { kind: req(string), id: req(string), projectId: opt(string) };

function describe(value) {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'an array';
  return typeof value;
}

function checkValue(type, value, at) {
  if (type.array) {
    if (!Array.isArray(value)) throw new Error(`${at}: expected an array, got ${describe(value)}`);
    value.forEach((element, index) => checkValue(type.array, element, `${at}[${index}]`));
  } else if (type.map) {
    if (value === null || typeof value !== 'object' || Array.isArray(value)) throw new Error(`${at}: expected an object`);
    for (const [key, element] of Object.entries(value)) checkValue(type.map, element, `${at}.${key}`);
  } else if (type.ok) {
    if (!type.ok(value)) throw new Error(`${at}: expected ${type.name}, got ${JSON.stringify(value)}`);
  } else {
    checkRecord(type, value, at);
  }
}

function checkRecord(shape, value, at = 'result') {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw new Error(`${at}: expected an object, got ${describe(value)}`);
  }
  for (const [key, member] of Object.entries(shape)) {
    const present = value[key] !== undefined && value[key] !== null;
    if (!present) {
      if (member.required) throw new Error(`${at}.${key}: required member missing`);
      continue;
    }
    checkValue(member.type, value[key], `${at}.${key}`);
  }
  return value;
}

module.exports = { records, checkRecord };
