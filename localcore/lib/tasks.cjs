'use strict';
// One task run as its detail sheet sees it: "system.workDetail" (the run
// with its full steps), "task.history" (pages of the run's activity),
// "task.feedback" (the owner's word on a run) and "task.close" (ending a run
// by hand).

const { CoreError } = require('./protocol.cjs');
const { requireId, requireString, requireInteger, optionalString } = require('./params.cjs');
const { quote } = require('./guards.cjs');
const { characterCount } = require('./text.cjs');
const { CLAIM_MS } = require('./agent.cjs');

const HISTORY_PAGE = 20;
const NOTE_LIMIT = 2000;
const OUTCOMES = new Set(['completed', 'cancelled']);
const FINISHED_STEPS = new Set(['completed', 'skipped']);
// What a pending submission becomes when its run is closed: neither decision.
const WITHDRAWN = 'withdrawn';
// Activity kinds the detail sheet shows as the latest feedback.
const FEEDBACK_KIND = 'human.feedback';

// Characters as a person counts them: an emoji with a skin tone is one.
// Past the limit the exact count no longer matters.
function graphemeCount(text) {
  return characterCount(text, NOTE_LIMIT);
}

function findRun(ws, params) {
  const runId = requireId(params, 'runId');
  const run = ws.state.runs.find((candidate) => candidate.id === runId);
  if (!run) throw new CoreError('This task is no longer in Work. Refresh to see the latest work.');
  return run;
}

function stepsOf(ws, runId) {
  return ws.state.runSteps.filter((step) => step.runId === runId).sort((a, b) => a.position - b.position);
}

function projectIdOf(ws, run) {
  return ws.collection(run.collectionId)?.projectId ?? '';
}

function isClosed(run) {
  return run.status === 'completed' || run.status === 'cancelled';
}

function log(change, run, kind, text, actor = 'Owner') {
  change.ws.addActivity({ projectId: projectIdOf(change.ws, run), entityId: run.id, kind, text, actor, createdAt: change.now });
  change.ws.markChanged();
}

// The run and every step whole; the work summary leaves out what only this sheet shows.
function workDetail(params, change) {
  const { ws } = change;
  const run = findRun(ws, params);
  return { run, steps: stepsOf(ws, run.id) };
}

// The run's activity, newest first, 20 a page; `beforeId` pages back.
function history(params, change) {
  const { ws } = change;
  const run = findRun(ws, params);
  const beforeId = params.beforeId === undefined || params.beforeId === null ? null : requireInteger(params, 'beforeId', { min: 0 });
  const events = [];
  let more = false;
  const { activity } = ws.state;
  for (let index = activity.length - 1; index >= 0; index -= 1) {
    const record = activity[index];
    if (record.entityId !== run.id) continue;
    if (beforeId !== null && !(record.id < beforeId)) continue;
    if (events.length === HISTORY_PAGE) {
      more = true;
      break;
    }
    events.push(record);
  }
  const page = { events };
  if (more) page.nextBeforeId = events[events.length - 1].id;
  return page;
}

// Feedback is kept in the run's history; a run waiting for the owner goes on.
function feedback(params, change) {
  const { ws } = change;
  const run = findRun(ws, params);
  const text = requireString(params, 'text');
  if (text.trim() === '') throw new CoreError('Write some feedback before sending it.');
  log(change, run, FEEDBACK_KIND, text);
  if (run.status === 'waiting' && run.waitingFor !== 'external') {
    run.status = 'active';
    run.statusSince = change.now;
    run.checkpoint = 'Resuming with your feedback.';
    run.nextAction = '';
    // The simulated agent takes the run up again at once.
    if (run.simulated) run.claimExpiresAt = new Date(Date.parse(change.now) + CLAIM_MS).toISOString();
  }
  // The run changes either way, so that whoever shows its history reloads it.
  change.touch(run);
  return {};
}

// Ends a run by hand. Completing skips what was left; both release the
// agent's claim, which stops the simulated agent on it.
function close(params, change) {
  const { ws } = change;
  const run = findRun(ws, params);
  const expected = requireInteger(params, 'expectedRevision');
  const outcome = requireString(params, 'outcome');
  if (!OUTCOMES.has(outcome)) throw new CoreError('"outcome" must be "completed" or "cancelled".');
  const note = optionalString(params, 'note') ?? '';
  if (isClosed(run)) {
    throw new CoreError(`${quote(run.title)} is already ${run.status === 'completed' ? 'completed' : 'cancelled'}.`);
  }
  // The agent moves its run every few seconds; only what someone else
  // changed since the owner opened it makes the request stale.
  const seen = typeof run.ownerRevision === 'number' ? Math.min(run.ownerRevision, run.revision) : run.revision;
  if (expected > run.revision || expected < seen) {
    throw new CoreError(`${quote(run.title)} changed since you opened it.`);
  }
  if (graphemeCount(note) > NOTE_LIMIT) throw new CoreError('Keep the note under 2,000 characters.');

  for (const step of stepsOf(ws, run.id)) {
    // A submission left open would still offer a decision that could move
    // the closed run on.
    if (step.approval?.status === 'pending') {
      step.approval.status = WITHDRAWN;
      change.touch(step);
    }
    if (outcome === 'completed' && !FINISHED_STEPS.has(step.status)) {
      step.status = 'skipped';
      step.outcome = 'Skipped — closed manually.';
      change.touch(step);
    }
  }
  run.status = outcome;
  run.statusSince = change.now;
  run.closedAt = change.now;
  run.closedBy = 'Owner';
  if (note === '') delete run.closureNote;
  else run.closureNote = note;
  delete run.claimExpiresAt;
  delete run.waitingFor;
  run.nextAction = '';
  change.touch(run);
  // A session still queued for the entry would start it again.
  ws.removeWhere('queued', (item) => item.id === run.entryId);
  const verb = outcome === 'completed' ? 'Marked' : 'Cancelled';
  const text = outcome === 'completed' ? `${verb} ${quote(run.title)} completed.` : `${verb} ${quote(run.title)}.`;
  log(change, run, outcome === 'completed' ? 'run.closed' : 'run.cancelled', note === '' ? text : `${text} ${note}`);
  return { run };
}

module.exports = {
  HISTORY_PAGE,
  NOTE_LIMIT,
  graphemeCount,
  methods: {
    'system.workDetail': workDetail,
    'task.history': history,
    'task.feedback': feedback,
    'task.close': close,
  },
};
