'use strict';
// The simulated agent and the owner's decisions on its work:
// "task.decideApproval".
//
// Queued tasks (`queueTask`) wait in the work queue; every few seconds the
// agent starts the first one as a task run with a copy of its collection's
// steps, groups and output fields, and works each of its runs one step
// further: it renews its claim, fills the step's outputs and completes the
// step; a step that needs approval is submitted and waits for the owner's
// decision; instructions that end in a question make the run wait for the
// owner's feedback. After the last step the run completes and its claim is
// released.
//
// Each step is one change made through the dispatcher, written to disk before
// it is announced as a request's change is, and everything the agent knows is
// in the workspace: killed at any moment it loses nothing, and after a
// restart it goes on where it stopped. It works only on what it queued or
// started itself (marked `simulated`), never on records that came from
// elsewhere.

const { randomUUID } = require('node:crypto');
const { CoreError } = require('./protocol.cjs');
const { requireId, requireString } = require('./params.cjs');
const { quote, findCollection } = require('./guards.cjs');
const { recordUsage } = require('./usage.cjs');
const { remainingToday } = require('./capacity.cjs');
const store = require('./team_store.cjs');

const STEP_MS = 3000;
// The claim lasts well beyond a step; while the agent waits for a decision it
// renews the claim once half of it has passed.
const CLAIM_MS = 15 * 60 * 1000;
const DECISIONS = new Map([
  ['approve', 'approved'],
  ['request_changes', 'changes_requested'],
]);

function later(now, ms) {
  return new Date(Date.parse(now) + ms).toISOString();
}

function stepsOfRun(ws, runId) {
  return ws.state.runSteps.filter((step) => step.runId === runId).sort((a, b) => a.position - b.position);
}

// The tokens a turn on a step reports: more for longer instructions and
// more outputs; a step with outputs also runs a child session.
function reportTurn(change, run, step) {
  const size = step.title.length + step.instructions.length;
  const base = { projectId: projectIdOfRun(change.ws, run), collectionId: run.collectionId };
  recordUsage(change.ws, { ...base, stream: 'root', inputTokens: 1800 + size * 30, cachedInputTokens: 1200, outputTokens: 320 + size * 4, reasoningOutputTokens: 120 });
  if (step.fields.length > 0) {
    recordUsage(change.ws, { ...base, stream: 'child', inputTokens: 900 + step.fields.length * 150, cachedInputTokens: 400, outputTokens: 180, reasoningOutputTokens: 60 });
  }
}

function projectIdOfRun(ws, run) {
  return ws.collection(run.collectionId)?.projectId ?? '';
}

// Every change to a run raises its revision and time and is logged under it.
function record(change, run, kind, text, actor) {
  change.touch(run);
  change.ws.addActivity({ projectId: projectIdOfRun(change.ws, run), entityId: run.id, kind, text, actor, createdAt: change.now });
  change.ws.markChanged();
}

const SESSION = /^kelm:\/\/team\/[^/]+\/([^/]+)$/;

// Tells the member's conversation the run works in what the agent does, so
// the owner follows the work where they talk to the member. A run whose
// conversation is gone works on in silence.
function post(change, run, text) {
  const conversationId = SESSION.exec(run.sessionUrl ?? '')?.[1];
  const { ws } = change;
  const conversation = conversationId && ws.state.teamConversations.find((record) => record.id === conversationId);
  if (!conversation) return;
  const seq = conversation.nextSeq ?? 1;
  conversation.nextSeq = seq + 1;
  conversation.updatedAt = change.now;
  store.put(ws, conversation);
  store.create(ws, 'teamMessages', {
    id: randomUUID(),
    conversationId,
    seq,
    kind: 'agentMessage',
    phase: 'final_answer',
    label: '',
    text,
    status: 'completed',
    createdAt: change.now,
    contentRevision: 1,
  });
}

// What a finished step reports: its outputs, one a line.
function stepReport(step) {
  const lines = step.fields
    .filter((field) => step.outputs[field.id] !== undefined)
    .map((field) => `- ${field.label || 'Result'}: ${step.outputs[field.id] === true ? 'yes' : step.outputs[field.id]}`);
  return [`Completed ${quote(step.title)}.`, ...(lines.length > 0 ? ['', ...lines] : [])].join('\n');
}

function renewClaim(change, run) {
  run.claimExpiresAt = later(change.now, CLAIM_MS);
}

function completeRun(change, run) {
  run.status = 'completed';
  run.statusSince = change.now;
  delete run.claimExpiresAt;
  run.checkpoint = 'Finished every step.';
  run.nextAction = '';
}

