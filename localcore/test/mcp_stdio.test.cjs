'use strict';
// The tool server over stdio (mcp.cjs): started as an agent starts it, it hands each message to the
// running core and its answers back, one a line.
const { describe, it, CoreProcess, SOCKET_DIR, removeDir, tempDir } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const path = require('node:path');

const ADAPTER = path.join(__dirname, '..', 'mcp.cjs');

// Starts the adapter, writes `messages` one a line, and gives the lines it answers once its input closes.
function speak(env, messages) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [ADAPTER], { env, stdio: ['pipe', 'pipe', 'pipe'] });
    let out = '';
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (text) => {
      out += text;
    });
    const timer = setTimeout(() => child.kill('SIGKILL'), 20000);
    child.on('error', reject);
    child.on('exit', (code) => {
      clearTimeout(timer);
      resolve({ code, replies: out.split('\n').filter((line) => line !== '').map((line) => JSON.parse(line)) });
    });
    child.stdin.end(messages.map((message) => (typeof message === 'string' ? message : JSON.stringify(message))).join('\n') + '\n');
  });
}

describe('the stdio tool server', () => {
  it('answers for the running core, in order, and says why it cannot', async () => {
    const core = new CoreProcess();
    try {
      const project = await core.ok('project.create', { name: 'Site', timezone: 'UTC' });
      const { token } = await core.ok('credential.create', { name: 'Agent', access: { mode: 'all' }, capabilities: ['project.read'] });
      const env = { KELM_DATA_DIR: core.dataDir, KELM_TOKEN: token, KELM_SOCKET_DIR: SOCKET_DIR };
      const talk = [
        { jsonrpc: '2.0', id: 1, method: 'initialize', params: {} },
        { jsonrpc: '2.0', method: 'notifications/initialized' },
        { jsonrpc: '2.0', id: 2, method: 'tools/list' },
        'not json',
        { jsonrpc: '2.0', id: 'three', method: 'tools/call', params: { name: 'list_projects', arguments: {} } },
      ];
      const { code, replies } = await speak(env, talk);
      assert.equal(code, 0);
      assert.deepEqual(replies.map((reply) => reply.id), [1, 2, null, 'three'], 'a notification gets no answer');
      assert.equal(replies[0].result.serverInfo.name, 'corvanta-kelm');
      assert.deepEqual(replies[1].result.tools.map((tool) => tool.name), ['list_projects', 'list_collections', 'list_entries', 'read_entry']);
      assert.equal(replies[2].error.code, -32700);
      assert.deepEqual(JSON.parse(replies[3].result.content[0].text), [{ id: project.id, name: 'Site' }]);

      // What the SDK never sends: batches, and a batch of notifications alone.
      const odd = await speak(env, [
        [{ jsonrpc: '2.0', id: 'a', method: 'ping' }, { jsonrpc: '2.0', method: 'notifications/initialized' }, { jsonrpc: '2.0', id: 'b', method: 'nothing' }],
        [{ jsonrpc: '2.0', method: 'notifications/initialized' }],
        { jsonrpc: '2.0', id: 'after', method: 'ping' },
      ]);
      assert.deepEqual(odd.replies, [
        [
          { jsonrpc: '2.0', id: 'a', result: {} },
          { jsonrpc: '2.0', id: 'b', error: { code: -32601, message: 'Method not found' } },
        ],
        { jsonrpc: '2.0', id: 'after', result: {} },
      ]);

      // A line past the bound is refused unread, under the top-level id of its request wherever the
      // client wrote it, and the next line is served as usual.
      const pad = 'x'.repeat(2 * 1024 * 1024);
      const tooLong = [
        { name: 'id first', line: JSON.stringify({ jsonrpc: '2.0', id: 'big', method: 'tools/call', params: { arguments: { pad } } }), id: 'big' },
        { name: 'id last, as the SDK writes it', line: JSON.stringify({ method: 'tools/call', params: { arguments: { pad } }, jsonrpc: '2.0', id: 12 }), id: 12 },
        {
          name: 'ids inside the parameters and quotes inside texts',
          line: JSON.stringify({ jsonrpc: '2.0', params: { id: 'inner', text: '"id": "fake", \\', list: [{ id: 3 }], pad }, id: 'outer', method: 'ping' }),
          id: 'outer',
        },
        { name: 'an id that is no id', line: JSON.stringify({ jsonrpc: '2.0', id: { no: 1 }, method: 'ping', params: { pad } }), id: null },
        { name: 'a batch', line: JSON.stringify([{ jsonrpc: '2.0', id: 1, method: 'ping', params: { pad } }]), id: null },
        { name: 'not JSON', line: `${pad}"id": 5}`, id: null },
        { name: 'a notification', line: JSON.stringify({ jsonrpc: '2.0', method: 'notifications/initialized', params: { pad } }), id: undefined },
      ];
      for (const c of tooLong) {
        const { replies } = await speak(env, [c.line, { jsonrpc: '2.0', id: 'next', method: 'ping' }]);
        const expected = c.id === undefined ? [] : [{ jsonrpc: '2.0', id: c.id, error: { code: -32600, message: replies[0].error?.message } }];
        assert.deepEqual(replies, [...expected, { jsonrpc: '2.0', id: 'next', result: {} }], c.name);
        if (c.id !== undefined) assert.match(replies[0].error.message, /larger than 1 MiB/, c.name);
      }

      const ask = [{ jsonrpc: '2.0', id: 7, method: 'tools/list' }];
      const cases = [
        { name: 'a wrong token', env: { ...env, KELM_TOKEN: 'kelm_wrong' }, message: /Unknown or revoked/ },
        { name: 'another data folder', env: { ...env, KELM_DATA_DIR: tempDir() }, message: /Kelm is not running/ },
      ];
      for (const c of cases) {
        const { replies: [reply, batch] } = await speak(c.env, [...ask, [...ask, { jsonrpc: '2.0', method: 'notifications/initialized' }]]);
        assert.equal(reply.id, 7, c.name);
        assert.match(reply.error.message, c.message, c.name);
        assert.deepEqual(batch, [reply], `${c.name}: a batch is refused request by request`);
        if (c.env.KELM_DATA_DIR !== core.dataDir) removeDir(c.env.KELM_DATA_DIR);
      }
      await core.ok('mcp.configure', { stdioEnabled: false });
      assert.match((await speak(env, ask)).replies[0].error.message, /MCP over stdio is off/, 'stdio turned off');
      await core.ok('mcp.configure', { stdioEnabled: true });
      assert.equal((await speak(env, ask)).replies[0].result.tools.length, 4, 'and on again');
    } finally {
      await core.stop();
      removeDir(core.dataDir);
    }
  });
});
