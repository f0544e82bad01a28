'use strict';
// What the stand-in core gives the activity dock: attention items and Work requests in the overview, unread
// replies a page at a time, reminders of questions left unanswered, answering and withdrawing a run's
// request, and the workspace problem with its remedies. Each change survives a kill -9.
const { describe, it, coreInProcess, tempDirsRemovedAfter } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { randomUUID } = require('node:crypto');
const { FakeTimers, teamCore, teamCoreWithMember, memberParams } = require('../test-support/team.cjs');
const { makeRepository, settle, settleOk, waitFor } = require('../test-support/git.cjs');

const dir = tempDirsRemovedAfter();
const overviewOf = (t, conversationId) =>
  t.ok('team.overview', {}).members.flatMap((member) => member.conversations).find((conversation) => conversation.id === conversationId);

describe('the overview and unread replies for the dock', () => {
  it('gives each conversation its attention items and Work requests, and a reply key that follows the latest reply', () => {
    const { t, memberId } = teamCoreWithMember(dir());
    const conversationId = t.ok('team.state', { memberId }).conversationId;
    let summary = overviewOf(t, conversationId);
    assert.deepEqual([summary.attentionItems, summary.workFeedback], [[], []]);
    t.ok('team.send', { memberId, conversationId, text: 'Hello' });
    t.timers.advance(6000);
    summary = overviewOf(t, conversationId);
    assert.equal(summary.unreadCount, 1);
    const before = summary.replyKey;
    t.core.dispatcher.perform((change) => {
      const reply = change.ws.state.teamMessages.find((message) => message.conversationId === conversationId && message.kind === 'agentMessage');
      reply.text += ' And more.';
      change.ws.noteWrite(reply);
      change.ws.markChanged('team.changed');
    });
    assert.notEqual(overviewOf(t, conversationId).replyKey, before, 'a reply that grows changes the key');
    t.core.workspace.close();
  });

  it('pages the named conversation alone, 10 a page, with a cursor only while more remain', () => {
    const { t, memberId } = teamCoreWithMember(dir());
    const a = t.ok('team.state', { memberId }).conversationId;
    for (let index = 0; index < 11; index += 1) {
      t.ok('team.send', { memberId, conversationId: a, text: `Message ${index}` });
      t.timers.advance(6000);
    }
    const b = t.ok('team.new', { memberId, conversationId: a }).id;
    t.ok('team.send', { memberId, conversationId: b, text: 'Elsewhere' });
    t.timers.advance(6000);
    const first = t.ok('team.unread', { memberId, conversationId: a, after: 0 });
    assert.equal(first.messages.length, 10);
    assert.ok(first.messages.every((message) => message.conversationId === a));
    const second = t.ok('team.unread', { memberId, conversationId: a, after: first.nextAfter });
    assert.equal(second.messages.length, 1);
    assert.equal('nextAfter' in second, false);
    assert.equal(t.ok('team.unread', { memberId, conversationId: b, after: 0 }).messages.length, 1);
    t.core.workspace.close();
  });

  it('makes a pending question a reminder only after two minutes unanswered', () => {
    const { t, memberId } = teamCoreWithMember(dir());
    const conversationId = t.ok('team.state', { memberId }).conversationId;
    t.ok('team.send', { memberId, conversationId, text: 'Ask me a question about the release' });
    t.timers.advance(600);
    assert.equal(overviewOf(t, conversationId).needsInput, true);
    assert.deepEqual(overviewOf(t, conversationId).attentionItems, []);
    t.timers.advance(119 * 1000);
    assert.deepEqual(overviewOf(t, conversationId).attentionItems, []);
    t.timers.advance(1000);
    const [reminder] = overviewOf(t, conversationId).attentionItems;
    assert.equal(reminder.kind, 'question');
    assert.equal(reminder.acknowledged, false);
    t.core.workspace.close();
  });
});

// A run started with a member in a conversation, whose second step ends in a question.
function workCore(dataDir = dir()) {
  let now = Date.parse('2025-03-03T09:00:00.000Z');
  const core = coreInProcess(dataDir, { clock: () => new Date(now), agentStepMs: null });
  const tick = () => {
    now += 3000;
    core.agent.tick();
  };
  return { core, tick, dataDir };
}

