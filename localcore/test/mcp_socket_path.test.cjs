'use strict';
// The stdio tool server from a data folder whose path is too deep for a Unix socket (107 bytes): the
// official SDK client, started as an agent starts the adapter, reaches the core all the same, and nothing
// is written outside the data folder but the short socket, which goes when the core stops, or, when a
// core is killed, at the next core's start.
const { describe, it, CoreProcess, SOCKET_DIR, removeDir, tempDir } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = require('@modelcontextprotocol/sdk/client/stdio.js');
const { MAX_SOCKET_PATH_BYTES, socketFolder, socketPath, userRuntimeFolder } = require('../lib/mcp_wire.cjs');

const isSocket = (file) => fs.statSync(file, { throwIfNoEntry: false })?.isSocket() ?? false;

async function until(check, what) {
  for (let tries = 0; tries < 400; tries += 1) {
    if (check()) return;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  throw new Error(`timed out waiting for ${what}`);
}

const ADAPTER = path.join(__dirname, '..', 'mcp.cjs');

// The socket folder of the cores the person runs, as a core finds it without KELM_SOCKET_DIR, told by the
// folder's own identity and times alone (a socket made or cleared there changes them): nothing in it is
// opened or listed.
function ownSocketFolderState() {
  const folder = socketFolder(userRuntimeFolder());
  const stat = fs.statSync(folder, { throwIfNoEntry: false });
  return { folder, state: stat ? { ino: stat.ino, mtimeMs: stat.mtimeMs, ctimeMs: stat.ctimeMs } : 'missing' };
}

// A data folder whose path is `length` characters long, inside a parent folder of its own.
function deepDataDir(length) {
  const parent = tempDir('kelm-deep-');
  const name = 'd'.repeat(length - parent.length - 1);
  const dataDir = path.join(parent, name);
  assert.equal(dataDir.length, length);
  fs.mkdirSync(dataDir);
  return { parent, dataDir };
}

async function listProjects(dataDir, token) {
  const client = new Client({ name: 'deep-folder-check', version: '1.0.0' });
  const transport = new StdioClientTransport({
    command: process.execPath,
    args: [ADAPTER],
    env: { KELM_TOKEN: token, KELM_DATA_DIR: dataDir, KELM_SOCKET_DIR: SOCKET_DIR },
    stderr: 'ignore',
  });
  try {
    await client.connect(transport);
    const result = await client.callTool({ name: 'list_projects', arguments: {} });
    assert.ok(!result.isError, `the tool call was refused: ${result.content[0].text}`);
    return JSON.parse(result.content[0].text);
  } catch (error) {
    throw new Error(`the SDK client could not reach the core from ${dataDir}: ${error.message}`);
  } finally {
    await client.close();
  }
}

describe('the stdio socket of a deep data folder', () => {
  for (const length of [107, 150]) {
    it(`serves the SDK client from a ${length}-character data folder and leaves nothing outside it`, async () => {
      const { parent, dataDir } = deepDataDir(length);
      const core = new CoreProcess({ dataDir });
      try {
        const project = await core.ok('project.create', { name: 'Deep', timezone: 'UTC' });
        const { token } = await core.ok('credential.create', { name: 'Agent', access: { mode: 'all' }, capabilities: ['project.read'] });
        assert.deepEqual(await listProjects(dataDir, token), [{ id: project.id, name: 'Deep' }]);
        const beside = () => fs.readdirSync(parent).filter((name) => name !== path.basename(dataDir));
        assert.deepEqual(beside(), [], 'a file was written beside the data folder');
        const socket = socketPath(dataDir);
        assert.ok(fs.statSync(socket).isSocket(), `no socket at ${socket}`);
        assert.equal(fs.statSync(path.dirname(socket)).mode & 0o077, 0, 'the socket folder is open to other users');
        const { mcpHttp } = await core.snapshot();
        assert.equal(mcpHttp.error, undefined, 'Agent connections shows an error though the socket works');

        await core.stop();
        assert.deepEqual(beside(), [], 'a file was written beside the data folder');
        assert.ok(!fs.existsSync(socket), `the socket ${socket} was left behind after the core stopped`);
        // The old fault: the in-folder path cut at 107 bytes.
        const cut = Buffer.from(path.join(dataDir, 'mcp.sock')).subarray(0, MAX_SOCKET_PATH_BYTES).toString();
        assert.ok(cut === dataDir || !fs.existsSync(cut), `a socket was made at the cut path ${cut}`);
        assert.match(core.stderr, /^(?![\s\S]*could not start)/, core.stderr);
      } finally {
        await core.dispose();
        removeDir(parent);
      }
    });
  }

  it('goes to the private runtime folder of the session, else to a private folder in /tmp', () => {
    const runtime = tempDir('kelm-run-');
    const open = tempDir('kelm-run-');
    fs.chmodSync(open, 0o755);
    const linked = `${runtime}-link`;
    fs.symlinkSync(runtime, linked);
    const fallback = path.join('/tmp', `kelm-${process.getuid()}`);
    const deep = path.join('/data', 'd'.repeat(120));
    try {
      const cases = [
        ['a private runtime folder', runtime, path.join(runtime, 'kelm')],
        ['one open to others', open, fallback],
        ['one that is missing', path.join(runtime, 'missing'), fallback],
        ['a link to a private folder', linked, fallback],
      ];
      const names = new Set();
      for (const [what, folder, expected] of cases) {
        const socket = socketPath(deep, folder);
        assert.equal(path.dirname(socket), expected, what);
        assert.ok(Buffer.byteLength(socket) <= MAX_SOCKET_PATH_BYTES, what);
        names.add(path.basename(socket));
      }
      assert.equal(names.size, 1, 'the name comes from the data folder alone');
      assert.equal(socketPath('/data/short', runtime), '/data/short/mcp.sock');
      assert.notEqual(socketPath(`${deep}x`, runtime), socketPath(deep, runtime));
    } finally {
      fs.rmSync(linked);
      removeDir(runtime);
      removeDir(open);
    }
  });

  it('clears the socket a killed core left at the next core’s start, and leaves a live one be, all in the test run’s own folder', async () => {
    const own = ownSocketFolderState();
    const folders = [deepDataDir(150), deepDataDir(150), deepDataDir(150)];
    const [gone, live, next] = folders.map(({ dataDir }) => dataDir);
    const cores = [];
    try {
      const killed = new CoreProcess({ dataDir: gone });
      const running = new CoreProcess({ dataDir: live });
      cores.push(killed, running);
      const { token } = await running.ok('credential.create', { name: 'Agent', access: { mode: 'all' }, capabilities: ['project.read'] });
      await killed.snapshot();
      await until(() => isSocket(socketPath(gone)) && isSocket(socketPath(live)), 'both cores’ sockets');
      // Killed, it leaves its socket behind; any core that starts from now on clears it.
      await killed.kill();

      const starting = new CoreProcess({ dataDir: next });
      cores.push(starting);
      await starting.snapshot();
      await until(() => !fs.existsSync(socketPath(gone)), `the dead socket ${socketPath(gone)} to be cleared`);
      assert.ok(isSocket(socketPath(next)), 'the new core has its socket');
      assert.ok(isSocket(socketPath(live)), 'the live core’s socket was taken away');
      assert.deepEqual(await listProjects(live, token), [], 'the live core is still reached');
      for (const dataDir of [gone, live, next])
        assert.equal(path.dirname(socketPath(dataDir)), SOCKET_DIR, 'a socket of a test’s core is outside the run’s own folder');
      await starting.stop();
      await running.stop();
      assert.deepEqual(
        ownSocketFolderState(),
        own,
        `the person’s own socket folder ${own.folder} was changed: a test’s core made or cleared a socket there, where the cores they run keep theirs`,
      );
    } finally {
      await Promise.all(cores.map((core) => core.dispose()));
      for (const { parent } of folders) removeDir(parent);
    }
  });

  it('says in the snapshot, for Agent connections, when the socket cannot start', async () => {
    const dataDir = tempDir();
    // Something not a socket holds the socket's name and cannot be cleared away.
    fs.mkdirSync(path.join(dataDir, 'mcp.sock', 'kept'), { recursive: true });
    const core = new CoreProcess({ dataDir });
    try {
      const { mcp, mcpHttp } = await core.snapshot();
      assert.equal(mcp.stdioEnabled, true);
      assert.match(mcpHttp.error ?? '', /^The MCP stdio socket could not start: .*Agents cannot connect over stdio\.$/);
      // Turning stdio off takes the message away; turning it on tries again.
      await core.ok('mcp.configure', { stdioEnabled: false });
      assert.equal((await core.snapshot()).mcpHttp.error, undefined);
      fs.rmSync(path.join(dataDir, 'mcp.sock'), { recursive: true });
      await core.ok('mcp.configure', { stdioEnabled: true });
      assert.equal((await core.snapshot()).mcpHttp.error, undefined);
      assert.ok(fs.statSync(path.join(dataDir, 'mcp.sock')).isSocket());
    } finally {
      await core.dispose();
      removeDir(dataDir);
    }
  });
});
