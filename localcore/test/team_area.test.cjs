'use strict';
const { describe, it, after, tempDir, removeDir } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { randomUUID } = require('node:crypto');
const { FakeTimers, teamCore, memberParams, teamCoreWithMember } = require('../test-support/team.cjs');

const PNG = Buffer.from('89504e470d0a1a0a0000000d4948445200000002000000030806000000', 'hex');

function setUp() {
  const dataDir = tempDir();
  const { t, projectId, memberId } = teamCoreWithMember(dataDir);
  const state = t.ok('team.state', { memberId, historyOnly: true });
  return { dataDir, ...t, projectId, memberId, conversationId: state.conversationId };
}

describe('the Team area of the stand-in core', () => {
  const dirs = [];
  after(() => dirs.forEach(removeDir));
  const fresh = () => {
    const s = setUp();
    dirs.push(s.dataDir);
    return s;
  };

  it('adds a member with a first conversation that starts disconnected, on the default account', () => {
    const s = fresh();
    const [member] = s.ok('team.list', { projectId: s.projectId }).members;
    assert.equal(member.id, s.memberId);
    assert.deepEqual(member.capabilities, ['project.read']);
    assert.equal(s.ok('team.list', { projectId: null }).members.length, 0);
    const state = s.ok('team.state', { memberId: s.memberId, conversationId: s.conversationId });
    assert.equal(state.status, 'disconnected');
    assert.equal(state.account.type, 'chatgpt');
    assert.deepEqual(state.codexAccounts.map((account) => account.id), ['default', 'second']);
    assert.equal(s.ok('team.locate', { memberId: s.memberId, conversationId: s.conversationId }).projectId, s.projectId);
    assert.equal(s.ok('system.snapshot', {}).capabilityDefinitions[0].id, 'project.read');
    assert.ok(s.ok('team.models', {}).models.some((model) => model.isDefault));
  });

  it('refuses bad parameters and stale revisions with a message a person can act on', () => {
    const s = fresh();
    const key = { memberId: s.memberId, conversationId: s.conversationId };
    const member = s.ok('team.list', { projectId: s.projectId }).members[0];
    const cases = [
      ['team.save', memberParams(s.projectId, { name: '  ' }), /Give the member a name/],
      ['team.save', memberParams(s.projectId, { capabilities: ['root'] }), /unknown action "root"/],
      ['team.save', memberParams(s.projectId, { executionAccess: 'everything' }), /restricted, workspace or full/],
      ['team.save', { ...memberParams(s.projectId), id: s.memberId, expectedRevision: member.revision + 5 }, /changed elsewhere/],
      ['team.rename', { memberId: s.memberId, name: 'Ada', expectedRevision: 0 }, /changed elsewhere/],
      ['team.send', { ...key, text: '   ' }, /Write a message/],
      ['team.send', { ...key, text: 'Hi', attachmentIds: [randomUUID()] }, /no longer available/],
      ['team.send', { ...key, text: 5 }, /must be text/],
      ['team.state', { memberId: randomUUID() }, /no longer exists/],
      ['team.state', { memberId: s.memberId, conversationId: randomUUID() }, /conversation no longer exists/],
      ['team.respond', { ...key, approvalId: randomUUID(), approve: true, answers: {} }, /already answered/],
      ['team.attachment.import', { ...key, dataBase64: Buffer.from('GIF89a not an image').toString('base64'), name: 'x.gif' }, /Only PNG and JPEG/],
      ['team.attachment.import', { ...key, dataBase64: '%%%', name: 'x.png' }, /could not be read/],
      ['team.read', { ...key, messages: [{ seq: 'one' }] }, /whole-number/],
      ['team.prompts.save', { memberId: s.memberId, expectedRevision: 9, prompts: [] }, /changed elsewhere/],
    ];
    for (const [method, params, message] of cases) {
      const reply = s.call(method, params);
      assert.equal(reply.ok, false, method);
      assert.match(reply.error.message, message, method);
    }
  });

  it('works through a turn on the clock: activity, a growing reply, then ready a second later', () => {
    const s = fresh();
    const key = { memberId: s.memberId, conversationId: s.conversationId };
    const image = s.ok('team.attachment.import', { ...key, dataBase64: PNG.toString('base64'), name: 'shot.png' });
    assert.deepEqual([image.width, image.height, image.mimeType], [2, 3, 'image/png']);
    const before = s.events();
    s.ok('team.send', { ...key, text: 'Look at the login page', attachmentIds: [image.id] });
    assert.ok(s.events() > before, 'the send is announced');
    const read = () => s.ok('team.state', { ...key, historyOnly: true });
    assert.equal(read().status, 'working');
    assert.deepEqual(read().draftAttachments, []);
    assert.equal(read().messages[0].attachments[0].id, image.id);

    const seen = [];
    for (let i = 0; i < 8; i += 1) {
      s.timers.advance(500);
      const state = read();
      const reply = state.messages.find((message) => message.kind === 'agentMessage');
      seen.push(`${state.status}:${reply ? reply.status : '-'}`);
    }
    assert.deepEqual(
      seen.filter((step, index) => step !== seen[index - 1]),
      ['working:-', 'working:inProgress', 'working:completed', 'ready:completed'],
    );
    const kinds = read().messages.map((message) => message.kind);
    assert.deepEqual(kinds, ['userMessage', 'commandExecution', 'agentMessage']);
    assert.equal(read().unreadCount, 1);
    s.ok('team.readAll', { ...key, throughSeq: 3 });
    assert.equal(read().unreadCount, 0);
    assert.equal(s.ok('team.list', { projectId: s.projectId }).members[0].status, 'ready');
  });

  it('asks what the message calls for and goes on after the answer, masking secrets', () => {
    const cases = [
      ['Ask me a question about it', 'question', { direction: 'Fix the bug first' }, 'Fix the bug first'],
      ['I need the secret token', 'question', { secret: 'hunter2' }, '••••••'],
      ['Please get approval to run tests', 'commandExecution', {}, null],
      ['Answer me later, async', 'asyncQuestion', { timing: 'Yes' }, 'Yes'],
    ];
    for (const [text, kind, answers, stored] of cases) {
      const s = fresh();
      const key = { memberId: s.memberId, conversationId: s.conversationId };
      s.ok('team.send', { ...key, text });
      s.timers.advance(500);
      let state = s.ok('team.state', key);
      assert.equal(state.status, 'waiting', text);
      const [approval] = state.approvals;
      assert.equal(approval.kind, kind, text);
      if (kind === 'question') assert.match(s.call('team.respond', { ...key, approvalId: approval.id, approve: true, answers: {} }).error.message, /Answer "/);
      s.ok('team.respond', { ...key, approvalId: approval.id, approve: true, answers });
      s.timers.advance(5000);
      state = s.ok('team.state', key);
      assert.equal(state.status, 'ready', text);
      assert.deepEqual(state.approvals, []);
      const question = state.messages.find((message) => message.kind === 'question');
      if (stored !== null) assert.equal(Object.values(JSON.parse(question.questions).answers)[0], stored, text);
      assert.ok(state.messages.some((message) => message.kind === 'agentMessage' && message.status === 'completed'), text);
    }
  });

  it('hits the usage limit with a warning and a next account, and draws diagrams', () => {
    const s = fresh();
    const key = { memberId: s.memberId, conversationId: s.conversationId };
    s.ok('team.send', { ...key, text: 'Keep going until the usage limit' });
    s.timers.advance(3000);
    let state = s.ok('team.state', key);
    assert.ok(state.messages.some((message) => message.label === 'Usage limit reached'));
    assert.match(state.accountWarning.message, /usage limit/);
    assert.equal(state.nextCodexAccount.id, 'second');
    s.ok('team.accounts.switchEligible', key);
    state = s.ok('team.state', key);
    assert.equal(state.codexAccountId, 'second');
    assert.equal(state.accountWarning, undefined);

    s.ok('team.send', { ...key, text: 'Draw a diagram' });
    s.timers.advance(5000);
    state = s.ok('team.state', key);
    assert.match(state.messages.at(-1).text, /```mermaid/);
  });

  it('pages history by about a hundred with nextBefore, and "before": 1 gives none', () => {
    const s = fresh();
    const key = { memberId: s.memberId, conversationId: s.conversationId };
    for (let i = 0; i < 40; i += 1) {
      s.ok('team.send', { ...key, text: `Message ${i}` });
      s.timers.advance(5000);
    }
    const newest = s.ok('team.state', { ...key, historyOnly: true });
    assert.equal(newest.messages.length, 100);
    assert.equal(newest.nextBefore, newest.messages[0].seq);
    const older = s.ok('team.state', { ...key, before: newest.nextBefore });
    assert.equal(older.messages.at(-1).seq, newest.nextBefore - 1);
    assert.equal(older.messages.length, 20);
    assert.equal(older.nextBefore, undefined);
    assert.deepEqual(s.ok('team.state', { ...key, before: 1 }).messages, []);
  });

  it('marks a turn cut off by a restart interrupted and keeps everything else', () => {
    const dataDir = tempDir();
    dirs.push(dataDir);
    const timers = new FakeTimers();
    const first = teamCore(dataDir, timers);
    const projectId = first.ok('project.create', { name: 'Website', timezone: 'Europe/Berlin' }).id ?? first.ok('system.snapshot', {}).projectId;
    const { memberId } = first.ok('team.save', memberParams(projectId));
    const { conversationId } = first.ok('team.state', { memberId });
    first.ok('team.send', { memberId, conversationId, text: 'Refactor the parser' });
    timers.advance(1000); // the reply is in progress
    assert.equal(first.ok('team.state', { memberId }).messages.at(-1).status, 'inProgress');
    // No clean close: as after kill -9, only the journal holds the turn.
    first.core.workspace.lock.release();

    const second = teamCore(dataDir, new FakeTimers(timers.now));
    const state = second.ok('team.state', { memberId, conversationId });
    assert.equal(state.status, 'ready');
    assert.equal(state.messages[0].text, 'Refactor the parser');
    assert.equal(state.messages.at(-1).status, 'interrupted');
    second.core.workspace.close();
  });

  it('removes a member with its conversations and messages', () => {
    const s = fresh();
    const member = s.ok('team.list', { projectId: s.projectId }).members[0];
    s.ok('team.send', { memberId: s.memberId, conversationId: s.conversationId, text: 'Hello' });
    s.ok('team.remove', { memberId: s.memberId, expectedRevision: member.revision });
    assert.deepEqual(s.ok('team.list', { projectId: s.projectId }).members, []);
    assert.equal(s.core.workspace.state.teamMessages.length, 0);
    assert.equal(s.core.workspace.state.teamConversations.length, 0);
    s.timers.advance(5000); // a timer of the removed conversation does nothing
  });
});