// Completes the step and makes the next pending one active, or completes the
// run after its last step.
function finishStep(change, run, step, outcome) {
  step.status = 'completed';
  step.outcome = outcome;
  change.touch(step);
  const next = stepsOfRun(change.ws, run.id).find((other) => other.status === 'pending');
  if (next) {
    next.status = 'active';
    change.touch(next);
    run.nextAction = next.title;
    run.checkpoint = `Completed ${quote(step.title)}.`;
  } else {
    completeRun(change, run);
  }
}

function slug(text) {
  return (
    text
      .toLowerCase()
      .replace(/[^a-z0-9]+/g, '-')
      .replace(/^-|-$/g, '') || 'output'
  );
}

// A value for every output field the step asks for.
function fillOutputs(run, step, revised) {
  const outputs = {};
  for (const field of step.fields) {
    switch (field.type) {
      case 'checkbox':
        outputs[field.id] = true;
        break;
      case 'select':
        outputs[field.id] = field.options.find((option) => option.trim() !== '') ?? '';
        break;
      case 'link':
        outputs[field.id] = `https://example.com/${run.id.slice(0, 8)}/${slug(field.label)}`;
        break;
      default:
        outputs[field.id] = `${field.label || 'Result'} of ${quote(step.title)}${revised ? ', revised' : ''}.`;
    }
  }
  return outputs;
}

// The question a step's instructions end with, or null.
function questionOf(step) {
  const text = step.instructions.trim();
  return text.endsWith('?') ? text : null;
}

// Gives a new run a copy of its collection's groups and steps, the first step active; returns the
// collection's steps in order.
function copyWorkflow(change, run, collection) {
  const { ws } = change;
  const groupIds = new Map();
  ws.state.groups
    .filter((group) => group.collectionId === collection.id)
    .sort((a, b) => a.position - b.position)
    .forEach((group, position) => {
      const copy = { id: randomUUID(), runId: run.id, title: group.title, position };
      groupIds.set(group.id, copy.id);
      ws.insert('runGroups', copy);
      change.created(copy);
    });
  const steps = ws.state.steps
    .filter((step) => step.collectionId === collection.id)
    .sort((a, b) => a.position - b.position);
  steps.forEach((step, position) => {
    const copy = {
      id: randomUUID(),
      runId: run.id,
      position,
      title: step.title,
      instructions: step.instructions,
      status: position === 0 ? 'active' : 'pending',
      outcome: '',
      fields: step.fields.map((field) => ({ ...field, options: [...field.options] })),
      outputs: {},
      requireApproval: step.requireApproval === true,
    };
    if (step.groupId && groupIds.has(step.groupId)) copy.groupId = groupIds.get(step.groupId);
    ws.insert('runSteps', copy);
    change.created(copy);
  });
  return steps;
}

class Agent {
  constructor({ dispatcher, stepMs = STEP_MS }) {
    this.dispatcher = dispatcher;
    this.stepMs = stepMs;
    this.timer = null;
  }

  get ws() {
    return this.dispatcher.ws;
  }

  start() {
    if (this.stepMs === null || this.timer !== null) return;
    this.timer = setInterval(() => this.tick(), this.stepMs);
    // Waiting work never keeps the process alive on its own.
    this.timer.unref();
  }

  stop() {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
  }

  // One round: every run the agent works on moves one step, then the first
  // queued task starts. Each is a change of its own; one that fails is
  // rolled back and reported, and the others go on.
  tick() {
    if (!this.ws.lock.held) return;
    const runIds = this.ws.state.runs.filter((run) => run.simulated && run.status === 'active').map((run) => run.id);
    for (const runId of runIds) this.attempt('work on a task', (change) => this.advance(change, runId));
    const now = this.ws.now();
    const next = this.ws.state.queued.find(
      (item) => item.simulated && item.state !== 'stopped' && item.state !== 'attention' && this.hasCapacity(item, now),
    );
    if (next) this.attempt('start a task', (change) => this.startRun(change, next.id));
  }

  // A task waits while its collection has started as many tasks today as
  // its daily limit allows; one whose collection is gone starts (and is
  // dropped) as before.
  hasCapacity(item, now) {
    const collection = this.ws.collection(item.collectionId);
    return !collection || remainingToday(this.ws, collection, now) !== 0;
  }

  attempt(what, work) {
    try {
      this.dispatcher.perform((change) => {
        change.byAgent = true;
        return work(change);
      });
    } catch (error) {
      this.dispatcher.log(`The simulated agent could not ${what}: ${error && error.stack ? error.stack : error}`);
    }
  }