function startWaitingRun(env) {
  const { core, tick } = env;
  const project = core.ok('project.create', { name: 'Agents', timezone: 'Europe/Berlin' });
  const [collection] = core.ok('system.snapshot', { projectId: project.id }).collections;
  const step = (title, instructions = '') => ({ title, instructions, requireApproval: false, groupId: null, fields: [] });
  core.ok('workflow.save', { collectionId: collection.id, expectedRevision: collection.revision, groups: [], steps: [step('Build'), step('Ask', 'Which colour?'), step('Ship')] });
  const entry = core.ok('entry.create', { id: randomUUID(), collectionId: collection.id, title: 'Paint the door', parentId: null, beforeId: null, placement: 'backlog' });
  const { memberId } = core.ok('team.save', memberParams(project.id, { capabilities: ['project.read', 'work.execute'] }));
  const launch = core.ok('team.startTasks', {
    requestId: randomUUID().toUpperCase(),
    projectId: project.id,
    memberId,
    entries: [{ id: entry.id, expectedRevision: entry.revision }],
    instructions: '',
  });
  for (let index = 0; index < 4; index += 1) tick();
  const [run] = core.ok('system.snapshot', { projectId: project.id }).runs;
  return { ...launch, run, project };
}

describe('Work requests in a conversation', () => {
  it('asks for feedback while the run waits, and an answer from the dock moves the run on', () => {
    const env = workCore();
    const { memberId, conversationId, run } = startWaitingRun(env);
    assert.equal(run.status, 'waiting');
    const summary = overviewOf(env.core, conversationId);
    assert.deepEqual(summary.workFeedback.map((request) => [request.runId, request.kind, request.question, request.title]), [
      [run.id, 'feedback', 'Which colour?', 'Paint the door'],
    ]);
    assert.equal(summary.needsInput, true);
    const work = summary.attentionItems.find((item) => item.kind === 'work');
    assert.deepEqual([work.runId, typeof work.revision], [run.id, 'number']);

    env.core.ok('team.send', { memberId, conversationId, text: `Feedback on Paint the door (run ${run.id}):\nWhich colour?\n\nBlue` });
    const moved = env.core.ok('system.snapshot', { projectId: run.projectId ?? env.core.ok('system.snapshot', {}).projectId }).runs.find((candidate) => candidate.id === run.id);
    assert.equal(moved.status, 'active');
    assert.deepEqual(overviewOf(env.core, conversationId).workFeedback, []);
    env.core.agent.stop();
    env.core.workspace.close();
  });

  it('withdraws a request at its revision only, leaving the run unfinished, and keeps that after a kill', () => {
    const env = workCore();
    const { memberId, conversationId, run } = startWaitingRun(env);
    const work = overviewOf(env.core, conversationId).attentionItems.find((item) => item.kind === 'work');
    const key = { memberId, conversationId, runId: run.id };
    const cases = [
      [{ ...key, expectedRevision: work.revision + 1 }, /changed since you opened it/],
      [{ ...key, runId: randomUUID(), expectedRevision: work.revision }, /already answered or withdrawn/],
      [{ memberId, conversationId, expectedRevision: work.revision }, /runId/],
    ];
    for (const [params, message] of cases) assert.match(env.core.call('team.work.withdraw', params).error.message, message);
    assert.equal(overviewOf(env.core, conversationId).workFeedback.length, 1, 'a refusal changes nothing');

    const events = env.core.lines.filter((line) => line.event === 'team.changed').length;
    env.core.ok('team.work.withdraw', { ...key, expectedRevision: work.revision });
    assert.ok(env.core.lines.filter((line) => line.event === 'team.changed').length > events);
    env.core.agent.stop();
    env.core.workspace.lock.release(); // as after kill -9: only the journal holds the change
    const again = workCore(env.dataDir);
    const summary = overviewOf(again.core, conversationId);
    assert.deepEqual(summary.workFeedback, []);
    assert.equal(summary.attentionItems.some((item) => item.kind === 'work'), false);
    assert.equal(again.core.ok('system.snapshot', { projectId: run.projectId ?? again.core.ok('system.snapshot', {}).projectId }).runs[0].status, 'waiting');
    again.core.agent.stop();
    again.core.workspace.close();
  });
});

