'use strict';
const { describe, it, before, after, coreInProcess, tempDir, removeDir, startCore, readWorkspace } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { randomUUID } = require('node:crypto');
const { records, checkRecord } = require('../test-support/records.cjs');

const step = (title, extra = {}) => ({ title, instructions: '', requireApproval: false, groupId: null, fields: [], ...extra });
const field = (label, type) => ({ id: randomUUID(), label, type, required: true, options: [] });

// A core in this process whose agent moves only when a test ticks it.
function taskCore(dataDir = tempDir()) {
  let now = Date.parse('2025-03-03T09:00:00.000Z');
  const core = coreInProcess(dataDir, { clock: () => new Date(now), agentStepMs: null });
  const tick = () => {
    now += 3000;
    core.agent.tick();
  };
  const close = () => {
    core.agent.stop();
    core.workspace.close();
  };
  return { core, tick, close, dataDir };
}

// A project whose first collection has a workflow, a member allowed to start
// tasks (written as the Team area stores it) and `count` backlog entries.
function launchFixture(core, { count = 3, steps = [step('Build', { fields: [field('Preview', 'link')] }), step('Check')] } = {}) {
  const project = core.ok('project.create', { name: 'Agents', timezone: 'Europe/Berlin' });
  const [collection, other] = core.ok('system.snapshot', { projectId: project.id }).collections;
  core.ok('workflow.save', { collectionId: collection.id, expectedRevision: collection.revision, groups: [], steps });
  const entries = Array.from({ length: count }, (_, index) =>
    core.ok('entry.create', { id: randomUUID(), collectionId: collection.id, title: `Task ${index + 1}`, parentId: null, beforeId: null, placement: 'backlog' }),
  );
  const member = addMember(core, project.id, 'Builder', ['work.execute']);
  return { project, collection, other, entries, member };
}

function addMember(core, projectId, name, capabilities, extra = {}) {
  const member = {
    id: randomUUID(),
    projectId,
    name,
    capabilities,
    revoked: false,
    revision: 1,
    status: 'disconnected',
    role: 'project_member',
    instructions: '',
    repositoryPath: '/tmp',
    networkAccess: false,
    model: '',
    executionAccess: 'restricted',
    createdAt: '2025-03-03T08:00:00.000Z',
    updatedAt: '2025-03-03T08:00:00.000Z',
    savedPrompts: [],
    promptsRevision: 1,
    ...extra,
  };
  core.dispatcher.perform((change) => {
    change.ws.insert('teamMembers', member);
    change.ws.markChanged('team.changed');
  });
  return member;
}

const launchParams = (fixture, extra = {}) => ({
  requestId: randomUUID().toUpperCase(),
  projectId: fixture.project.id,
  memberId: fixture.member.id,
  entries: fixture.entries.map((entry) => ({ id: entry.id, expectedRevision: entry.revision })),
  instructions: 'Keep it small.',
  ...extra,
});

const refusal = (core, method, params) => {
  const reply = core.call(method, params);
  assert.equal(reply.ok, false, `${method} should be refused`);
  return reply.error.message;
};

const runsOf = (core, project) => core.ok('system.snapshot', { projectId: project.id }).runs;

