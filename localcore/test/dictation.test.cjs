'use strict';
// Dictation brokered by the stand-in: what each method takes and refuses,
// the loopback answer in the conversation's "team.state", the words it
// carries, and the "team.changed" that tells the application to look.
const { describe, it, after, tempDir, removeDir } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { randomUUID } = require('node:crypto');
const { FakeTimers, teamCoreWithMember, memberParams } = require('../test-support/team.cjs');
const { WORDS } = require('../lib/dictation.cjs');

const OFFER = [
  'v=0',
  'o=- 1 2 IN IP4 127.0.0.1',
  's=-',
  't=0 0',
  'a=group:BUNDLE 0',
  'm=audio 9 UDP/TLS/RTP/SAVPF 111',
  'c=IN IP4 0.0.0.0',
  'a=ice-ufrag:abcd',
  'a=ice-pwd:abcdefghijklmnopqrstuvwx',
  'a=ice-options:trickle',
  'a=fingerprint:sha-256 00:11',
  'a=setup:actpass',
  'a=mid:0',
  'a=sendrecv',
  'a=rtpmap:111 opus/48000/2',
  'a=ssrc:1 cname:x',
  '',
].join('\r\n');

const dirs = [];
after(() => dirs.forEach(removeDir));

function setUp() {
  const dataDir = tempDir();
  dirs.push(dataDir);
  const { t, projectId, memberId } = teamCoreWithMember(dataDir, new FakeTimers());
  const { conversationId } = t.ok('team.state', { memberId });
  const ids = { memberId, conversationId, dictationId: randomUUID() };
  const refusal = (method, params) => {
    const reply = t.call(method, params);
    assert.equal(reply.ok, false, `${method} should be refused`);
    return reply.error.message;
  };
  // Announcements go out after the reply, as the event loop turns.
  const settle = () => new Promise((resolve) => setImmediate(resolve));
  return { ...t, projectId, ids, refusal, settle };
}

describe('starting a dictation', () => {
  it('answers the offer through the conversation state and announces it', async () => {
    const s = setUp();
    assert.equal(s.ok('team.state', s.ids).dictation, undefined);
    const before = s.events();
    assert.deepEqual(s.ok('team.dictation.start', { ...s.ids, sdp: OFFER }), {});
    await s.settle();
    assert.equal(s.events(), before + 1);
    const { dictation } = s.ok('team.state', { memberId: s.ids.memberId, conversationId: s.ids.conversationId, before: 1 });
    assert.equal(dictation.id, s.ids.dictationId);
    assert.equal(dictation.conversationId, s.ids.conversationId);
    assert.equal(typeof dictation.status, 'string');
    assert.equal(dictation.memberId, undefined, 'only the fields the application reads');
    const lines = dictation.sdp.split('\r\n');
    assert.ok(lines.includes('a=setup:active'));
    assert.ok(lines.includes('a=recvonly'));
    assert.ok(lines.includes(`a=x-kelm-words:${WORDS.join(' ')}`));
    assert.ok(lines.includes('m=audio 9 UDP/TLS/RTP/SAVPF 111'), 'the media section is mirrored');
    assert.ok(!lines.some((line) => line.startsWith('a=ssrc') || line === 'a=ice-options:trickle'));
    assert.ok(!lines.includes('a=ice-ufrag:abcd'), 'its own credentials');
    s.core.workspace.close();
  });

  it('refuses what cannot be dictated to', () => {
    const s = setUp();
    const other = s.ok('team.save', memberParams(s.projectId, { name: 'Other' })).memberId;
    const otherConversation = s.ok('team.state', { memberId: other }).conversationId;
    const cases = [
      ['an unknown member', { ...s.ids, memberId: randomUUID(), sdp: OFFER }, 'This Team member no longer exists.'],
      ['another member’s conversation', { ...s.ids, conversationId: otherConversation, sdp: OFFER }, /conversation no longer exists/],
      ['an id that is not a UUID', { ...s.ids, dictationId: 'dictation-1', sdp: OFFER }, '"dictationId" must be a UUID.'],
      ['an empty offer', { ...s.ids, sdp: '  ' }, 'The microphone page sent no connection offer. Try recording again.'],
      ['no offer', { ...s.ids }, 'The request is missing "sdp".'],
    ];
    for (const [name, params, message] of cases) {
      const refused = s.refusal('team.dictation.start', params);
      if (message instanceof RegExp) assert.match(refused, message, name);
      else assert.equal(refused, message, name);
    }
    s.ok('access.set', { enabled: false });
    assert.match(s.refusal('team.dictation.start', { ...s.ids, sdp: OFFER }), /Agent access is off/);
    s.ok('access.set', { enabled: true });
    const record = s.core.workspace.state.teamMembers.find((member) => member.id === s.ids.memberId);
    record.revoked = true;
    assert.match(s.refusal('team.dictation.start', { ...s.ids, sdp: OFFER }), /revoked/);
    assert.equal(s.ok('team.state', s.ids).dictation, undefined, 'nothing was kept');
    s.core.workspace.close();
  });
});