describe('the workspace problem', () => {
  async function worktreeCore() {
    const folder = makeRepository(dir());
    const timers = new FakeTimers();
    const t = teamCore(dir(), timers);
    const projectId = t.ok('project.create', { name: 'Website', timezone: 'Europe/Berlin' }).id;
    const { memberId } = t.ok('team.save', memberParams(projectId, { repositoryPath: folder }));
    const member = t.ok('team.list', { projectId }).members[0];
    await settleOk(t, 'team.worktrees.configure', { memberId, enabled: true, expectedRevision: member.revision });
    const { id } = t.ok('team.new', { memberId });
    await waitFor(() => !t.core.workspace.state.teamConversations.find((record) => record.id === id).worktreePending, 'the checkout');
    return { t, folder, key: { memberId, conversationId: id } };
  }

  it('creates a worktree folder and offers mark-as-removed once it is deleted', async () => {
    const { t, key } = await worktreeCore();
    const fine = t.ok('team.workspace.problem', key);
    assert.ok(fs.existsSync(fine.path), 'the worktree folder is made');
    assert.deepEqual([fine.problem, fine.canMarkRemoved, fine.restorable], [undefined, false, false]);

    fs.rmSync(fine.path, { recursive: true });
    const missing = t.ok('team.workspace.problem', key);
    assert.match(missing.problem, /missing/);
    assert.deepEqual([missing.canMarkRemoved, missing.restorable], [true, false]);
    const broken = overviewOf(t, key.conversationId);
    assert.equal(broken.attentionItems.filter((item) => item.kind === 'workspace').length, 1);
    assert.deepEqual([broken.needsInput, broken.inputReasons], [true, ['The workspace folder of this conversation is missing']], 'the dock can open it');
    assert.match(broken.inputKey, /^workspace-missing:/);

    assert.match(t.call('team.workspace.markRemoved', { ...key, confirmedPath: '/elsewhere' }).error.message, /not the one you reviewed/);
    assert.match(t.call('team.workspace.markRemoved', key).error.message, /confirmedPath/);
    t.ok('team.workspace.markRemoved', { ...key, confirmedPath: missing.path });
    const cleared = t.ok('team.workspace.problem', key);
    assert.deepEqual([cleared.problem, cleared.canMarkRemoved], [undefined, false]);
    const repaired = overviewOf(t, key.conversationId);
    assert.equal(repaired.attentionItems.some((item) => item.kind === 'workspace'), false);
    assert.equal(repaired.needsInput, false);
    t.core.workspace.close();
  });

  it('restores a deleted worktree from its branch once a turn has finished', async () => {
    const { t, key } = await worktreeCore();
    t.ok('team.send', { ...key, text: 'Hello' });
    t.timers.advance(6000);
    const folder = t.ok('team.workspace.problem', key).path;
    fs.rmSync(folder, { recursive: true });
    assert.equal(t.ok('team.workspace.problem', key).restorable, true);
    assert.equal((await settle(t, 'team.workspace.restore', key)).ok, true);
    assert.ok(fs.existsSync(path.join(folder, 'README.md')));
    assert.equal(t.ok('team.workspace.problem', key).problem, undefined);
    t.core.workspace.close();
  });

  it('names a missing member folder without offering a remedy', () => {
    const t = teamCore(dir());
    const projectId = t.ok('project.create', { name: 'Website', timezone: 'Europe/Berlin' }).id;
    const folder = path.join(dir(), 'gone');
    fs.mkdirSync(folder);
    const { memberId } = t.ok('team.save', memberParams(projectId, { repositoryPath: folder }));
    fs.rmSync(folder, { recursive: true });
    const problem = t.ok('team.workspace.problem', { memberId });
    assert.match(problem.problem, /missing/);
    assert.deepEqual([problem.canMarkRemoved, problem.restorable], [false, false]);
    t.core.workspace.close();
  });
});
