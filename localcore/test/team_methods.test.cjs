'use strict';
// What the Team methods promise beyond their main work: reads that leave the
// live session out, members that belong somewhere, an installation changed
// only while nothing uses it, and a checked path described as what it is.
const { describe, it, after, removeDir } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { randomUUID } = require('node:crypto');
const fs = require('node:fs');
const { memberConversationCore, memberParams } = require('../test-support/team.cjs');

const OFFER = ['v=0', 'o=- 1 2 IN IP4 127.0.0.1', 's=-', 't=0 0', 'm=audio 9 UDP/TLS/RTP/SAVPF 111', 'a=setup:actpass', 'a=sendrecv', ''].join('\r\n');

const dirs = [];
after(() => dirs.forEach(removeDir));

function setUp() {
  const { t, dataDir, projectId, memberId, conversationId } = memberConversationCore(dirs);
  const refusal = (method, params) => {
    const reply = t.call(method, params);
    assert.equal(reply.ok, false, `${method} should be refused`);
    return reply.error.message;
  };
  return { ...t, dataDir, projectId, key: { memberId, conversationId }, refusal };
}

describe('the Team methods keep their promises', () => {
  it('leaves a running dictation out of a read of the history only', () => {
    const s = setUp();
    const dictationId = randomUUID();
    s.ok('team.dictation.start', { ...s.key, dictationId, sdp: OFFER });
    const cases = [
      [{}, dictationId],
      [{ historyOnly: false }, dictationId],
      [{ historyOnly: true }, undefined],
    ];
    for (const [extra, expected] of cases) {
      assert.equal(s.ok('team.state', { ...s.key, ...extra }).dictation?.id, expected, JSON.stringify(extra));
    }
    assert.match(s.refusal('team.state', { ...s.key, historyOnly: 'yes' }), /historyOnly/);
  });

  it('refuses a project member without a project, and takes the Chief of Staff without one', () => {
    const s = setUp();
    const before = s.ok('team.list', { projectId: null }).members.length;
    assert.match(s.refusal('team.save', memberParams(null, { name: 'Nowhere' })), /belongs to a project/);
    assert.equal(s.ok('team.list', { projectId: null }).members.length, before, 'nothing was saved');
    assert.ok(s.ok('team.save', memberParams(null, { role: 'chief_of_staff', name: 'Chief of Staff' })).memberId);
  });

  it('applies no installation while a dictation runs', () => {
    const s = setUp();
    const dictationId = randomUUID();
    s.ok('team.dictation.start', { ...s.key, dictationId, sdp: OFFER });
    assert.match(s.refusal('team.runtime.configure', { executable: '' }), /dictation is still running/);
    s.ok('team.dictation.cancel', { ...s.key, dictationId });
    s.ok('team.runtime.configure', { executable: '' });
  });

  it('says what a checked path is when it is no file', () => {
    const s = setUp();
    const cases = [
      [s.dataDir, /is a folder/],
      ['/dev/zero', /is a device/],
    ];
    for (const [executable, detail] of cases) {
      if (!fs.existsSync(executable)) assert.fail(`${executable} is missing on this machine`);
      const result = s.ok('team.runtime.check', { executable });
      assert.equal(result.status, 'invalid', executable);
      assert.match(result.detail, detail, executable);
    }
  });
});