describe('task batches', () => {
  let env;
  let fixture;
  before(() => {
    env = taskCore();
    fixture = launchFixture(env.core);
  });
  after(() => {
    env.close();
    removeDir(env.dataDir);
  });

  it('previews every selection with what starting will change and the capacity left today', () => {
    const { selections } = env.core.ok('taskBatch.preview', launchParams(fixture));
    assert.equal(selections.length, 3);
    assert.deepEqual(Object.keys(selections[0]).sort(), [
      'allowance', 'collectionId', 'collectionName', 'id', 'markAsTask', 'moveToRoadmap', 'remainingToday', 'title',
    ]);
    assert.deepEqual(
      selections.map((item) => [item.title, item.markAsTask, item.moveToRoadmap, item.collectionName, item.remainingToday]),
      [
        ['Task 1', true, true, 'Features', 1],
        ['Task 2', true, true, 'Features', 1],
        ['Task 3', true, true, 'Features', 1],
      ],
    );
    const collection = env.core.ok('system.snapshot', { projectId: fixture.project.id }).collections[0];
    env.core.ok('collection.update', { id: collection.id, expectedRevision: collection.revision, noDailyLimit: true });
    const unlimited = env.core.ok('taskBatch.preview', launchParams(fixture)).selections[0];
    assert.equal(unlimited.remainingToday, null);
    assert.equal(unlimited.allowance, null);
  });

  it('refuses members and entries that cannot start', () => {
    const revoked = addMember(env.core, fixture.project.id, 'Gone', ['work.execute'], { revoked: true });
    const reader = addMember(env.core, fixture.project.id, 'Reader', ['project.read']);
    const stranger = addMember(env.core, null, 'Stranger', ['work.execute']);
    const [first] = fixture.entries;
    const cases = [
      ['unknown member', { memberId: randomUUID() }, /no longer exists/],
      ['revoked member', { memberId: revoked.id }, /was revoked/],
      ['member without work.execute', { memberId: reader.id }, /may not start tasks/],
      ['member of no project', { memberId: stranger.id }, /not a member of this project/],
      ['no entries', { entries: [] }, /at least one task/],
      ['the same entry twice', { entries: [{ id: first.id, expectedRevision: first.revision }, { id: first.id, expectedRevision: first.revision }] }, /selected twice/],
      ['an unknown entry', { entries: [{ id: randomUUID(), expectedRevision: 1 }] }, /no longer in this project/],
      ['a stale revision', { entries: [{ id: first.id, expectedRevision: first.revision + 5 }] }, /changed elsewhere/],
      ['an entry of another project', { projectId: env.core.ok('project.create', { name: 'Other', timezone: 'UTC' }).id }, /not a member of this project/],
    ];
    for (const [what, extra, pattern] of cases) {
      for (const method of ['taskBatch.preview', 'team.startTasks']) {
        assert.match(refusal(env.core, method, launchParams(fixture, extra)), pattern, `${method}: ${what}`);
      }
    }
    assert.deepEqual(env.core.ok('team.batch.lookup', { requestId: 'NOT-SENT' }), {});
  });

  let launch;
  let params;
  it('starts once however often the same request is sent, and lookup finds it', () => {
    params = launchParams(fixture);
    const events = env.core.lines.filter((line) => line.event).length;
    launch = env.core.ok('team.startTasks', params);
    assert.deepEqual(Object.keys(launch).sort(), ['conversationId', 'memberId']);
    assert.equal(launch.memberId, fixture.member.id);
    const announced = env.core.lines.filter((line) => line.event).slice(events).map((line) => line.event);
    assert.deepEqual(announced.sort(), ['changed', 'team.changed']);

    assert.deepEqual(env.core.ok('team.startTasks', params), launch, 'sent again: the same launch');
    assert.deepEqual(env.core.ok('team.startTasks', { ...params, entries: [] }), launch, 'even once its entries changed');
    assert.deepEqual(env.core.ok('team.batch.lookup', { requestId: params.requestId }), launch);
    const stored = readWorkspace(env.dataDir);
    assert.equal(stored.taskBatches.length, 1);
    assert.equal(stored.teamConversations.filter((record) => record.memberId === fixture.member.id).length, 1);

    const snapshot = env.core.ok('system.snapshot', { projectId: fixture.project.id });
    const entries = snapshot.entries.filter((entry) => fixture.entries.some((picked) => picked.id === entry.id));
    assert.deepEqual(entries.map((entry) => [entry.isTask, entry.placement]), [[true, 'roadmap'], [true, 'roadmap'], [true, 'roadmap']]);
    assert.deepEqual(snapshot.work.queued.map((item) => [item.title, item.conversationId]), [
      ['Task 1', launch.conversationId],
      ['Task 2', launch.conversationId],
      ['Task 3', launch.conversationId],
    ]);
    const fresh = entries.map((entry) => ({ id: entry.id, expectedRevision: entry.revision }));
    assert.match(refusal(env.core, 'taskBatch.preview', launchParams(fixture, { entries: fresh })), /already queued/);
  });

  it('shows the batch in the conversation, its items following their runs', () => {
    const stateOf = () => env.core.ok('team.state', { memberId: launch.memberId, conversationId: launch.conversationId }).taskBatch;
    let batch = stateOf();
    assert.deepEqual(Object.keys(batch).sort(), ['conversationId', 'detail', 'finished', 'id', 'instructions', 'items', 'memberId', 'projectId', 'state']);
    assert.equal(batch.instructions, 'Keep it small.');
    assert.equal(batch.finished, false);
    assert.deepEqual(batch.items.map((item) => [item.title, item.runId, item.status]), [
      ['Task 1', undefined, undefined],
      ['Task 2', undefined, undefined],
      ['Task 3', undefined, undefined],
    ]);
    env.tick();
    batch = stateOf();
    const [run] = runsOf(env.core, fixture.project);
    assert.deepEqual([batch.items[0].runId, batch.items[0].status], [run.id, 'active']);
    assert.equal(batch.detail, '1 of 3 tasks started.');
  });

  it('removes a task that has not started, once; a started one stays', () => {
    const target = { memberId: launch.memberId, conversationId: launch.conversationId };
    assert.match(refusal(env.core, 'team.batch.remove', { ...target, entryId: fixture.entries[0].id }), /has started already/);
    assert.deepEqual(env.core.ok('team.batch.remove', { ...target, entryId: fixture.entries[2].id }), {});
    const seq = env.core.ok('system.snapshot', { projectId: fixture.project.id }).seq;
    assert.deepEqual(env.core.ok('team.batch.remove', { ...target, entryId: fixture.entries[2].id }), {}, 'a repeated remove succeeds');
    assert.equal(env.core.ok('system.snapshot', { projectId: fixture.project.id }).seq, seq, '... and changes nothing');
    const batch = env.core.ok('team.state', target).taskBatch;
    assert.ok(batch.items[2].deletedAt);
    assert.deepEqual(env.core.ok('system.snapshot', { projectId: fixture.project.id }).work.queued.map((item) => item.title), ['Task 2']);
    assert.match(refusal(env.core, 'team.batch.remove', { ...target, entryId: randomUUID() }), /not part of/);
    assert.match(refusal(env.core, 'team.batch.resume', { memberId: launch.memberId, conversationId: randomUUID() }), /no tasks/);
  });

  it('resumes what was stopped; a repeated resume changes nothing', () => {
    const target = { memberId: launch.memberId, conversationId: launch.conversationId };
    env.core.dispatcher.perform((change) => {
      const item = change.ws.state.queued.find((queued) => queued.id === fixture.entries[1].id);
      item.state = 'stopped';
      change.ws.noteWrite(item);
      change.ws.markChanged();
    });
    assert.deepEqual(env.core.ok('team.batch.resume', target), {});
    assert.deepEqual(env.core.ok('system.snapshot', { projectId: fixture.project.id }).work.queued.map((item) => item.state), ['queued']);
    const seq = env.core.ok('system.snapshot', { projectId: fixture.project.id }).seq;
    assert.deepEqual(env.core.ok('team.batch.resume', target), {});
    assert.equal(env.core.ok('system.snapshot', { projectId: fixture.project.id }).seq, seq);
  });
});

