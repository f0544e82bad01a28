'use strict';
// Runs the core as the application does: a child process with only the
// variables the application passes (no PATH) and a private data folder.

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { randomUUID } = require('node:crypto');
const nodeTest = require('node:test');
const { readStoredState } = require('../lib/workspace.cjs');
const { createCore } = require('../lib/runtime.cjs');

const CORE = path.join(__dirname, '..', 'core.cjs');

// Every core and adapter a test starts keeps the sockets of deep data folders in a folder of this run's
// own, never in the person's runtime folder, where the cores they run keep theirs.
function privateSocketFolder() {
  if (process.env.KELM_SOCKET_DIR) return process.env.KELM_SOCKET_DIR;
  const parent = fs.mkdtempSync(path.join(os.tmpdir(), 'kelm-sockets-'));
  fs.chmodSync(parent, 0o700);
  process.on('exit', () => fs.rmSync(parent, { recursive: true, force: true }));
  process.env.KELM_SOCKET_DIR = path.join(parent, 'kelm');
  return process.env.KELM_SOCKET_DIR;
}
const SOCKET_DIR = privateSocketFolder();

// A test waiting for a reply that never comes fails after this long instead
// of holding the whole run.
const TEST_TIMEOUT_MS = Number(process.env.KELM_TEST_TIMEOUT_MS) || 120000;

// Every core child still running. A test that fails (or times out) before it
// stops its core would otherwise keep this process, and the runner waiting
// for it, alive for ever.
const liveChildren = new Set();

function stopStrayCores() {
  return Promise.all(
    [...liveChildren].map(
      (child) =>
        new Promise((resolve) => {
          child.once('exit', resolve);
          child.kill('SIGKILL');
        }),
    ),
  );
}

// Hooks at the top level belong to the root test: this runs after every
// test of the file, passed or not.
nodeTest.after(stopStrayCores);
process.on('exit', () => {
  for (const child of liveChildren) child.kill('SIGKILL');
});

// The options argument goes before the body for tests and after it for hooks.
function limited(options) {
  return { timeout: TEST_TIMEOUT_MS, ...options };
}

function withTestLimit(define) {
  return (...args) => {
    const optionsAt = args.findIndex((arg) => arg !== null && typeof arg === 'object');
    if (optionsAt !== -1) {
      args[optionsAt] = limited(args[optionsAt]);
    } else {
      const bodyAt = args.findIndex((arg) => typeof arg === 'function');
      args.splice(bodyAt === -1 ? args.length : bodyAt, 0, limited({}));
    }
    return define(...args);
  };
}

function withHookLimit(define) {
  return (fn, options) => define(fn, limited(options));
}

const it = withTestLimit(nodeTest.it);
const test = withTestLimit(nodeTest.test);
const before = withHookLimit(nodeTest.before);
const after = withHookLimit(nodeTest.after);
const beforeEach = withHookLimit(nodeTest.beforeEach);
const afterEach = withHookLimit(nodeTest.afterEach);
const { describe } = nodeTest;

