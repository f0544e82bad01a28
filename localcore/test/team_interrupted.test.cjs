'use strict';
// A reply cut off while it streams reads "interrupted", however its turn ended: the owner's Stop, the
// core's own clean exit (its input closed, SIGTERM), or a core that was killed and started again.
const { describe, it, startCore, readWorkspace, tempDirsRemovedAfter } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { teamCore, memberParams } = require('../test-support/team.cjs');
const { createCore } = require('../lib/runtime.cjs');

const LONG = 'Please give me a very long reply about the release.';

function reply(messages) {
  return messages.find((message) => message.kind === 'agentMessage');
}

// A core process whose member is part way through streaming a long reply.
async function streaming(t, dataDir) {
  const core = startCore(t, { dataDir, env: { KELM_TEAM_STEP_MS: '600', KELM_AGENT_STEP_MS: '60000' } });
  const project = await core.ok('project.create', { name: 'Website', timezone: 'Europe/Berlin' });
  const { memberId } = await core.ok('team.save', memberParams(project.id));
  const { conversationId } = await core.ok('team.state', { memberId, historyOnly: true });
  await core.ok('team.send', { memberId, conversationId, text: LONG });
  const key = { memberId, conversationId };
  for (;;) {
    const shown = reply((await core.ok('team.state', key)).messages);
    if (shown && shown.status !== 'inProgress') assert.fail(`the reply ended (${shown.status}) before the test could cut it`);
    if (shown) return { core, key, partial: shown.text };
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

describe('a reply cut off while it streams', () => {
  const fresh = tempDirsRemovedAfter();

  // `onDisk`: the reply's status in the data folder right after the core ended, before any core reads it again.
  const endings = [
    { name: 'its input closes (the application quits)', end: (core) => core.stop(), onDisk: 'interrupted' },
    { name: 'SIGTERM', end: (core) => core.kill('SIGTERM'), onDisk: 'interrupted' },
    { name: 'it is killed', end: (core) => core.kill('SIGKILL'), onDisk: 'inProgress' },
  ];
  for (const ending of endings) {
    it(`reads "interrupted" after a restart when the core ends because ${ending.name}`, async (t) => {
      const dataDir = fresh();
      const { core, key, partial } = await streaming(t, dataDir);
      await ending.end(core);

      const stored = readWorkspace(dataDir);
      const left = reply(stored.teamMessages.filter((message) => message.conversationId === key.conversationId));
      assert.equal(left.status, ending.onDisk, 'the reply as the ended core left it');
      const turnLeft = stored.teamConversations.find((record) => record.id === key.conversationId).turn;
      assert.equal(Boolean(turnLeft), ending.onDisk === 'inProgress', 'a clean exit ends the running turn');

      const next = createCore({ dataDir, write: () => {}, log: () => {}, agentStepMs: null });
      try {
        const lines = [];
        next.dispatcher.write = (text, done) => {
          lines.push(JSON.parse(text));
          if (done) done();
        };
        next.dispatcher.handleLine(JSON.stringify({ version: 1, id: 'r', method: 'team.state', params: key }));
        const { result } = lines.find((line) => line.id === 'r');
        assert.equal(result.status, 'ready');
        const after = reply(result.messages);
        assert.equal(after.status, 'interrupted', 'the reply a restart shows');
        assert.ok(after.text.length > 0 && partial.startsWith(after.text.slice(0, 200)), 'the partial text is kept');
        assert.equal(result.messages.filter((message) => message.status === 'inProgress').length, 0);
      } finally {
        next.workspace.close();
      }
    });
  }

  it('reads "interrupted" when the owner stops the turn, and a later message gets a whole reply', () => {
    const dataDir = fresh();
    const s = teamCore(dataDir);
    const project = s.ok('project.create', { name: 'Website', timezone: 'Europe/Berlin' });
    const { memberId } = s.ok('team.save', memberParams(project.id));
    const { conversationId } = s.ok('team.state', { memberId, historyOnly: true });
    const key = { memberId, conversationId };
    s.ok('team.send', { ...key, text: LONG });
    while (!reply(s.ok('team.state', key).messages)) s.timers.advance(100);
    s.timers.advance(300);
    assert.equal(reply(s.ok('team.state', key).messages).status, 'inProgress');
    s.ok('team.stop', key);
    const stopped = s.ok('team.state', key);
    assert.equal(reply(stopped.messages).status, 'interrupted');
    s.timers.advance(60_000);
    assert.equal(reply(s.ok('team.state', key).messages).status, 'interrupted', 'no later step finishes the stopped reply');
    s.ok('team.connect', key);
    s.ok('team.send', { ...key, text: 'And a short one?' });
    s.timers.advance(10_000);
    const replies = s.ok('team.state', key).messages.filter((message) => message.kind === 'agentMessage');
    assert.deepEqual(replies.map((message) => message.status), ['interrupted', 'completed']);
    s.core.workspace.close();
  });
});
