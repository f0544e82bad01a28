'use strict';
// Work tools: a connection starts an outline task as a run it carries out itself, holding the run's
// claim while it works, and reports its progress step by step. A step that needs the owner's approval
// is submitted for it; the owner decides in Work as for any other run.

const { randomUUID } = require('node:crypto');
const { CoreError } = require('./protocol.cjs');
const { quote } = require('./guards.cjs');
const { moveEntry } = require('./structure.cjs');
const { remainingToday } = require('./capacity.cjs');
const { CLAIM_MS, copyWorkflow, finishStep, completeRun, submitForApproval } = require('./agent.cjs');
const { checkCanBecomeTask } = require('./entries.cjs');
const { ID, REVISION, TEXT, schema, reaches, requireEntry, requireCollection, runOf } = require('./mcp_scope.cjs');

const CLOSED = new Set(['completed', 'cancelled']);
const EXECUTE = 'work.execute';

function claimUntil(now) {
  return new Date(Date.parse(now) + CLAIM_MS).toISOString();
}

function stepsOf(ws, runId) {
  return ws.state.runSteps.filter((step) => step.runId === runId).sort((a, b) => a.position - b.position);
}

function runReport(ws, run) {
  return {
    id: run.id,
    entryId: run.entryId,
    status: run.status,
    checkpoint: run.checkpoint,
    nextAction: run.nextAction,
    revision: run.revision,
    steps: stepsOf(ws, run.id).map((step) => {
      const shown = { title: step.title, status: step.status, instructions: step.instructions };
      if (step.approval) shown.approval = step.approval.status;
      return shown;
    }),
  };
}

// Every change to a run raises its revision and is logged under it, in the connection's name.
function log(change, run, projectId, kind, text, actor) {
  change.touch(run);
  change.ws.addActivity({ projectId, entityId: run.id, kind, text, actor, createdAt: change.now });
  change.ws.markChanged();
}

function start(context, { entryId, expectedRevision }) {
  const entry = requireEntry(context, entryId);
  return context.change((change) => {
    const { ws } = change;
    const collection = requireCollection(context, entry.collectionId);
    if (entry.revision !== expectedRevision) throw new CoreError(`${quote(entry.title)} was changed elsewhere. Read it again, then start it.`);
    if (entry.suggestion !== 'accepted') throw new CoreError(`${quote(entry.title)} is a suggestion the owner has not accepted yet.`);
    if (runOf(ws, entry.id)) throw new CoreError(`${quote(entry.title)} already has Work history.`);
    if (ws.state.queued.some((item) => item.id === entry.id)) throw new CoreError(`${quote(entry.title)} is already queued for a Team member.`);
    if (remainingToday(ws, collection, change.now) === 0) {
      throw new CoreError(`${quote(collection.name)} has started as many tasks today as its daily limit allows. Try again tomorrow.`);
    }
    if (entry.isTask !== true) {
      checkCanBecomeTask(ws, entry);
      entry.isTask = true;
      change.touch(entry);
    }
    if (entry.placement !== 'roadmap') moveEntry(ws, change, entry, null, null, 'roadmap');
    const { credential } = context;
    const run = {
      id: randomUUID(),
      entryId: entry.id,
      collectionId: collection.id,
      title: entry.title,
      status: 'active',
      actorId: credential.id,
      actorName: credential.name,
      startedAt: change.now,
      updatedAt: change.now,
      claimExpiresAt: claimUntil(change.now),
      checkpoint: 'Started the task.',
      nextAction: '',
      statusSince: change.now,
      sessionUrl: '',
      revision: 1,
      ownerRevision: 1,
    };
    ws.insert('runs', run);
    change.created(run);
    const steps = copyWorkflow(change, run, collection);
    run.nextAction = steps.length > 0 ? steps[0].title : '';
    ws.addActivity({ projectId: collection.projectId, entityId: run.id, kind: 'run.started', text: `Started ${quote(run.title)}.`, actor: credential.name, createdAt: change.now });
    return runReport(ws, run);
  });
}