  // Puts an outline entry in the queue of a member's conversation. Inside a
  // request it joins that request's change; otherwise it is a change of its
  // own. `member` is { id, name }; `conversation` an id or { id }.
  queueTask(entry, member, conversation, change = null) {
    const work = (current) => {
      const { ws } = current;
      const stored = ws.entry(entry.id) ?? entry;
      const collection = findCollection(ws, stored.collectionId);
      if (ws.state.queued.some((item) => item.id === stored.id)) {
        throw new CoreError(`${quote(stored.title)} is already queued.`);
      }
      const item = {
        id: stored.id,
        title: stored.title,
        collectionId: collection.id,
        collectionName: collection.name,
        projectId: collection.projectId,
        actorName: member.name,
        memberId: member.id,
        conversationId: typeof conversation === 'string' ? conversation : conversation.id,
        state: 'queued',
        detail: 'Waits for the agent to start it.',
        createdAt: current.now,
        simulated: true,
      };
      ws.insert('queued', item);
      current.created(item);
      return item;
    };
    return change ? work(change) : this.dispatcher.perform(work);
  }

  startRun(change, itemId) {
    const { ws } = change;
    const item = ws.state.queued.find((candidate) => candidate.id === itemId);
    if (!item) return null;
    ws.removeWhere('queued', (candidate) => candidate.id === itemId);
    const collection = ws.collection(item.collectionId);
    if (!collection) return null;
    const entry = ws.entry(item.id);
    const run = {
      id: randomUUID(),
      entryId: item.id,
      collectionId: collection.id,
      title: entry ? entry.title : item.title,
      status: 'active',
      actorId: item.memberId,
      actorName: item.actorName,
      startedAt: change.now,
      updatedAt: change.now,
      claimExpiresAt: later(change.now, CLAIM_MS),
      checkpoint: 'Started the task.',
      nextAction: '',
      statusSince: change.now,
      sessionUrl: `kelm://team/${item.memberId}/${item.conversationId}`,
      revision: 1,
      // The last revision the owner must have seen to close the run: the
      // agent's own steps leave it behind.
      ownerRevision: 1,
      simulated: true,
    };
    ws.insert('runs', run);
    change.created(run);

    const steps = copyWorkflow(change, run, collection);
    run.nextAction = steps.length > 0 ? steps[0].title : '';
    ws.addActivity({
      projectId: collection.projectId,
      entityId: run.id,
      kind: 'run.started',
      text: `Started ${quote(run.title)}.`,
      actor: run.actorName,
      createdAt: change.now,
    });
    const plan = steps.length === 0 ? '' : ` ${steps.length === 1 ? 'One step' : `${steps.length} steps`}, starting with ${quote(steps[0].title)}.`;
    // The owner's instructions for the tasks started together go with each.
    const batch = (ws.state.taskBatches ?? []).find((candidate) => candidate.conversationId === item.conversationId);
    const instructions = batch?.instructions?.trim() ?? '';
    const following = instructions === '' ? '' : `\n\nFollowing your instructions: ${instructions}`;
    post(change, run, `Started ${quote(run.title)}.${plan}${following}`);
    return run;
  }

