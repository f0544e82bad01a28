'use strict';
const {
  describe,
  it,
  before,
  after,
  coreInProcess,
  tempDir,
  removeDir,
  startCore,
  readWorkspace,
  writeWorkspace,
} = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { randomUUID } = require('node:crypto');
const { records, checkRecord } = require('../test-support/records.cjs');
const { emptyState } = require('../lib/workspace.cjs');
const { CLAIM_MS } = require('../lib/agent.cjs');

const MEMBER = { id: '5b1e0c2a-7d4f-4a36-9c80-2f6e1d3b4a57', name: 'Codex Agent' };
const field = (label, type, options = []) => ({ id: randomUUID(), label, type, required: true, options });
const step = (title, extra = {}) => ({ title, instructions: '', requireApproval: false, groupId: null, fields: [], ...extra });

// A core in this process whose agent moves only when a test ticks it, with a
// clock the test sets.
function agentCore() {
  const dataDir = tempDir();
  let now = Date.parse('2025-03-03T09:00:00.000Z');
  const core = coreInProcess(dataDir, { clock: () => new Date(now), agentStepMs: null });
  const advance = (ms) => {
    now += ms;
  };
  const close = () => {
    core.agent.stop();
    core.workspace.close();
    removeDir(dataDir);
  };
  return { core, advance, close, dataDir };
}

// A collection whose workflow holds `steps`, and one entry in it.
function taskIn(core, steps, groups = []) {
  const project = core.ok('project.create', { name: 'Agents', timezone: 'Europe/Berlin' });
  const [collection] = core.ok('system.snapshot', { projectId: project.id }).collections;
  core.ok('workflow.save', { collectionId: collection.id, expectedRevision: collection.revision, groups, steps });
  const entry = core.ok('entry.create', { id: randomUUID(), collectionId: collection.id, title: 'Ship the release', parentId: null, beforeId: null, placement: 'backlog' });
  return { project, collection, entry };
}

function runOf(core, project) {
  const snapshot = core.ok('system.snapshot', { projectId: project.id });
  checkRecord(records.Snapshot, snapshot);
  const [run] = snapshot.runs;
  const steps = snapshot.runSteps.filter((candidate) => candidate.runId === run?.id).sort((a, b) => a.position - b.position);
  return { snapshot, run, steps, activity: snapshot.activity.filter((record) => record.entityId === run?.id) };
}

