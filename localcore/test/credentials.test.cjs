'use strict';
const { describe, it, after, tempDir, removeDir } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { randomUUID } = require('node:crypto');
const { createCore } = require('../lib/runtime.cjs');
const { CredentialBroker } = require('../lib/credentials.cjs');

describe('credential requests', () => {
  const dataDir = tempDir();
  after(() => removeDir(dataDir));
  const lines = [];
  const { dispatcher, credentials } = createCore({ dataDir, write: (text) => lines.push(JSON.parse(text)), log: () => {} });
  const reply = (params) => {
    dispatcher.handleLine(JSON.stringify({ version: 1, id: randomUUID(), method: 'integration.credential.reply', params }));
    return lines.at(-1);
  };

  it('asks the application with an event and takes the token from its reply', async () => {
    const reference = randomUUID();
    const token = credentials.request(reference);
    const event = lines.at(-1);
    assert.equal(event.event, 'integration.credential');
    assert.equal(event.reference, reference);
    assert.deepEqual(reply({ requestId: event.requestId, token: 'secret' }), { id: lines.at(-1).id, ok: true, result: {} });
    assert.equal(await token, 'secret');
  });

  it('takes null as no token and refuses answers nobody waits for', async () => {
    const token = credentials.request(randomUUID());
    const { requestId } = lines.at(-1);
    assert.match(reply({ requestId, token: 5 }).error.message, /text or null/);
    assert.equal(reply({ requestId, token: null }).ok, true);
    assert.equal(await token, null);
    assert.match(reply({ requestId, token: 'late' }).error.message, /no longer waiting/);
  });

  it('gives up with no token when nobody answers in time', async () => {
    const broker = new CredentialBroker({ emit: () => {}, timeoutMs: 20 });
    assert.equal(await broker.request(randomUUID()), null);
    await assert.rejects(broker.request('not-a-uuid'), /must be a UUID/);
  });
});