describe('finishing, recovering and cancelling', () => {
  it('prepares, then returns the sent text trimmed with its completeness, and forgets the dictation', () => {
    const s = setUp();
    s.ok('team.dictation.start', { ...s.ids, sdp: OFFER });
    assert.deepEqual(s.ok('team.dictation.prepareFinish', s.ids), {});
    assert.deepEqual(s.ok('team.dictation.finish', { ...s.ids, complete: false, text: '  Please review the \n' }), {
      text: 'Please review the',
      complete: false,
    });
    assert.equal(s.ok('team.state', s.ids).dictation, undefined);
    assert.match(s.refusal('team.dictation.finish', { ...s.ids, complete: true }), /no longer running/);
    s.core.workspace.close();
  });

  it('finishes without text as empty, and refuses a missing completeness or another dictation', () => {
    const s = setUp();
    s.ok('team.dictation.start', { ...s.ids, sdp: OFFER });
    assert.match(s.refusal('team.dictation.finish', { ...s.ids }), /complete/);
    assert.match(s.refusal('team.dictation.prepareFinish', { ...s.ids, dictationId: randomUUID() }), /no longer running/);
    assert.deepEqual(s.ok('team.dictation.recover', s.ids), { text: '' });
    assert.deepEqual(s.ok('team.dictation.finish', { ...s.ids, complete: true }), { text: '', complete: true });
    s.core.workspace.close();
  });

  it('cancels with the three ids, as often as asked', () => {
    const s = setUp();
    s.ok('team.dictation.start', { ...s.ids, sdp: OFFER });
    assert.deepEqual(s.ok('team.dictation.cancel', s.ids), {});
    assert.deepEqual(s.ok('team.dictation.cancel', s.ids), {});
    assert.equal(s.ok('team.state', s.ids).dictation, undefined);
    assert.match(s.refusal('team.dictation.cancel', { memberId: s.ids.memberId, conversationId: s.ids.conversationId }), /dictationId/);
    s.core.workspace.close();
  });

  it('marks a removed member’s dictation cancelled and announces it', async () => {
    const s = setUp();
    s.ok('team.dictation.start', { ...s.ids, sdp: OFFER });
    await s.settle();
    const before = s.events();
    s.ok('team.remove', { memberId: s.ids.memberId, expectedRevision: 1 });
    await s.settle();
    assert.ok(s.events() > before);
    const { stateOf } = require('../lib/dictation.cjs');
    assert.equal(stateOf(s.core.dispatcher, s.ids.conversationId).status, 'cancelled');
    s.core.workspace.close();
  });
});

describe('the conversation of a voice note', () => {
  it('is the member’s latest conversation', () => {
    const s = setUp();
    assert.deepEqual(s.ok('team.dictation.target', { memberId: s.ids.memberId }), { conversationId: s.ids.conversationId });
    s.timers.advance(60_000);
    const { id } = s.ok('team.new', { memberId: s.ids.memberId, conversationId: s.ids.conversationId });
    assert.deepEqual(s.ok('team.dictation.target', { memberId: s.ids.memberId }), { conversationId: id });
    assert.equal(s.refusal('team.dictation.target', { memberId: randomUUID() }), 'This Team member no longer exists.');
    s.core.workspace.close();
  });

  it('is none for a member without conversations', () => {
    const s = setUp();
    s.core.workspace.state.teamConversations = s.core.workspace.state.teamConversations.filter(
      (conversation) => conversation.memberId !== s.ids.memberId,
    );
    assert.deepEqual(s.ok('team.dictation.target', { memberId: s.ids.memberId }), {});
    s.core.workspace.close();
  });
});
