'use strict';
// Scheduled tasks on a fake clock: when they fall due, how missed days fold
// into one run, and a run's way through a member's conversation.
const { describe, it, after, removedAfter, tempDir, removeDir, CoreProcess, projectFixture, coreInProcess } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { FakeTimers, memberParams } = require('../test-support/team.cjs');
const { zonedInstant } = require('../lib/schedules.cjs');
const { writeLoopsFixture } = require('../test-support/loops.cjs');
const { writeMissedLoops } = require('../test-support/missed_loops.cjs');

const STEP = 1000;

// A core in this process whose clock, Team member and scheduler all run on `timers`.
function loopCore(dataDir, timers) {
  const core = coreInProcess(dataDir, { clock: () => timers.clock(), agentStepMs: null, schedulerTimers: timers, loopStepMs: STEP });
  core.dispatcher.teamTimers = timers;
  core.dispatcher.teamStepMs = 500;
  const { lines, call, ok } = core;
  const snapshot = () => ok('system.snapshot', {});
  return { core, lines, call, ok, snapshot, timers };
}

function setUp(folders, { start = '2025-03-07T07:00:00Z', zone = 'Europe/Berlin', member = true } = {}) {
  const dataDir = tempDir();
  folders.push(dataDir);
  const timers = new FakeTimers(Date.parse(start));
  const t = loopCore(dataDir, timers);
  const project = t.ok('project.create', { name: 'Website', timezone: zone });
  const memberId = member ? t.ok('team.save', memberParams(project.id)).memberId : null;
  const collections = t.snapshot().collections;
  return { ...t, dataDir, project, memberId, collections };
}

function scheduleParams(projectId, overrides = {}) {
  return {
    projectId,
    title: 'Check the docs',
    notes: 'Read the docs and fix what is stale.',
    recurrence: 'daily',
    localTime: '09:00',
    startDate: '2025-03-03',
    weekday: 1,
    enabled: true,
    targets: [],
    notificationPolicy: 'attention',
    assignedMemberId: null,
    ...overrides,
  };
}

const byId = (list, id) => list.find((item) => item.id === id);

describe('schedule.save', () => {
  const folders = [];
  after(() => folders.forEach(removeDir));

  it('refuses bad fields and stale revisions and keeps every field the application reads', () => {
    const t = setUp(folders);
    const refusals = [
      [{ localTime: '9am' }, 'Use a 24-hour time such as 09:00.'],
      [{ localTime: '24:00' }, 'Use a 24-hour time such as 09:00.'],
      [{ recurrence: 'hourly' }, /how often/],
      [{ startDate: '2025-02-30' }, 'Choose a start date.'],
      [{ recurrence: 'weekly', weekday: 6 }, /Monday to Friday/],
      [{ targets: ['nope'] }, /no longer exists/],
      [{ assignedMemberId: 'nobody' }, /not part of this project/],
      [{ title: '  ' }, /title/],
    ];
    for (const [change, message] of refusals) {
      const reply = t.call('schedule.save', scheduleParams(t.project.id, change));
      assert.equal(reply.ok, false, JSON.stringify(change));
      if (typeof message === 'string') assert.equal(reply.error.message, message);
      else assert.match(reply.error.message, message);
    }
    const saved = t.ok('schedule.save', scheduleParams(t.project.id, { targets: [t.collections[1].id, t.collections[0].id].sort() }));
    for (const key of ['id', 'projectId', 'title', 'notes', 'recurrence', 'localTime', 'startDate', 'weekday', 'timezone', 'enabled', 'lastDueAt', 'revision', 'targets', 'notificationPolicy', 'nextDueAt']) {
      assert.ok(key in saved, key);
    }
    assert.equal(saved.timezone, 'Europe/Berlin');
    assert.equal(saved.nextDueAt, '2025-03-07T08:00:00.000Z', 'today at 09:00 in Berlin is still ahead');
    const stale = t.call('schedule.save', { ...scheduleParams(t.project.id), id: saved.id, expectedRevision: saved.revision + 1 });
    assert.match(stale.error.message, /changed elsewhere/);
    const edited = t.ok('schedule.save', { ...scheduleParams(t.project.id, { title: 'Renamed' }), id: saved.id, expectedRevision: saved.revision });
    assert.equal(edited.revision, saved.revision + 1);
    assert.ok(t.lines.some((line) => line.event === 'changed'));
  });
});