  advance(change, runId) {
    const { ws } = change;
    const run = ws.state.runs.find((candidate) => candidate.id === runId);
    if (!run || run.status !== 'active') return;
    const steps = stepsOfRun(ws, run.id);
    let step = steps.find((candidate) => candidate.status === 'active');
    if (!step) {
      step = steps.find((candidate) => candidate.status === 'pending');
      if (!step) {
        completeRun(change, run);
        record(change, run, 'run.completed', `Completed ${quote(run.title)}.`, run.actorName);
        post(change, run, `Completed ${quote(run.title)}.`);
        return;
      }
      step.status = 'active';
      change.touch(step);
    }
    const { approval } = step;
    if (approval && approval.status === 'pending') {
      if (!run.claimExpiresAt || Date.parse(run.claimExpiresAt) - Date.parse(change.now) < CLAIM_MS / 2) {
        renewClaim(change, run);
        record(change, run, 'run.claimRenewed', `Still waiting for your approval of ${quote(step.title)}.`, run.actorName);
      }
      return;
    }
    renewClaim(change, run);
    reportTurn(change, run, step);
    const question = questionOf(step);
    if (question !== null && !step.questionAsked && !approval) {
      step.questionAsked = true;
      change.touch(step);
      run.status = 'waiting';
      run.statusSince = change.now;
      run.nextAction = question;
      delete run.claimExpiresAt;
      record(change, run, 'run.question', `Asked: ${question}`, run.actorName);
      post(change, run, `Before I go on with ${quote(step.title)}: ${question}`);
      return;
    }
    if (approval && approval.status === 'approved') {
      finishStep(change, run, step, 'Approved.');
      record(change, run, 'step.completed', `Completed ${quote(step.title)}.`, run.actorName);
      post(change, run, `Completed ${quote(step.title)} with your approval.`);
      if (run.status === 'completed') post(change, run, `Completed ${quote(run.title)}.`);
      return;
    }
    const revised = approval !== undefined && approval.status === 'changes_requested';
    step.outputs = fillOutputs(run, step, revised);
    if (step.requireApproval) {
      submitForApproval(
        change,
        run,
        step,
        revised
          ? `Revised ${quote(step.title)} after your review${approval.comment ? `: ${approval.comment}` : '.'}`
          : `Finished ${quote(step.title)} and submitted the result for your review.`,
        run.actorName,
      );
      run.nextAction = `Waiting for your approval of ${quote(step.title)}.`;
      run.checkpoint = step.approval.summary;
      record(change, run, 'approval.submitted', `Submitted ${quote(step.title)} for approval.`, run.actorName);
      post(change, run, `${step.approval.summary} Waiting for your approval of ${quote(step.title)} in Work.`);
      return;
    }
    finishStep(change, run, step, 'Done.');
    record(
      change,
      run,
      run.status === 'completed' ? 'run.completed' : 'step.completed',
      run.status === 'completed' ? `Completed ${quote(run.title)}.` : `Completed ${quote(step.title)}.`,
      run.actorName,
    );
    post(change, run, stepReport(step));
    if (run.status === 'completed') post(change, run, `Completed ${quote(run.title)}.`);
  }
}

// The owner approves a submitted step, which completes it and moves the run
// on, or asks for changes, after which the agent submits a revised result.
function decideApproval(params, change) {
  const { ws } = change;
  const runId = requireId(params, 'runId');
  const approvalId = requireId(params, 'approvalId');
  const decision = requireString(params, 'decision');
  const comment = requireString(params, 'comment');
  const status = DECISIONS.get(decision);
  if (!status) throw new CoreError('"decision" must be "approve" or "request_changes".');
  const run = ws.state.runs.find((candidate) => candidate.id === runId);
  if (!run) throw new CoreError('This task run no longer exists. Refresh to see the latest work.');
  if (run.status === 'completed' || run.status === 'cancelled') {
    throw new CoreError(
      `${quote(run.title)} is already ${run.status}, so its submission can no longer be decided. Refresh to see the latest work.`,
    );
  }
  const step = ws.state.runSteps.find((candidate) => candidate.runId === runId && candidate.approval?.id === approvalId);
  if (!step) throw new CoreError('This submission was replaced by a newer one. Refresh to see the latest work.');
  if (step.approval.status !== 'pending') {
    throw new CoreError(`The submission for ${quote(step.title)} was already decided. Refresh to see the latest work.`);
  }
  Object.assign(step.approval, { status, decision, decidedBy: 'Owner', decidedAt: change.now, comment });
  change.touch(step);
  if (status === 'approved') {
    finishStep(change, run, step, 'Approved.');
    if (run.claimExpiresAt !== undefined) renewClaim(change, run);
    record(change, run, 'approval.approved', `Approved ${quote(step.title)}.`, 'owner');
    // The approval of the last step ends the run without another turn of the agent.
    if (run.status === 'completed') post(change, run, `Completed ${quote(run.title)}.`);
  } else {
    run.nextAction = `Revise ${quote(step.title)}.`;
    record(change, run, 'approval.changesRequested', `Requested changes to ${quote(step.title)}.`, 'owner');
  }
  return {};
}

// A step's result waits for the owner's review, whoever carried the step out.
function submitForApproval(change, run, step, summary, submittedBy) {
  step.approval = {
    id: randomUUID(),
    runId: run.id,
    stepId: step.id,
    status: 'pending',
    completion: 'completed',
    summary,
    sessionUrl: run.sessionUrl,
    submittedBy,
    submittedAt: change.now,
    outputs: { ...step.outputs },
    comment: '',
  };
  change.touch(step);
}

module.exports = {
  Agent,
  STEP_MS,
  CLAIM_MS,
  copyWorkflow,
  finishStep,
  completeRun,
  submitForApproval,
  methods: { 'task.decideApproval': decideApproval },
};
