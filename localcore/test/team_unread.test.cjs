'use strict';
const { describe, it, after, removedAfter } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { randomUUID } = require('node:crypto');
const { tempDir, removeDir } = require('../test-support/harness.cjs');
const { teamCore, memberParams, teamCoreWithMember } = require('../test-support/team.cjs');

// A member with two conversations, A with three finished replies and B with one, none read yet.
function setUp() {
  const dataDir = tempDir();
  const { t, projectId, memberId } = teamCoreWithMember(dataDir);
  const a = t.ok('team.state', { memberId, historyOnly: true }).conversationId;
  const turn = (conversationId, text) => {
    t.ok('team.send', { memberId, conversationId, text });
    t.timers.advance(6000);
    assert.equal(t.ok('team.state', { memberId, conversationId, historyOnly: true }).status, 'ready');
  };
  for (const text of ['First', 'Second', 'Third']) turn(a, text);
  const b = t.ok('team.new', { memberId, conversationId: a }).id;
  turn(b, 'Elsewhere');
  return { dataDir, ...t, projectId, memberId, a, b };
}

describe('team.unread', () => {
  const fresh = removedAfter(setUp);
  const replies = (s, conversationId) =>
    s.ok('team.state', { memberId: s.memberId, conversationId, historyOnly: true }).messages.filter((message) => message.kind === 'agentMessage');

  it('answers with the replies of the asked conversation only, oldest first', () => {
    const s = fresh();
    for (const [conversationId, count] of [[s.a, 3], [s.b, 1]]) {
      const page = s.ok('team.unread', { memberId: s.memberId, conversationId, after: 0 });
      assert.deepEqual(page.messages.map((message) => message.seq), replies(s, conversationId).map((message) => message.seq));
      assert.equal(page.messages.length, count);
      assert.ok(page.messages.every((message) => message.conversationId === conversationId && message.memberId === s.memberId));
      assert.ok(page.messages.every((message) => typeof message.itemId === 'string' && message.id === undefined));
      assert.equal('nextAfter' in page, false, 'one page holds them all');
    }
  });

  it('pages by "after" and "nextAfter" until the last page, which has no cursor', () => {
    const s = fresh();
    s.core.dispatcher.teamUnreadPageSize = 2;
    const all = replies(s, s.a).map((message) => message.seq);
    const key = { memberId: s.memberId, conversationId: s.a };
    const first = s.ok('team.unread', { ...key, after: 0 });
    assert.deepEqual(first.messages.map((message) => message.seq), all.slice(0, 2));
    assert.equal(first.nextAfter, all[1]);
    const second = s.ok('team.unread', { ...key, after: first.nextAfter });
    assert.deepEqual(second.messages.map((message) => message.seq), all.slice(2));
    assert.equal('nextAfter' in second, false);
    assert.deepEqual(s.ok('team.unread', { ...key, after: all[2] }), { messages: [] });
    assert.deepEqual(s.ok('team.unread', key).messages.length, 2, 'no "after" starts at the beginning');
  });

  it('drops a reply once it is read, in its own conversation alone', () => {
    const s = fresh();
    const [reply] = s.ok('team.unread', { memberId: s.memberId, conversationId: s.b, after: 0 }).messages;
    // A has a reply with the same seq or not; the read of B's must leave A's list whole.
    s.ok('team.read', { memberId: s.memberId, conversationId: s.b, messages: [{ seq: reply.seq, contentRevision: reply.contentRevision ?? 1 }] });
    assert.deepEqual(s.ok('team.unread', { memberId: s.memberId, conversationId: s.b, after: 0 }).messages, []);
    assert.equal(s.ok('team.unread', { memberId: s.memberId, conversationId: s.a, after: 0 }).messages.length, 3);
  });

  it('refuses an unknown member or conversation and a cursor that is not a whole number', () => {
    const s = fresh();
    const other = s.ok('team.save', memberParams(s.projectId, { name: 'Other' })).memberId;
    const cases = [
      [{ memberId: randomUUID(), conversationId: s.a, after: 0 }, /no longer exists/],
      [{ memberId: other, conversationId: s.a, after: 0 }, /conversation no longer exists/],
      [{ memberId: s.memberId, conversationId: randomUUID(), after: 0 }, /conversation no longer exists/],
      [{ memberId: s.memberId, conversationId: s.a, after: -1 }, /after/],
      [{ memberId: s.memberId, conversationId: s.a, after: 'x' }, /after/],
      [{ memberId: s.memberId, conversationId: s.a, after: 1.5 }, /after/],
    ];
    for (const [params, message] of cases) {
      const reply = s.call('team.unread', params);
      assert.equal(reply.ok, false, JSON.stringify(params));
      assert.match(reply.error.message, message, JSON.stringify(params));
    }
  });
});