describe('a run in detail', () => {
  let env;
  let fixture;
  let run;
  before(() => {
    env = taskCore();
    fixture = launchFixture(env.core, {
      count: 1,
      steps: [step('Build', { instructions: 'Build it.', fields: [field('Preview', 'link')] }), step('Ask', { instructions: 'Which colour?' }), step('Ship')],
    });
    env.core.ok('team.startTasks', launchParams(fixture));
    env.tick(); // starts the run
    env.tick(); // completes "Build"
    [run] = runsOf(env.core, fixture.project);
  });
  after(() => {
    env.close();
    removeDir(env.dataDir);
  });

  it('gives the full steps where the work summary leaves instructions and outputs out', () => {
    const summary = env.core.ok('system.workSnapshot', { summary: true }).work.steps.filter((candidate) => candidate.runId === run.id);
    checkRecord(records.RunStep, summary[0]);
    assert.deepEqual([summary[0].instructions, summary[0].outputs], ['', {}]);
    const detail = env.core.ok('system.workDetail', { runId: run.id });
    assert.equal(detail.run.id, run.id);
    assert.equal(detail.run.revision, run.revision);
    detail.steps.forEach((candidate) => checkRecord(records.RunStep, candidate));
    assert.deepEqual(detail.steps.map((candidate) => candidate.title), ['Build', 'Ask', 'Ship']);
    assert.equal(detail.steps[0].instructions, 'Build it.');
    assert.match(Object.values(detail.steps[0].outputs)[0], /^https:/);
    assert.match(refusal(env.core, 'system.workDetail', { runId: randomUUID() }), /no longer in Work/);
  });

  it('pages the history newest first, 20 a page', () => {
    env.core.dispatcher.perform((change) => {
      for (let index = 0; index < 25; index += 1) {
        change.ws.addActivity({ projectId: fixture.project.id, entityId: run.id, kind: 'note', text: `Note ${index}`, createdAt: change.now });
      }
      change.ws.markChanged();
    });
    const first = env.core.ok('task.history', { runId: run.id });
    assert.equal(first.events.length, 20);
    assert.equal(first.events[0].text, 'Note 24');
    first.events.forEach((event) => checkRecord(records.Activity, event));
    assert.ok(first.events.every((event, index) => index === 0 || event.id < first.events[index - 1].id));
    const second = env.core.ok('task.history', { runId: run.id, beforeId: first.nextBeforeId });
    assert.ok(second.events.every((event) => event.id < first.nextBeforeId));
    assert.equal(second.events.at(-1).kind, 'run.started');
    assert.equal(second.nextBeforeId, undefined);
  });

  it('takes feedback: a run waiting for the owner goes on, and the feedback is in its history', () => {
    env.tick(); // asks "Which colour?"
    let [current] = runsOf(env.core, fixture.project);
    assert.deepEqual([current.status, current.nextAction], ['waiting', 'Which colour?']);
    assert.match(refusal(env.core, 'task.feedback', { runId: run.id, text: '  \n' }), /Write some feedback/);
    assert.deepEqual(env.core.ok('task.feedback', { runId: run.id, text: 'Blue, please.' }), {});
    [current] = runsOf(env.core, fixture.project);
    assert.equal(current.status, 'active');
    assert.ok(Date.parse(current.claimExpiresAt) > Date.parse(current.updatedAt), 'the agent holds the run again');
    assert.deepEqual(env.core.ok('task.history', { runId: run.id }).events[0], {
      ...env.core.ok('task.history', { runId: run.id }).events[0],
      kind: 'human.feedback',
      text: 'Blue, please.',
    });
    env.tick();
    assert.equal(env.core.ok('system.workDetail', { runId: run.id }).steps[1].status, 'completed');
  });

  it('refuses closing at a stale revision, with a note too long, or twice; completing skips what is left', () => {
    let [current] = runsOf(env.core, fixture.project);
    const base = { runId: run.id, expectedRevision: current.revision, outcome: 'completed', note: '' };
    // Two back is before the owner's feedback, which the request never saw.
    assert.match(refusal(env.core, 'task.close', { ...base, expectedRevision: current.revision - 2 }), /changed since you opened it/);
    assert.match(refusal(env.core, 'task.close', { ...base, outcome: 'done' }), /"outcome" must be/);
    const thumbs = '👍🏽'.repeat(2000);
    assert.match(refusal(env.core, 'task.close', { ...base, note: `${thumbs}a` }), /under 2,000 characters/);
    env.core.ok('task.close', { ...base, note: thumbs });
    [current] = runsOf(env.core, fixture.project);
    assert.deepEqual([current.status, current.closedBy, current.closureNote, current.claimExpiresAt], ['completed', 'Owner', thumbs, undefined]);
    assert.ok(current.closedAt);
    const steps = env.core.ok('system.workDetail', { runId: run.id }).steps;
    assert.deepEqual(steps.map((candidate) => candidate.status), ['completed', 'completed', 'skipped']);
    assert.match(refusal(env.core, 'task.close', { ...base, expectedRevision: current.revision }), /already completed/);
    env.tick();
    assert.equal(runsOf(env.core, fixture.project)[0].revision, current.revision, 'the agent stopped');
    const batch = env.core.ok('team.state', { memberId: fixture.member.id }).taskBatch;
    assert.equal(batch.finished, true);
  });
});