describe('the simulated agent', () => {
  let env;
  let task;
  const review = randomUUID();
  const outputs = [field('Preview', 'link'), field('Notes', 'text'), field('Result', 'select', ['Passed', 'Failed', 'Not run']), field('Verified', 'checkbox')];
  before(() => {
    env = agentCore();
    task = taskIn(
      env.core,
      [
        step('Build', { groupId: review, fields: outputs }),
        step('Check', { groupId: review, requireApproval: true, fields: [field('Report', 'link')] }),
        step('Release', { requireApproval: true }),
      ],
      [{ id: review, title: 'Review' }],
    );
  });
  after(() => env.close());

  const tick = () => {
    env.advance(3000);
    env.core.agent.tick();
  };
  const decide = (approval, decision, comment = '') =>
    env.core.call('task.decideApproval', { runId: approval.runId, approvalId: approval.id, decision, comment });

  it('queues a task with all eleven queued-item fields and announces it', () => {
    const events = env.core.lines.filter((line) => line.event).length;
    const item = env.core.agent.queueTask(task.entry, MEMBER, 'c-1');
    checkRecord(records.QueuedWorkItem, item);
    assert.deepEqual(
      { id: item.id, title: item.title, collectionName: item.collectionName, state: item.state, conversationId: item.conversationId },
      { id: task.entry.id, title: 'Ship the release', collectionName: 'Features', state: 'queued', conversationId: 'c-1' },
    );
    assert.equal(env.core.lines.filter((line) => line.event).length, events + 1);
    const { snapshot } = runOf(env.core, task.project);
    assert.deepEqual(snapshot.work.queued.map((queued) => queued.id), [task.entry.id]);
    assert.throws(() => env.core.agent.queueTask(task.entry, MEMBER, 'c-2'), /“Ship the release” is already queued/);
  });

  it('starts the first queued item as a run with a copy of the steps, groups and fields', () => {
    tick();
    const { snapshot, run, steps } = runOf(env.core, task.project);
    assert.deepEqual(snapshot.work.queued, []);
    assert.equal(run.status, 'active');
    assert.equal(run.entryId, task.entry.id);
    assert.equal(run.actorId, MEMBER.id);
    assert.equal(run.sessionUrl, `kelm://team/${MEMBER.id}/c-1`);
    assert.ok(Date.parse(run.claimExpiresAt) > Date.parse(run.startedAt));
    assert.deepEqual(steps.map((candidate) => [candidate.title, candidate.status]), [['Build', 'active'], ['Check', 'pending'], ['Release', 'pending']]);
    const [group] = snapshot.runGroups;
    assert.deepEqual([group.title, group.position, group.runId], ['Review', 0, run.id]);
    assert.deepEqual(steps.map((candidate) => candidate.groupId ?? null), [group.id, group.id, null]);
    assert.deepEqual(steps[0].fields, outputs);
    assert.deepEqual(steps.map((candidate) => candidate.requireApproval), [false, true, true]);
  });

  it('fills every output of a step, completes it and renews its claim', () => {
    const before = runOf(env.core, task.project);
    tick();
    const { run, steps } = runOf(env.core, task.project);
    assert.deepEqual(steps.map((candidate) => candidate.status), ['completed', 'active', 'pending']);
    const [link, text, select, checkbox] = outputs.map((output) => steps[0].outputs[output.id]);
    assert.match(link, /^https:\/\//);
    assert.equal(typeof text, 'string');
    assert.equal(select, 'Passed');
    assert.equal(checkbox, true);
    assert.equal(run.revision, before.run.revision + 1);
    assert.ok(Date.parse(run.claimExpiresAt) > Date.parse(before.run.claimExpiresAt));
  });

  let firstSubmission;
  it('submits a step that needs approval and waits for the decision', () => {
    tick();
    const { run, steps } = runOf(env.core, task.project);
    firstSubmission = steps[1].approval;
    checkRecord(records.StepApproval, firstSubmission);
    assert.equal(firstSubmission.status, 'pending');
    assert.equal(firstSubmission.stepId, steps[1].id);
    assert.deepEqual(firstSubmission.outputs, steps[1].outputs);
    assert.equal(steps[1].status, 'active');
    tick();
    assert.equal(runOf(env.core, task.project).run.revision, run.revision, 'waiting changes nothing');
  });

  it('approves: stores the decision and moves on; a second decision is refused', () => {
    const before = runOf(env.core, task.project);
    const reply = decide(firstSubmission, 'approve', 'Looks good');
    assert.equal(reply.ok, true, JSON.stringify(reply));
    const { run, steps } = runOf(env.core, task.project);
    assert.deepEqual(
      { status: steps[1].approval.status, decidedBy: steps[1].approval.decidedBy, decidedAt: steps[1].approval.decidedAt, comment: steps[1].approval.comment },
      { status: 'approved', decidedBy: 'Owner', decidedAt: run.updatedAt, comment: 'Looks good' },
    );
    assert.deepEqual(steps.map((candidate) => candidate.status), ['completed', 'completed', 'active']);
    assert.equal(run.revision, before.run.revision + 1);
    assert.match(decide(firstSubmission, 'request_changes').error.message, /already decided/);
  });

  it('sends a submission back: the agent follows with a new one under a new id', () => {
    tick();
    const submitted = runOf(env.core, task.project).steps[2].approval;
    assert.equal(submitted.status, 'pending');
    assert.equal(decide(submitted, 'request_changes', 'Add the notes').ok, true);
    let { steps } = runOf(env.core, task.project);
    assert.deepEqual([steps[2].approval.status, steps[2].approval.comment, steps[2].status], ['changes_requested', 'Add the notes', 'active']);
    assert.match(decide(submitted, 'approve').error.message, /already decided/);
    tick();
    ({ steps } = runOf(env.core, task.project));
    const revised = steps[2].approval;
    assert.notEqual(revised.id, submitted.id);
    assert.equal(revised.status, 'pending');
    assert.match(revised.summary, /Add the notes/);
    assert.match(decide(submitted, 'approve').error.message, /replaced by a newer one/);
    assert.match(decide(revised, 'maybe').error.message, /"decision" must be "approve" or "request_changes"/);
    assert.equal(decide(revised, 'approve').ok, true);
  });

  it('completes the run after the last step and releases its claim', () => {
    const { run, steps } = runOf(env.core, task.project);
    assert.equal(run.status, 'completed');
    assert.equal(run.claimExpiresAt, undefined);
    assert.deepEqual(steps.map((candidate) => candidate.status), ['completed', 'completed', 'completed']);
    tick();
    assert.equal(runOf(env.core, task.project).run.revision, run.revision);
  });

  it('logged every change of the run under its id, each raising its revision once', () => {
    const { run, activity } = runOf(env.core, task.project);
    assert.equal(activity.length, run.revision);
    assert.equal(activity.filter((record) => record.kind === 'run.started').length, 1);
  });
});

describe('the simulated agent waiting', () => {
  it('turns a step whose instructions end in a question into a waiting run with the question as next action', () => {
    const env = agentCore();
    try {
      const task = taskIn(env.core, [step('Ask', { instructions: 'Which colour should the button be?' }), step('Paint')]);
      env.core.agent.queueTask(task.entry, MEMBER, { id: 'c-9' });
      env.core.agent.tick();
      env.core.agent.tick();
      const { run, steps } = runOf(env.core, task.project);
      assert.deepEqual([run.status, run.nextAction, steps[0].status], ['waiting', 'Which colour should the button be?', 'active']);
      const revision = run.revision;
      env.core.agent.tick();
      assert.equal(runOf(env.core, task.project).run.revision, revision);
    } finally {
      env.close();
    }
  });

  it('renews its claim while an approval waits, once half of it has passed', () => {
    const env = agentCore();
    try {
      const task = taskIn(env.core, [step('Sign off', { requireApproval: true })]);
      env.core.agent.queueTask(task.entry, MEMBER, 'c-3');
      env.core.agent.tick();
      env.core.agent.tick();
      const submitted = runOf(env.core, task.project).run;
      env.advance(CLAIM_MS / 4);
      env.core.agent.tick();
      assert.equal(runOf(env.core, task.project).run.revision, submitted.revision);
      env.advance(CLAIM_MS / 2);
      env.core.agent.tick();
      const renewed = runOf(env.core, task.project).run;
      assert.equal(renewed.revision, submitted.revision + 1);
      assert.ok(Date.parse(renewed.claimExpiresAt) > Date.parse(submitted.claimExpiresAt));
    } finally {
      env.close();
    }
  });
});

describe('the simulated agent and the daily limit', () => {
  // Monday 3 March 2025, 09:00 UTC is 10:00 in Berlin: the next Berlin day
  // starts 14 hours later.
  const NEXT_DAY_MS = 14 * 60 * 60 * 1000;

  // Queues `titles` in the first collection of a new project, with the
  // limit `limit` (null: none), and ticks the agent `ticks` times.
  function queued(env, { limit, titles, ticks }) {
    const task = taskIn(env.core, [step('Build')]);
    const collection = env.core.ok('system.snapshot', { projectId: task.project.id }).collections[0];
    const update = limit === null ? { noDailyLimit: true } : { noDailyLimit: false, dailyLimit: limit };
    env.core.ok('collection.update', { id: collection.id, expectedRevision: collection.revision, ...update });
    const entries = [task.entry];
    for (const title of titles.slice(1)) {
      entries.push(env.core.ok('entry.create', { id: randomUUID(), collectionId: collection.id, title, parentId: null, beforeId: null, placement: 'backlog' }));
    }
    entries.forEach((entry, index) => env.core.agent.queueTask(entry, MEMBER, `c-${index}`));
    for (let tick = 0; tick < ticks; tick += 1) env.core.agent.tick();
    const snapshot = env.core.ok('system.snapshot', { projectId: task.project.id });
    return { task, collection, started: snapshot.runs.length, waiting: snapshot.work.queued.length };
  }

  const cases = [
    ['a limit of 2 starts two of three', { limit: 2, titles: ['A', 'B', 'C'], ticks: 5 }, { started: 2, waiting: 1 }],
    ['a limit of 1 starts one', { limit: 1, titles: ['A', 'B'], ticks: 5 }, { started: 1, waiting: 1 }],
    ['no limit starts every task', { limit: null, titles: ['A', 'B', 'C'], ticks: 3 }, { started: 3, waiting: 0 }],
  ];
  for (const [name, setup, expected] of cases) {
    it(name, () => {
      const env = agentCore();
      try {
        const { started, waiting } = queued(env, setup);
        assert.deepEqual({ started, waiting }, expected);
      } finally {
        env.close();
      }
    });
  }

  it('starts a waiting task the next day, or once the limit is raised, and lets other collections go on', () => {
    const env = agentCore();
    try {
      const capped = queued(env, { limit: 1, titles: ['A', 'B', 'C'], ticks: 3 });
      assert.deepEqual([capped.started, capped.waiting], [1, 2]);
      const other = queued(env, { limit: 1, titles: ['Elsewhere'], ticks: 1 });
      assert.equal(other.started, 1, 'a full collection holds up no other');

      const runs = () => env.core.ok('system.snapshot', { projectId: capped.task.project.id }).runs.length;
      const collection = env.core.ok('system.snapshot', { projectId: capped.task.project.id }).collections[0];
      env.core.ok('collection.update', { id: collection.id, expectedRevision: collection.revision, dailyLimit: 2 });
      env.core.agent.tick();
      env.core.agent.tick();
      assert.equal(runs(), 2, 'the raised limit frees one place');

      env.advance(NEXT_DAY_MS);
      env.core.agent.tick();
      assert.equal(runs(), 3, 'a new day frees the limit');
    } finally {
      env.close();
    }
  });
});

describe('killing the core while the agent works', () => {
  it('loses no announced step, and the agent goes on after a restart', async (t) => {
    const dataDir = tempDir();
    const now = new Date().toISOString();
    const state = emptyState(now);
    const projectId = randomUUID();
    const collectionId = randomUUID();
    const entryId = randomUUID();
    state.projects.push({ id: projectId, name: 'Crash', timezone: 'Europe/Berlin', createdAt: now, revision: 1 });
    state.collections.push({ id: collectionId, projectId, name: 'Work', position: 0, dailyLimit: 1, noDailyLimit: false, roadmapMode: 'list', revision: 1 });
    for (let position = 0; position < 40; position += 1) {
      state.steps.push({ id: randomUUID(), collectionId, position, title: `Step ${position + 1}`, instructions: '', fields: [field('Result', 'text')], requireApproval: false });
    }
    state.entries.push({
      id: entryId, collectionId, position: 0, title: 'Crash task', notes: '', origin: 'human', creatorId: 'owner', suggestion: 'accepted',
      placement: 'backlog', isTask: true, revision: 1, createdAt: now, updatedAt: now,
    });
    state.queued.push({
      id: entryId, title: 'Crash task', collectionId, collectionName: 'Work', projectId, actorName: MEMBER.name, memberId: MEMBER.id,
      conversationId: 'c-7', state: 'queued', detail: '', createdAt: now, simulated: true,
    });
    writeWorkspace(dataDir, state);
    const pace = { KELM_AGENT_STEP_MS: '15' };
    try {
      let core = startCore(t, { dataDir, env: pace });
      // Each announced change has been written; the run's revision as the
      // last snapshot before the kill saw it must survive.
      let seen = 0;
      while (seen < 5) {
        const [run] = (await core.snapshot(projectId)).runs;
        seen = run ? run.revision : 0;
      }
      await core.kill();
      const stored = readWorkspace(dataDir).runs;
      assert.equal(stored.length, 1);
      assert.ok(stored[0].revision >= seen, `stored revision ${stored[0].revision} < announced ${seen}`);
      assert.notEqual(stored[0].status, 'completed', 'the kill came while the agent was working');
      assert.equal(readWorkspace(dataDir).queued.length, 0);

      core = startCore(t, { dataDir, env: pace });
      const deadline = Date.now() + 10000;
      let snapshot;
      do {
        snapshot = await core.snapshot(projectId);
      } while (snapshot.runs[0].status !== 'completed' && Date.now() < deadline);
      await core.stop();
      assert.equal(snapshot.runs.length, 1);
      assert.equal(snapshot.runs[0].status, 'completed');
      assert.deepEqual(new Set(snapshot.runSteps.map((candidate) => candidate.status)), new Set(['completed']));
      assert.ok(snapshot.runSteps.every((candidate) => Object.keys(candidate.outputs).length === 1));
    } finally {
      removeDir(dataDir);
    }
  });
});