describe('the scheduler', () => {
  const folders = [];
  after(() => folders.forEach(removeDir));

  it('moves a Friday evening daily task to Monday', () => {
    const t = setUp(folders, { start: '2025-03-07T19:00:00Z' }); // Friday 20:00 in Berlin
    const saved = t.ok('schedule.save', scheduleParams(t.project.id));
    assert.equal(saved.nextDueAt, '2025-03-10T08:00:00.000Z');
  });

  it('runs a time that a daylight-saving gap skips just after the gap', () => {
    // Berlin skips 02:00 to 03:00 on Sunday 30 March 2025.
    assert.equal(new Date(zonedInstant('2025-03-30', '02:30', 'Europe/Berlin')).toISOString(), '2025-03-30T01:00:00.000Z');
    assert.equal(new Date(zonedInstant('2025-03-31', '02:30', 'Europe/Berlin')).toISOString(), '2025-03-31T00:30:00.000Z');
    assert.equal(new Date(zonedInstant('2025-03-29', '02:30', 'Europe/Berlin')).toISOString(), '2025-03-29T01:30:00.000Z');
  });

  it('folds a missed week into one occurrence and keeps manual work ready', () => {
    const t = setUp(folders, { start: '2025-03-03T07:00:00Z', member: false });
    t.ok('schedule.save', scheduleParams(t.project.id));
    t.core.scheduler.stop(); // the computer sleeps
    t.timers.now = Date.parse('2025-03-10T12:00:00Z');
    t.core.scheduler.start();
    const { occurrences, schedules } = t.snapshot();
    assert.equal(occurrences.length, 1);
    assert.equal(occurrences[0].dueAt, '2025-03-03T08:00:00.000Z');
    assert.equal(occurrences[0].coveredThrough, '2025-03-10T08:00:00.000Z');
    assert.equal(occurrences[0].status, 'ready');
    assert.equal(occurrences[0].dispatchState, undefined, 'no member: ready for an agent');
    assert.equal(schedules[0].nextDueAt, '2025-03-11T08:00:00.000Z');
  });

  it('runs a member loop to completion and brings a suggestion into each target', () => {
    const t = setUp(folders);
    const target = t.collections[0];
    t.ok('schedule.save', scheduleParams(t.project.id, { assignedMemberId: t.memberId, targets: [target.id] }));
    t.timers.advance(60 * 60 * 1000 + 10);
    let [occurrence] = t.snapshot().occurrences;
    assert.equal(occurrence.dispatchState, 'connecting');
    t.timers.advance(STEP);
    [occurrence] = t.snapshot().occurrences;
    assert.equal(occurrence.dispatchState, 'running');
    assert.ok(occurrence.conversationId);
    t.timers.advance(STEP);
    [occurrence] = t.snapshot().occurrences;
    assert.equal(occurrence.status, 'completed');
    assert.equal(occurrence.resultOutcome, 'completed_with_changes');
    const suggestions = t.snapshot().entries.filter((entry) => entry.collectionId === target.id && entry.suggestion === 'pending');
    assert.equal(suggestions.length, 1);
    const state = t.ok('team.state', { memberId: t.memberId, conversationId: occurrence.conversationId });
    assert.equal(state.conversationId, occurrence.conversationId);
  });

  it('holds, pauses, stops, retries and asks', () => {
    const t = setUp(folders);
    const schedule = t.ok('schedule.save', scheduleParams(t.project.id, { assignedMemberId: t.memberId, notes: 'Which pages matter?' }));
    t.ok('team.maintenance.pause', { memberId: t.memberId, paused: true });
    t.timers.advance(60 * 60 * 1000 + 10);
    let [occurrence] = t.snapshot().occurrences;
    assert.equal(occurrence.dispatchState, 'queued');
    assert.match(occurrence.dispatchDetail, /paused/);
    t.ok('team.maintenance.pause', { memberId: t.memberId, paused: false });
    t.timers.advance(10);
    [occurrence] = t.snapshot().occurrences;
    assert.equal(occurrence.dispatchState, 'connecting');
    t.timers.advance(STEP);
    const reassign = t.call('schedule.save', { ...scheduleParams(t.project.id), id: schedule.id, expectedRevision: t.snapshot().schedules[0].revision });
    assert.equal(reassign.error.message, 'Stop the running work before reassigning this task.');
    t.timers.advance(STEP);
    [occurrence] = t.snapshot().occurrences;
    assert.equal(occurrence.dispatchState, 'waiting', 'notes ending in a question wait for an answer');
    t.ok('team.stop', { memberId: t.memberId });
    [occurrence] = t.snapshot().occurrences;
    assert.equal(occurrence.dispatchState, 'stopped');
    assert.match(t.call('maintenance.attention', { occurrenceId: occurrence.id, expectedRevision: occurrence.revision - 1, dismissed: true }).error.message, /changed/);
    const dismissed = t.ok('maintenance.attention', { occurrenceId: occurrence.id, expectedRevision: occurrence.revision, dismissed: true });
    assert.ok(dismissed.attentionDismissedAt);
    t.ok('team.maintenance.retry', { occurrenceId: occurrence.id });
    [occurrence] = t.snapshot().occurrences;
    assert.equal(occurrence.dispatchState, 'queued');
    assert.equal(occurrence.attentionDismissedAt, undefined);
  });

  it('flags a revoked member and an attention word', () => {
    const t = setUp(folders);
    t.ok('schedule.save', scheduleParams(t.project.id, { assignedMemberId: t.memberId, notes: 'The build is broken, look.' }));
    t.timers.advance(60 * 60 * 1000 + 10 + 2 * STEP);
    const [occurrence] = t.snapshot().occurrences;
    assert.equal(occurrence.dispatchState, 'needs_attention');
  });
});