describe('closing a run that waits for an approval', () => {
  const cases = [
    ['cancelled', 'approve'],
    ['cancelled', 'request_changes'],
    ['completed', 'approve'],
    ['completed', 'request_changes'],
  ];
  for (const [outcome, decision] of cases) {
    it(`settles the submission, refuses a later "${decision}" and stays ${outcome}`, () => {
      const env = taskCore();
      try {
        const fixture = launchFixture(env.core, { count: 1, steps: [step('Review', { requireApproval: true }), step('Ship')] });
        env.core.ok('team.startTasks', launchParams(fixture));
        env.tick(); // starts the run
        env.tick(); // submits "Review"
        let [run] = runsOf(env.core, fixture.project);
        const submitted = env.core.ok('system.workDetail', { runId: run.id }).steps[0].approval;
        assert.equal(submitted.status, 'pending');

        env.core.ok('task.close', { runId: run.id, expectedRevision: run.revision, outcome, note: '' });
        const closed = env.core.ok('system.workDetail', { runId: run.id });
        checkRecord(records.RunStep, closed.steps[0]);
        assert.notEqual(closed.steps[0].approval.status, 'pending', 'nothing is left to decide');
        assert.notEqual(closed.steps[0].approval.status, 'approved');

        const message = refusal(env.core, 'task.decideApproval', { runId: run.id, approvalId: submitted.id, decision, comment: '' });
        assert.match(message, new RegExp(`“Task 1” is already ${outcome}, so its submission can no longer be decided`));
        env.tick();
        [run] = runsOf(env.core, fixture.project);
        const steps = env.core.ok('system.workDetail', { runId: run.id }).steps;
        assert.equal(run.status, outcome);
        assert.equal(run.revision, closed.run.revision, 'neither the decision nor the agent moved it');
        assert.deepEqual(
          steps.map((candidate) => candidate.status),
          outcome === 'completed' ? ['skipped', 'skipped'] : ['active', 'pending'],
        );
      } finally {
        env.close();
        removeDir(env.dataDir);
      }
    });
  }
});

