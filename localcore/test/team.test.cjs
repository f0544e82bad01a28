'use strict';
const { describe, it, after, tempDir, removeDir } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { randomUUID } = require('node:crypto');
const { createCore } = require('../lib/runtime.cjs');

describe('team methods', () => {
  const dataDir = tempDir();
  after(() => removeDir(dataDir));
  const lines = [];
  const { dispatcher } = createCore({ dataDir, write: (text) => lines.push(JSON.parse(text)), log: () => {} });
  const call = (method, params) => {
    dispatcher.handleLine(JSON.stringify({ version: 1, id: randomUUID(), method, params }));
    return lines.at(-1);
  };

  it('lists no members yet, for the organization or a project', () => {
    assert.deepEqual(call('team.list', { projectId: null }).result, { members: [] });
    assert.deepEqual(call('team.list', { projectId: randomUUID() }).result, { members: [] });
    assert.deepEqual(call('team.overview', {}).result, { members: [] });
  });

  it('says which member is missing rather than failing on an unknown method', () => {
    for (const method of ['team.state', 'team.connect', 'team.locate']) {
      assert.equal(call(method, { memberId: randomUUID(), conversationId: randomUUID() }).error.message, 'This Team member no longer exists.', method);
      assert.match(call(method, {}).error.message, /missing "memberId"/, method);
    }
    assert.match(call('team.knowledge.read', { id: randomUUID() }).error.message, /no longer exists/);
  });

  it('answers a link to an unknown document as reading it does', () => {
    const id = randomUUID();
    const read = call('team.knowledge.read', { id });
    const link = call('system.resolveLink', { kind: 'knowledge', id });
    assert.equal(link.ok, false);
    assert.equal(link.error.message, read.error.message);
  });

  it('cancels a dictation that is not running without complaint', () => {
    const ids = { memberId: randomUUID(), conversationId: randomUUID(), dictationId: randomUUID() };
    assert.deepEqual(call('team.dictation.cancel', ids).result, {});
    assert.match(call('team.dictation.cancel', {}).error.message, /missing "memberId"/);
  });
});
