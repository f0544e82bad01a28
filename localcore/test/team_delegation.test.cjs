'use strict';
// The Chief of Staff hands "ask <name> to …" to that member and records the outcome.
const { describe, it, after, tempDir, removeDir } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { teamCore, memberParams, FakeTimers } = require('../test-support/team.cjs');

function setUp(dirs, timers = new FakeTimers()) {
  const dataDir = tempDir();
  dirs.push(dataDir);
  const t = teamCore(dataDir, timers);
  const project = t.ok('project.create', { name: 'Website', timezone: 'Europe/Berlin' });
  const { memberId } = t.ok('team.save', memberParams(project.id, { name: 'Ada' }));
  const { repositoryPath } = t.ok('team.chief.defaults', {});
  const { memberId: chiefId } = t.ok('team.save', memberParams(null, { role: 'chief_of_staff', name: 'Chief of Staff', repositoryPath }));
  return { dataDir, ...t, memberId, chiefId, projectId: project.id };
}

function tell(s, text) {
  s.ok('team.send', { memberId: s.chiefId, text });
}

describe('delegated messages', () => {
  const dirs = [];
  after(() => dirs.forEach(removeDir));

  it('hands the text to the member, which answers, and records it as delivered for both', () => {
    const s = setUp(dirs);
    tell(s, 'Please ask Ada to update the changelog');
    s.timers.advance(600); // the Chief of Staff's first step hands the work on
    const [delivering] = s.ok('team.deliveries', { memberId: s.chiefId }).deliveries;
    assert.equal(delivering.status, 'delivering');
    assert.equal(delivering.text, 'update the changelog');
    assert.equal(delivering.targetMemberId, s.memberId);
    const state = s.ok('team.state', { memberId: s.memberId });
    assert.equal(delivering.targetConversationId, state.conversationId);
    assert.equal(delivering.sessionUrl, `kelm://team/${s.memberId}/${state.conversationId}`);
    const handed = state.messages.find((message) => message.kind === 'userMessage');
    assert.equal(handed.label, 'Chief of Staff');
    assert.equal(handed.text, 'update the changelog');

    s.timers.advance(10000);
    assert.ok(s.ok('team.state', { memberId: s.memberId }).messages.some((message) => message.kind === 'agentMessage' && message.status === 'completed'));
    for (const memberId of [s.chiefId, s.memberId]) {
      const [delivery] = s.ok('team.deliveries', { memberId }).deliveries;
      assert.deepEqual([delivery.status, delivery.detail], ['delivered', '']);
      assert.deepEqual(Object.keys(delivery).sort(), ['detail', 'requestId', 'sessionUrl', 'sourceMemberId', 'status', 'targetConversationId', 'targetMemberId', 'text']);
    }
    assert.equal(s.call('team.delivery.retry', { requestId: s.ok('team.deliveries', { memberId: s.chiefId }).deliveries[0].requestId }).error.message, 'Only a failed, stopped or unconfirmed message can be sent again.');
  });

  const failures = [
    ['an unknown member', (s) => tell(s, 'ask Grace to review the plan'), /No Team member is named “Grace”/],
    ['a revoked member', (s) => { s.core.workspace.state.teamMembers.find((m) => m.id === s.memberId).revoked = true; tell(s, 'ask Ada to review the plan'); }, /connection was revoked/],
    ['agent access off', (s) => { s.core.workspace.state.agentAccess = false; tell(s, 'ask ada to review the plan'); }, /Agent access is off/],
  ];
  for (const [name, act, detail] of failures) {
    it(`fails with a detail for ${name}`, () => {
      const s = setUp(dirs);
      act(s);
      s.timers.advance(600);
      const [delivery] = s.ok('team.deliveries', { memberId: s.chiefId }).deliveries;
      assert.equal(delivery.status, 'failed');
      assert.match(delivery.detail, detail);
    });
  }

  it('records a stopped turn, hands it over again on retry, and lists newest first', () => {
    const s = setUp(dirs);
    tell(s, 'ask Ada to rename the build script');
    s.timers.advance(600);
    s.ok('team.stop', { memberId: s.memberId });
    const [stopped] = s.ok('team.deliveries', { memberId: s.memberId }).deliveries;
    assert.equal(stopped.status, 'stopped');

    s.timers.advance(10000);
    tell(s, 'ask Nobody to do anything');
    s.timers.advance(600);
    const listed = s.ok('team.deliveries', { memberId: s.chiefId }).deliveries;
    assert.deepEqual(listed.map((delivery) => delivery.status), ['failed', 'stopped']);
    // The member's own list holds only what reached it.
    assert.equal(s.ok('team.deliveries', { memberId: s.memberId }).deliveries.length, 1);

    s.ok('team.delivery.retry', { requestId: stopped.requestId });
    s.timers.advance(10000);
    const again = s.ok('team.deliveries', { memberId: s.memberId }).deliveries[0];
    assert.deepEqual([again.requestId, again.status], [stopped.requestId, 'delivered']);
    assert.match(s.call('team.delivery.retry', { requestId: 'f4b2f7b0-0000-4000-8000-000000000000' }).error.message, /no longer listed/);
  });

  it('reads uncertain after the core is killed mid hand-over, and can be retried', () => {
    const timers = new FakeTimers();
    const first = setUp(dirs, timers);
    tell(first, 'ask Ada to migrate the database');
    timers.advance(1200); // handed over; the member's reply is under way
    assert.equal(first.ok('team.deliveries', { memberId: first.chiefId }).deliveries[0].status, 'delivering');
    // No clean close: as after kill -9, only the journal holds the hand-over.
    first.core.workspace.lock.release();

    const second = teamCore(first.dataDir, new FakeTimers(timers.now));
    const [delivery] = second.ok('team.deliveries', { memberId: first.chiefId }).deliveries;
    assert.equal(delivery.status, 'uncertain');
    assert.match(delivery.detail, /Review the conversation/);
    second.ok('team.delivery.retry', { requestId: delivery.requestId });
    second.timers.advance(10000);
    assert.equal(second.ok('team.deliveries', { memberId: first.memberId }).deliveries[0].status, 'delivered');
    second.core.workspace.close();
  });
});
