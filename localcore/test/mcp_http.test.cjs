'use strict';
// The HTTP tool server's answers to what a well-behaved client never sends, and to the headers it does.
const { describe, it, before, after, CoreProcess, removeDir } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const http = require('node:http');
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

  async function post(body, authorization = `Bearer ${env.token}`, extra = {}) {
    const headers = { 'content-type': 'application/json', ...extra };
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

  // Posts a 32 MiB body a piece at a time, and stops once an answer comes: an answer before the last
  // piece went out was given without reading the body.
  function postHuge(headers) {
    const total = 32 * 1024 * 1024;
    const piece = Buffer.alloc(64 * 1024, 0x20);
    return new Promise((resolve, reject) => {
      let sent = 0;
      let answered = false;
      const request = http.request(env.url, { method: 'POST', headers: { 'content-type': 'application/json', 'content-length': total, ...headers } });
      request.on('response', (response) => {
        answered = true;
        const chunks = [];
        response.on('data', (chunk) => chunks.push(chunk));
        response.on('end', () => {
          resolve({ status: response.statusCode, body: JSON.parse(Buffer.concat(chunks).toString('utf8')), sentWhole: sent === total });
          request.destroy();
        });
      });
      // The server closes a refused connection: writing into it then fails, after the answer.
      request.on('error', (error) => {
        if (!answered) reject(error);
      });
      const pump = () => {
        while (!answered && sent < total) {
          sent += piece.length;
          if (!request.write(piece)) return request.once('drain', pump);
        }
        if (sent === total) request.end();
      };
      pump();
    });
  }

  it('refuses from the headers alone, before reading a body: a web page’s Origin, a missing token, a body too large', async () => {
    const port = new URL(env.url).port;
    const origins = [
      ['http://evil.example', 403],
      ['null', 403],
      [`http://127.0.0.1.evil.example:${port}`, 403],
      [`http://127.0.0.1:${port}`, 200],
      [`http://localhost:${port}`, 200],
      [`http://[::1]:${port}`, 200],
      [undefined, 200],
    ];
    for (const [origin, status] of origins) {
      const reply = await post({ jsonrpc: '2.0', id: 1, method: 'ping' }, undefined, origin === undefined ? {} : { origin });
      assert.equal(reply.status, status, `Origin ${origin}`);
    }
    const cases = [
      { name: 'a web page’s Origin', headers: { origin: 'http://evil.example', authorization: `Bearer ${env.token}` }, status: 403 },
      { name: 'no token', headers: {}, status: 401 },
      { name: 'a wrong token', headers: { authorization: 'Bearer kelm_wrong' }, status: 401 },
      { name: 'a body over 1 MiB', headers: { authorization: `Bearer ${env.token}` }, status: 413 },
    ];
    // What a refusal from the headers alone was for, to say what went first when the size answered instead.
    const checked = { 401: 'the token', 403: 'the Origin' };
    for (const c of cases) {
      const reply = await postHuge(c.headers);
      const early = reply.status === 413 && checked[c.status];
      assert.equal(reply.status, c.status, early
        ? `${c.name}: answered 413, so the body was read before ${checked[c.status]} was checked; ${c.status} was due from the headers alone`
        : `${c.name}: answered ${reply.status} where ${c.status} was due`);
      assert.equal(reply.sentWhole, false, `${c.name}: the server read the whole 32 MiB body before refusing`);
    }
    // A refused request leaves the server serving the next.
    assert.equal((await post({ jsonrpc: '2.0', id: 2, method: 'ping' })).status, 200);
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
