'use strict';
// A member asked for a very long reply streams about a megabyte of Markdown in deltas.
const { describe, it, after, tempDir, removeDir } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { teamCore, memberParams } = require('../test-support/team.cjs');
const { LONG_REPLY_LENGTH, LONG_REPLY_DELTAS } = require('../lib/team_simulator.cjs');

function setUp(dirs) {
  const dataDir = tempDir();
  dirs.push(dataDir);
  const t = teamCore(dataDir);
  const project = t.ok('project.create', { name: 'Website', timezone: 'Europe/Berlin' });
  const { memberId } = t.ok('team.save', memberParams(project.id));
  const { conversationId } = t.ok('team.state', { memberId, historyOnly: true });
  return { ...t, key: { memberId, conversationId } };
}

function reply(s) {
  return s.ok('team.state', s.key).messages.find((message) => message.kind === 'agentMessage');
}

describe('a very long reply', () => {
  const dirs = [];
  after(() => dirs.forEach(removeDir));

  it('grows in deltas, each the one before and more, to about a megabyte of Markdown', () => {
    const s = setUp(dirs);
    s.ok('team.send', { ...s.key, text: 'Please give me a very long reply about the release.' });
    const seen = [];
    for (let i = 0; i < 200 && s.ok('team.state', s.key).status !== 'ready'; i += 1) {
      s.timers.advance(50);
      const message = reply(s);
      if (message && message.text !== seen.at(-1)?.text) seen.push({ text: message.text, status: message.status, revision: message.contentRevision });
    }
    assert.equal(seen.length, LONG_REPLY_DELTAS);
    for (let i = 1; i < seen.length; i += 1) {
      assert.ok(seen[i].text.startsWith(seen[i - 1].text), `delta ${i} keeps the text before it`);
      assert.ok(seen[i].revision > seen[i - 1].revision);
    }
    assert.ok(seen.slice(0, -1).every((delta) => delta.status === 'inProgress'));
    const last = seen.at(-1);
    assert.equal(last.status, 'completed');
    assert.ok(last.text.length >= LONG_REPLY_LENGTH && last.text.length < LONG_REPLY_LENGTH + 2000);
    for (const part of [/^# /m, /^## Step 2:/m, /^\| File \| Lines \| State \|$/m, /^```json$/m, /^> Ask before/m, /\]\(https:\/\//])
      assert.match(last.text, part);
  });

  it('leaves other messages their short reply', () => {
    const s = setUp(dirs);
    s.ok('team.send', { ...s.key, text: 'Is the reply long enough?' });
    s.timers.advance(5000);
    assert.ok(reply(s).text.length < 500);
  });
});