describe('cancelling a run the agent keeps working on', () => {
  // Each case: what happens between opening the run (at the revision seen)
  // and sending the cancel, and the refusal expected (null: it is cancelled).
  const cases = [
    ['the agent works three steps on', (env) => [env.tick(), env.tick(), env.tick()], null],
    ['the agent asks a question', (env) => [env.tick(), env.tick(), env.tick(), env.tick()], null],
    ['feedback is sent from elsewhere', (env, run) => env.core.ok('task.feedback', { runId: run.id, text: 'Hurry.' }), /changed since you opened it/],
    ['feedback, then the agent works on', (env, run) => [env.core.ok('task.feedback', { runId: run.id, text: 'Hurry.' }), env.tick()], /changed since you opened it/],
    ['the run is cancelled elsewhere', (env, run) => env.core.ok('task.close', { runId: run.id, expectedRevision: run.revision, outcome: 'cancelled' }), /already cancelled/],
    ['nothing, but the revision sent is from the future', () => {}, /changed since you opened it/, 1],
  ];
  for (const [name, meanwhile, refused, ahead = 0] of cases) {
    it(name, () => {
      const env = taskCore();
      try {
        const steps = [step('Plan'), step('Build'), step('Check'), step('Ask', { instructions: 'Ship it?' }), step('Ship')];
        const fixture = launchFixture(env.core, { count: 1, steps });
        env.core.ok('team.startTasks', launchParams(fixture));
        env.tick(); // starts the run
        const [opened] = runsOf(env.core, fixture.project);
        meanwhile(env, opened);
        const params = { runId: opened.id, expectedRevision: opened.revision + ahead, outcome: 'cancelled', note: 'Took a while to write why.' };
        if (refused) {
          assert.match(refusal(env.core, 'task.close', params), refused);
          return;
        }
        const [moved] = runsOf(env.core, fixture.project);
        assert.ok(moved.revision > opened.revision, 'the agent moved the run');
        const { run } = env.core.ok('task.close', params);
        assert.deepEqual([run.status, run.closureNote], ['cancelled', 'Took a while to write why.']);
        assert.equal(run.revision, moved.revision + 1, 'the cancel still raises the revision');
      } finally {
        env.close();
        removeDir(env.dataDir);
      }
    });
  }
});