// A run this connection carries out, within its reach.
function ownRun({ ws, credential }, runId) {
  const run = ws.state.runs.find((candidate) => candidate.id === runId);
  const collection = run && ws.collection(run.collectionId);
  if (!run || !collection || !reaches(credential, collection.projectId) || run.actorId !== credential.id) {
    throw new CoreError('No run with that id was started by this connection.');
  }
  return { run, projectId: collection.projectId };
}

function progress(context, { runId, summary, nextAction, stepCompleted = false }) {
  if (summary.trim() === '') throw new CoreError('Say in "summary" what was done.');
  return context.change((change) => {
    const { ws } = change;
    const { run, projectId } = ownRun(context, runId);
    const actor = context.credential.name;
    if (CLOSED.has(run.status)) throw new CoreError(`${quote(run.title)} is ${run.status}; it takes no more progress.`);
    const steps = stepsOf(ws, run.id);
    const step = steps.find((candidate) => candidate.status === 'active') ?? steps.find((candidate) => candidate.status === 'pending');
    if (stepCompleted && step?.approval?.status === 'pending') {
      throw new CoreError(`${quote(step.title)} waits for the owner's approval; report progress without completing it.`);
    }
    // Progress from the one who holds the claim renews it and, after feedback, takes the run up again. A
    // connection whose claim was released (it may no longer start tasks) still reports what it did, but
    // the run stays unclaimed, as the owner left it.
    if (run.claimExpiresAt !== undefined && context.credential.capabilities.includes(EXECUTE)) {
      run.status = 'active';
      run.claimExpiresAt = claimUntil(change.now);
    }
    run.checkpoint = summary;
    if (nextAction !== undefined) run.nextAction = nextAction;
    if (!stepCompleted) {
      log(change, run, projectId, 'run.progress', summary, actor);
      return runReport(ws, run);
    }
    // A run without a step left to do is complete with this report.
    if (!step) {
      completeRun(change, run);
      run.checkpoint = summary;
      log(change, run, projectId, 'run.completed', `Completed ${quote(run.title)}.`, actor);
      return runReport(ws, run);
    }
    if (step.status === 'pending') {
      step.status = 'active';
      change.touch(step);
    }
    if (step.requireApproval) {
      submitForApproval(change, run, step, summary, actor);
      run.nextAction = `Waiting for your approval of ${quote(step.title)}.`;
      log(change, run, projectId, 'approval.submitted', `Submitted ${quote(step.title)} for approval.`, actor);
      return runReport(ws, run);
    }
    finishStep(change, run, step, summary);
    run.checkpoint = summary;
    if (run.status === 'completed') {
      log(change, run, projectId, 'run.completed', `Completed ${quote(run.title)}.`, actor);
    } else {
      if (nextAction !== undefined) run.nextAction = nextAction;
      log(change, run, projectId, 'step.completed', `Completed ${quote(step.title)}.`, actor);
    }
    return runReport(ws, run);
  });
}

const WORK_TOOLS = [
  {
    name: 'start_task',
    description:
      'Starts an outline entry as a task that this connection carries out: it becomes a task on the Roadmap and gets a run with its collection’s workflow steps. Report progress with report_progress.',
    capability: 'work.execute',
    inputSchema: schema({ entryId: ID, expectedRevision: REVISION }, ['entryId', 'expectedRevision']),
    run: start,
  },
  {
    name: 'report_progress',
    description:
      'Reports progress on a task this connection started: a summary of what was done and, optionally, what comes next. With stepCompleted the step in progress is completed (or submitted for the owner’s approval when its workflow asks for it) and the next one begins; after the last step the task is complete.',
    capability: 'work.update',
    inputSchema: schema(
      { runId: ID, summary: TEXT, nextAction: TEXT, stepCompleted: { type: 'boolean' } },
      ['runId', 'summary'],
    ),
    run: progress,
  },
];

// The claims a connection holds lapse when it may no longer carry its runs out.
function releaseClaims(ws, change, credentialId) {
  for (const run of ws.state.runs) {
    if (run.actorId !== credentialId || CLOSED.has(run.status) || run.claimExpiresAt === undefined) continue;
    delete run.claimExpiresAt;
    change.touch(run);
  }
}

module.exports = { WORK_TOOLS, releaseClaims };