function tempDir(prefix = 'kelm-core-') {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

function removeDir(dir) {
  fs.rmSync(dir, { recursive: true, force: true });
}

// Wraps a set-up that makes a data folder, so that the describe block calling this removes every folder
// its tests made once they are done.
function removedAfter(setUp) {
  const dirs = [];
  after(() => dirs.forEach(removeDir));
  return (...args) => {
    const made = setUp(...args);
    dirs.push(made.dataDir);
    return made;
  };
}

// A maker of temporary folders that the describe block (or file) calling this removes once its tests are done.
function tempDirsRemovedAfter() {
  const dirs = [];
  after(() => dirs.forEach(removeDir));
  return () => {
    const made = tempDir();
    dirs.push(made);
    return made;
  };
}

class CoreProcess {
  // What the core wrote about its own folder. On start a core also clears dead cores' sockets from the
  // socket folder every core shares, which cores killed by other tests leave there, and says so.
  get ownStderr() {
    return this.stderr
      .split('\n')
      .filter((line) => !line.startsWith('Removed the MCP stdio socket of a core that is gone: '))
      .join('\n');
  }

  constructor({ dataDir = tempDir(), env = {} } = {}) {
    this.dataDir = dataDir;
    this.child = spawn(process.execPath, [CORE], {
      env: { HOME: dataDir, KELM_DATA_DIR: dataDir, KELM_SOCKET_DIR: SOCKET_DIR, ...env },
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    liveChildren.add(this.child);
    this.pending = new Map();
    this.lines = [];
    this.events = [];
    this.unmatched = [];
    this.stderr = '';
    this.buffer = '';
    this.eventWaiters = [];
    this.child.stdout.setEncoding('utf8');
    this.child.stdout.on('data', (text) => this.consume(text));
    this.child.stderr.setEncoding('utf8');
    this.child.stderr.on('data', (text) => {
      this.stderr += text;
    });
    this.child.stdin.on('error', () => {});
    this.exited = new Promise((resolve) => {
      this.child.on('exit', (code, signal) => {
        liveChildren.delete(this.child);
        for (const { reject } of this.pending.values()) reject(new Error(`core exited (${code ?? signal})`));
        this.pending.clear();
        resolve({ code, signal });
      });
    });
  }

  // Looks for line ends in the new text only: a snapshot of a large
  // workspace arrives in hundreds of pieces.
  consume(text) {
    let start = 0;
    for (let newline = text.indexOf('\n'); newline !== -1; newline = text.indexOf('\n', start)) {
      const line = this.buffer + text.slice(start, newline);
      this.buffer = '';
      start = newline + 1;
      const message = JSON.parse(line);
      this.lines.push(message);
      if (typeof message.event === 'string') {
        this.events.push(message);
        for (const waiter of this.eventWaiters.splice(0)) waiter();
        continue;
      }
      const waiting = this.pending.get(message.id);
      if (waiting) {
        this.pending.delete(message.id);
        waiting.resolve(message);
      } else {
        this.unmatched.push(message);
      }
    }
    this.buffer += text.slice(start);
  }

  sendRaw(text) {
    this.child.stdin.write(text);
  }

  // Sends a request and resolves with the whole reply line.
  call(method, params = {}, id = randomUUID().toUpperCase()) {
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.sendRaw(`${JSON.stringify({ version: 1, id, method, params })}\n`);
    });
  }

  async ok(method, params = {}) {
    const reply = await this.call(method, params);
    if (reply.ok !== true) throw new Error(`${method} failed: ${reply.error && reply.error.message}`);
    return reply.result;
  }

  // Expects a refusal and returns its message.
  async refusal(method, params = {}) {
    const reply = await this.call(method, params);
    if (reply.ok !== false) throw new Error(`${method} was expected to fail but succeeded`);
    return reply.error.message;
  }

  async snapshot(projectId) {
    return this.ok('system.snapshot', projectId ? { projectId } : {});
  }

  // Waits until the count of events reaches `count`.
  async eventsReach(count, timeoutMs = 2000) {
    const deadline = Date.now() + timeoutMs;
    while (this.events.length < count) {
      if (Date.now() > deadline) throw new Error(`expected ${count} events, saw ${this.events.length}`);
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, 50);
        this.eventWaiters.push(() => {
          clearTimeout(timer);
          resolve();
        });
      });
    }
  }

  async stop() {
    this.child.stdin.end();
    return this.exited;
  }

  kill(signal = 'SIGKILL') {
    this.child.kill(signal);
    return this.exited;
  }

  // Kills the core unless it has exited already.
  dispose() {
    if (liveChildren.has(this.child)) this.child.kill('SIGKILL');
    return this.exited;
  }
}

// A core the test `t` owns: stopped when the test ends, however it ends.
function startCore(t, options) {
  const core = new CoreProcess(options);
  t.after(() => core.dispose());
  return core;
}

function writeWorkspace(dataDir, state) {
  fs.mkdirSync(dataDir, { recursive: true });
  fs.writeFileSync(path.join(dataDir, 'workspace.json'), JSON.stringify(state));
}

// What is on disk, as a restarted core would load it: the snapshot with the
// journal replayed over it.
function readWorkspace(dataDir) {
  return readStoredState(dataDir);
}

// A project with its three starter collections, ready for entry tests.
async function projectFixture(core, name = 'Website') {
  const project = await core.ok('project.create', { name, timezone: 'Europe/Berlin' });
  const snapshot = await core.snapshot(project.id);
  const [features, bugs, improvements] = snapshot.collections;
  return { project, features, bugs, improvements };
}

// One core with one project for the tests of the enclosing scope; `ready`
// receives them once started.
function useProjectCore(ready) {
  let core;
  before(async () => {
    core = new CoreProcess();
    ready(core, await projectFixture(core));
  });
  after(async () => {
    await core.stop();
    removeDir(core.dataDir);
  });
}

// A core in this process, for tests that look inside it or make its disk
// fail; `call` answers with the reply line.
function coreInProcess(dataDir, options = {}) {
  const lines = [];
  const core = createCore({ dataDir, write: (text) => lines.push(JSON.parse(text)), log: () => {}, ...options });
  let counter = 0;
  const call = (method, params = {}) => {
    counter += 1;
    const id = `in-process-${counter}`;
    core.dispatcher.handleLine(JSON.stringify({ version: 1, id, method, params }));
    return lines.find((line) => line.id === id);
  };
  const ok = (method, params) => {
    const reply = call(method, params);
    if (reply.ok !== true) throw new Error(`${method} failed: ${reply.error.message}`);
    return reply.result;
  };
  return { ...core, lines, call, ok };
}

// Creates an entry as the outline writer does, under an application-made id.
function createEntry(core, collection, title, { parentId = null, beforeId = null, placement = 'backlog' } = {}) {
  return core.ok('entry.create', { id: randomUUID(), collectionId: collection.id, title, parentId, beforeId, placement });
}

module.exports = {
  SOCKET_DIR,
  describe,
  it,
  test,
  before,
  after,
  beforeEach,
  afterEach,
  TEST_TIMEOUT_MS,
  stopStrayCores,
  coreInProcess,
  useProjectCore,
  createEntry,
  CORE,
  CoreProcess,
  startCore,
  tempDir,
  removeDir,
  removedAfter,
  tempDirsRemovedAfter,
  writeWorkspace,
  readWorkspace,
  projectFixture,
};