describe('a started task in its conversation', () => {
  it('links the run to the launch conversation, where the agent reports its start, steps, question, approval and end', () => {
    const env = taskCore();
    try {
      const steps = [
        step('Build', { fields: [field('Preview', 'link')] }),
        step('Ask', { instructions: 'Which colour?' }),
        step('Review', { requireApproval: true }),
      ];
      const fixture = launchFixture(env.core, { count: 1, steps });
      const { conversationId, memberId } = env.core.ok('team.startTasks', launchParams(fixture));
      const transcript = () =>
        env.core.ok('team.state', { memberId, conversationId }).messages.filter((message) => message.kind === 'agentMessage');
      const events = () => env.core.lines.filter((line) => line.event === 'team.changed').length;

      env.tick(); // starts the run
      const [run] = runsOf(env.core, fixture.project);
      assert.equal(run.sessionUrl, `kelm://team/${memberId}/${conversationId}`, 'the task card opens this conversation');
      env.tick(); // completes "Build"
      env.tick(); // asks
      env.core.ok('task.feedback', { runId: run.id, text: 'Blue.' });
      let announced = events();
      env.tick(); // completes "Ask"
      assert.ok(events() > announced, 'each report is announced as a Team change');
      env.tick(); // submits "Review"
      const waiting = transcript();
      const { approval } = env.core.ok('system.workDetail', { runId: run.id }).steps[2];
      env.core.ok('task.decideApproval', { runId: run.id, approvalId: approval.id, decision: 'approve', comment: '' });
      env.tick(); // nothing left: the run completes
      announced = events();
      env.tick();
      assert.equal(events(), announced, 'a finished run posts nothing more');

      const texts = transcript().map((message) => message.text);
      assert.deepEqual(texts.slice(0, waiting.length), waiting.map((message) => message.text), 'posts are appended');
      const expected = [
        /^Started “Task 1”\. 3 steps, starting with “Build”\.\n\nFollowing your instructions: Keep it small\.$/,
        /^Completed “Build”\.\n\n- Preview: https:\/\//,
        /^Before I go on with “Ask”: Which colour\?$/,
        /^Completed “Ask”\.$/,
        /Waiting for your approval of “Review” in Work\.$/,
        /^Completed “Task 1”\.$/,
      ];
      assert.equal(texts.length, expected.length, texts.join('\n---\n'));
      texts.forEach((text, index) => assert.match(text, expected[index]));
      const seqs = transcript().map((message) => message.seq);
      assert.deepEqual(seqs, [...seqs].sort((a, b) => a - b));
      assert.equal(new Set(seqs).size, seqs.length);
      assert.ok(transcript().every((message) => message.status === 'completed' && message.phase === 'final_answer'));
    } finally {
      env.close();
      removeDir(env.dataDir);
    }
  });
});

describe('a launch across a kill', () => {
  it('finds a launch the core saved before it was killed, and never makes a second one', async (t) => {
    const setup = taskCore();
    const fixture = launchFixture(setup.core, { count: 2 });
    setup.close();
    const params = launchParams(fixture);

    let core = startCore(t, { dataDir: setup.dataDir });
    const sent = core.call('team.startTasks', params).catch(() => null);
    await core.kill('SIGKILL');
    await sent;

    core = startCore(t, { dataDir: setup.dataDir });
    const found = await core.ok('team.batch.lookup', { requestId: params.requestId });
    const launch = await core.ok('team.startTasks', params);
    if (found.conversationId !== undefined) assert.deepEqual(found, launch, 'the saved launch is found and sent again unchanged');
    assert.deepEqual(await core.ok('team.startTasks', params), launch);
    await core.stop();
    const stored = readWorkspace(setup.dataDir);
    assert.equal(stored.taskBatches.length, 1);
    assert.equal(stored.queued.length, 2);
    removeDir(setup.dataDir);
  });
});
