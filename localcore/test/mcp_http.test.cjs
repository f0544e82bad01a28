'use strict';
// The HTTP tool server's answers to what a well-behaved client never sends, and to the headers it does.
const { describe, it, before, after, CoreProcess, removeDir } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { startHttp } = require('../test-support/mcp_server.cjs');

describe('the HTTP tool server', () => {
  const env = {};
  before(async () => {
    env.core = new CoreProcess();
    env.url = await startHttp(env.core);
    env.token = (await env.core.ok('credential.create', { name: 'Agent', access: { mode: 'all' }, capabilities: ['project.read'] })).token;
  });
  after(async () => {
    await env.core.stop();
    removeDir(env.core.dataDir);
  });

  async function post(body, authorization = `Bearer ${env.token}`) {
    const headers = { 'content-type': 'application/json' };
    if (authorization !== null) headers.authorization = authorization;
    const response = await fetch(env.url, { method: 'POST', headers, body: typeof body === 'string' ? body : JSON.stringify(body) });
    const text = await response.text();
    return { status: response.status, text, body: text === '' ? null : JSON.parse(text), challenge: response.headers.get('www-authenticate') };
  }

  const initialized = { jsonrpc: '2.0', method: 'notifications/initialized' };

  it('answers requests, batches and notifications as Streamable HTTP says', async () => {
    const cases = [
      { name: 'ping', send: { jsonrpc: '2.0', id: 1, method: 'ping' }, status: 200, body: { jsonrpc: '2.0', id: 1, result: {} } },
      { name: 'a notification', send: initialized, status: 202, text: '' },
      { name: 'the client’s own answer', send: { jsonrpc: '2.0', id: 9, result: {} }, status: 202, text: '' },
      { name: 'a batch of notifications', send: [initialized, initialized], status: 202, text: '' },
      {
        name: 'a batch',
        send: [{ jsonrpc: '2.0', id: 'p', method: 'ping' }, initialized, { jsonrpc: '2.0', id: 2, method: 'tools/nothing' }, 5],
        status: 200,
        body: [
          { jsonrpc: '2.0', id: 'p', result: {} },
          { jsonrpc: '2.0', id: 2, error: { code: -32601, message: 'Method not found' } },
          { jsonrpc: '2.0', id: null, error: { code: -32600, message: 'Invalid Request' } },
        ],
      },
      { name: 'an empty batch', send: [], status: 200, body: { jsonrpc: '2.0', id: null, error: { code: -32600, message: 'Invalid Request: the batch is empty.' } } },
      { name: 'no method', send: { jsonrpc: '2.0', id: 3 }, status: 200, body: { jsonrpc: '2.0', id: null, error: { code: -32600, message: 'Invalid Request' } } },
      { name: 'an id of null', send: { jsonrpc: '2.0', id: null, method: 'ping' }, status: 200, body: { jsonrpc: '2.0', id: null, error: { code: -32600, message: 'Invalid Request' } } },
      { name: 'malformed JSON', send: '{"jsonrpc":', status: 400, body: { jsonrpc: '2.0', id: null, error: { code: -32700, message: 'Parse error' } } },
      { name: 'a scheme in lower case', send: { jsonrpc: '2.0', id: 4, method: 'ping' }, lowerCase: true, status: 200, body: { jsonrpc: '2.0', id: 4, result: {} } },
    ];
    for (const c of cases) {
      const reply = await post(c.send, c.lowerCase ? `bearer ${env.token}` : undefined);
      assert.equal(reply.status, c.status, c.name);
      if (c.text !== undefined) assert.equal(reply.text, c.text, c.name);
      if (c.body !== undefined) assert.deepEqual(reply.body, c.body, c.name);
    }
    assert.equal((await post('x'.repeat(2 * 1024 * 1024))).status, 413);
  });

  it('challenges a request without a live token to bring one', async () => {
    const ping = { jsonrpc: '2.0', id: 1, method: 'ping' };
    const cases = [
      [null, 'Bearer'],
      ['Basic abc', 'Bearer'],
      ['Bearer kelm_wrong', 'Bearer error="invalid_token"'],
    ];
    for (const [authorization, challenge] of cases) {
      const reply = await post(ping, authorization);
      assert.equal(reply.status, 401, String(authorization));
      assert.equal(reply.challenge, challenge, String(authorization));
    }
  });
});