describe('a loop that asks a question', () => {
  const folders = [];
  after(() => folders.forEach(removeDir));

  // A run that asked and a second loop of the same member, queued behind it.
  function asked() {
    const t = setUp(folders);
    t.ok('schedule.save', scheduleParams(t.project.id, { assignedMemberId: t.memberId, notes: 'Which pages matter?' }));
    t.ok('schedule.save', scheduleParams(t.project.id, { assignedMemberId: t.memberId, title: 'Tidy the backlog', localTime: '09:01' }));
    t.timers.advance(60 * 60 * 1000 + 10 + 2 * STEP + 60 * 1000);
    const occurrence = (title) => t.snapshot().occurrences.find((other) => other.title === title);
    assert.equal(occurrence('Check the docs').dispatchState, 'waiting');
    assert.equal(occurrence('Tidy the backlog').dispatchState, 'queued');
    return { t, occurrence, asking: occurrence('Check the docs') };
  }

  it('counts as needing input until the owner answers, then goes on and lets the next loop start', () => {
    const { t, occurrence, asking } = asked();
    const summary = () => t.ok('team.overview', {}).members.find((member) => member.id === t.memberId);
    const conversation = () => summary().conversations.find((other) => other.id === asking.conversationId);
    assert.equal(summary().needsInputCount, 1);
    assert.equal(conversation().needsInput, true);
    assert.deepEqual(conversation().inputReasons, ['Answer for Check the docs']);

    t.ok('team.send', { memberId: t.memberId, conversationId: asking.conversationId, text: 'The pricing pages.' });
    assert.equal(occurrence('Check the docs').dispatchState, 'running');
    assert.equal(summary().needsInputCount, 0);
    t.timers.advance(STEP);
    assert.equal(occurrence('Check the docs').status, 'completed');
    const messages = t.ok('team.state', { memberId: t.memberId, conversationId: asking.conversationId }).messages;
    assert.equal(messages.filter((message) => /which of these/.test(message.text)).length, 1, 'it asks once');
    assert.equal(messages.at(-1).text, 'Checked; nothing needed changing.');
    t.timers.advance(60 * 1000 + 2 * STEP);
    assert.equal(occurrence('Tidy the backlog').status, 'completed', 'the next loop is no longer stuck');
  });

  it('goes on after a restart, and does not keep its project from being deleted', () => {
    const { t, asking } = asked();
    t.core.scheduler.stop();
    t.core.agent.stop();
    const again = loopCore(t.dataDir, t.timers);
    again.ok('team.send', { memberId: t.memberId, conversationId: asking.conversationId, text: 'The pricing pages.' });
    t.timers.advance(STEP);
    assert.equal(again.snapshot().occurrences.find((other) => other.id === asking.id).status, 'completed');

    const second = setUp(folders);
    second.ok('schedule.save', scheduleParams(second.project.id, { assignedMemberId: second.memberId, notes: 'Which pages matter?' }));
    second.timers.advance(60 * 60 * 1000 + 10 + 2 * STEP);
    assert.equal(second.snapshot().occurrences[0].dispatchState, 'waiting');
    const preview = second.ok('project.deletion', { projectId: second.project.id });
    assert.equal(preview.blocker, undefined, 'a question can wait for ever; it goes with the project');
    second.ok('project.remove', { id: second.project.id, expectedRevision: second.project.revision, confirmation: 'Website', draftEntryIds: [] });
    assert.equal(second.core.workspace.state.occurrences.length, 0);
    again.core.scheduler.stop();
    second.core.scheduler.stop();
  });
});

