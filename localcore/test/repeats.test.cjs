'use strict';
// A request sent again under the key of one whose answer the sender never got.
const { describe, it, after, CoreProcess, removeDir } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { randomUUID } = require('node:crypto');
const { memberParams } = require('../test-support/team.cjs');

// Sends a request line as the application writes it, with a key when it repeats one.
function send(core, method, params, key) {
  const id = randomUUID().toUpperCase();
  return new Promise((resolve, reject) => {
    core.pending.set(id, { resolve, reject });
    core.sendRaw(`${JSON.stringify({ version: 1, id, method, params, ...(key ? { key } : {}) })}\n`);
  }).then((reply) => ({ id, reply }));
}

describe('a repeated request', () => {
  const cores = [];
  after(async () => {
    for (const core of cores) {
      core.child.kill('SIGCONT');
      await core.stop();
      removeDir(core.dataDir);
    }
  });

  async function setUp() {
    const core = new CoreProcess();
    cores.push(core);
    const project = await core.ok('project.create', { name: 'Website', timezone: 'UTC' });
    const { memberId } = await core.ok('team.save', memberParams(project.id));
    const { conversationId } = await core.ok('team.state', { memberId, historyOnly: true });
    return { core, project, memberId, conversationId };
  }

  // What each creation makes, counted from what the core holds.
  const cases = [
    ['project.create', () => ({ name: 'Delta', timezone: 'UTC' }), async (s) => (await s.core.snapshot()).projects.filter((p) => p.name === 'Delta').length],
    ['collection.create', (s) => ({ projectId: s.project.id, name: 'Research' }), async (s) => (await s.core.snapshot(s.project.id)).collections.filter((c) => c.name === 'Research').length],
    ['credential.create', () => ({ name: 'Laptop agent', access: { mode: 'all' }, capabilities: ['project.read'] }), async (s) => (await s.core.snapshot()).credentials.filter((c) => c.name === 'Laptop agent').length],
    ['team.save', (s) => memberParams(s.project.id, { name: 'Reviewer' }), async (s) => (await s.core.ok('team.list', { projectId: s.project.id })).members.filter((m) => m.name === 'Reviewer').length],
    ['team.send', (s) => ({ memberId: s.memberId, conversationId: s.conversationId, text: 'Only once' }), async (s) => (await s.core.ok('team.state', { memberId: s.memberId, conversationId: s.conversationId })).messages.filter((m) => m.kind === 'userMessage' && m.text === 'Only once').length],
  ];
  for (const [method, params, count] of cases) {
    it(`is answered as the first was, and makes one: ${method}`, async () => {
      const s = await setUp();
      s.core.child.kill('SIGSTOP');
      const first = send(s.core, method, params(s));
      const id = [...s.core.pending.keys()].pop();
      const repeat = send(s.core, method, params(s), id);
      s.core.child.kill('SIGCONT');
      const [a, b] = await Promise.all([first, repeat]);
      assert.equal(a.reply.ok, true, JSON.stringify(a.reply));
      assert.deepEqual(b.reply, { ...a.reply, id: b.id });
      const later = await send(s.core, method, params(s), id);
      assert.deepEqual(later.reply, { ...a.reply, id: later.id }, 'a repeat after the answer gets the answer again');
      assert.equal(await count(s), 1);
    });
  }

  it('runs again when the first was refused, and a read always runs', async () => {
    const s = await setUp();
    const refused = await send(s.core, 'collection.create', { projectId: randomUUID(), name: 'X' });
    assert.equal(refused.reply.ok, false);
    const again = await send(s.core, 'collection.create', { projectId: s.project.id, name: 'X' }, refused.id);
    assert.equal(again.reply.ok, true, JSON.stringify(again.reply));
    const read = await send(s.core, 'system.snapshot', {});
    await s.core.ok('project.create', { name: 'After', timezone: 'UTC' });
    const reread = await send(s.core, 'system.snapshot', {}, read.id);
    assert.ok(reread.reply.result.projects.some((p) => p.name === 'After'));
  });

  it('under another method is its own request', async () => {
    const s = await setUp();
    const made = await send(s.core, 'project.create', { name: 'One', timezone: 'UTC' });
    const other = await send(s.core, 'collection.create', { projectId: s.project.id, name: 'Two' }, made.id);
    assert.equal(other.reply.ok, true);
    assert.equal(other.reply.result.name, 'Two');
  });

  it('refuses a key that is not text', async () => {
    const id = randomUUID();
    const refused = await new Promise((resolve, reject) => {
      cores[0].pending.set(id, { resolve, reject });
      cores[0].sendRaw(`${JSON.stringify({ version: 1, id, method: 'system.snapshot', params: {}, key: 7 })}\n`);
    });
    assert.match(refused.error.message, /"key" must be text/);
  });
});