describe('a loop cut off by a crash', () => {
  const folders = [];
  after(() => folders.forEach(removeDir));

  it('reads needs_attention after the restart', () => {
    const t = setUp(folders);
    t.ok('schedule.save', scheduleParams(t.project.id, { assignedMemberId: t.memberId }));
    t.timers.advance(60 * 60 * 1000 + 10 + STEP);
    assert.equal(t.snapshot().occurrences[0].dispatchState, 'running');
    // No clean exit: the folder is opened again as after kill -9.
    t.core.scheduler.stop();
    t.core.agent.stop();
    const again = loopCore(t.dataDir, t.timers);
    const [occurrence] = again.snapshot().occurrences;
    assert.equal(occurrence.dispatchState, 'needs_attention');
    assert.match(occurrence.dispatchDetail, /stopped while this run/);
    again.core.scheduler.stop();
  });
});

describe('loops on the real core', () => {
  it('saves a loop and retries a run', async () => {
    const core = new CoreProcess({ env: { KELM_LOOP_STEP_MS: '20' } });
    try {
      const fixture = await projectFixture(core);
      const saved = await core.ok('schedule.save', scheduleParams(fixture.project.id, { startDate: '2025-01-06', recurrence: 'once', localTime: '00:00' }));
      assert.equal(saved.nextDueAt, undefined, 'a once task in the past is spent');
      const snapshot = await core.snapshot(fixture.project.id);
      assert.equal(snapshot.schedules.length, 1);
      const refused = await core.call('team.maintenance.retry', { occurrenceId: 'none' });
      assert.equal(refused.ok, false);
    } finally {
      await core.stop();
      removeDir(core.dataDir);
    }
  });
});

describe('the loops fixture', () => {
  it('loads every kept dispatch state and a live claim, and retries a fixture run', async () => {
    const dataDir = tempDir();
    const fixture = writeLoopsFixture(dataDir, { now: new Date().toISOString() });
    const core = new CoreProcess({ dataDir, env: { KELM_LOOP_STEP_MS: '20' } });
    try {
      const { occurrences } = await core.snapshot(fixture.projectId);
      assert.equal(core.ownStderr, '', 'the core loads the folder without repairs');
      const states = occurrences.map((occurrence) => occurrence.dispatchState ?? occurrence.status);
      assert.deepEqual(states.sort(), ['completed', 'needs_attention', 'queued', 'ready', 'ready', 'stopped', 'waiting']);
      const claimed = byId(occurrences, fixture.occurrences.claimed);
      assert.ok(Date.parse(claimed.claimExpiresAt) > Date.now(), 'the claim is live');
      assert.equal(claimed.actorName, 'Outside agent');
      // The member is busy with the waiting run: the retried one queues, saying why.
      await core.ok('team.maintenance.retry', { occurrenceId: fixture.occurrences.needs_attention });
      let retried;
      // The scheduler looks at the queue right after the retry's change.
      for (let attempt = 0; attempt < 200 && !retried?.dispatchDetail; attempt += 1) {
        if (attempt > 0) await new Promise((resolve) => setTimeout(resolve, 10));
        retried = byId((await core.snapshot(fixture.projectId)).occurrences, fixture.occurrences.needs_attention);
      }
      assert.equal(retried.dispatchState, 'queued');
      assert.match(retried.dispatchDetail, /Docs Keeper to finish/);
    } finally {
      await core.stop();
      removeDir(dataDir);
    }
  });
});

describe('the missed loops', () => {
  const folders = [];
  after(() => folders.forEach(removeDir));

  it('are there on any day of the week, each in its state, and never come again', () => {
    const frozen = { setTimeout: () => 0, clearTimeout: () => {} };
    // A Saturday, a Sunday, a Monday just after midnight and a Friday just before it.
    for (const now of ['2025-03-08T12:00:00Z', '2025-03-09T23:30:00Z', '2025-03-10T00:05:00Z', '2025-03-14T23:55:00Z']) {
      const dataDir = tempDir();
      folders.push(dataDir);
      writeMissedLoops(dataDir, { now: Date.parse(now) });
      // The next core starts a minute later, its scheduler looking.
      const core = coreInProcess(dataDir, { clock: () => new Date(Date.parse(now) + 60000), agentStepMs: null, schedulerTimers: frozen });
      try {
        const snapshot = core.ok('system.snapshot', {});
        const runs = snapshot.occurrences.map((run) => [run.title, run.dispatchState ?? run.status, run.result]);
        assert.deepEqual(runs.sort(), [
          ['Check the changelog', 'needs_attention', ''],
          ['Check the docs', 'completed', 'Checked; nothing needed changing.'],
          ['Read the support inbox', 'ready', ''],
        ], now);
        assert.ok(snapshot.occurrences.every((run) => Date.parse(run.dueAt) < Date.parse(now)), now);
        assert.deepEqual(snapshot.schedules.map((schedule) => schedule.nextDueAt), [undefined, undefined, undefined], now);
      } finally {
        core.scheduler.stop();
        core.agent.stop();
        core.workspace.close();
      }
    }
  });
});
