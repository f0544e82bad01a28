'use strict';
// Runs the core as the application does: a child process with only the
// variables the application passes (no PATH) and a private data folder.

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { randomUUID } = require('node:crypto');
const { before, after } = require('node:test');

const CORE = path.join(__dirname, '..', 'core.cjs');

function tempDir(prefix = 'kelm-core-') {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

function removeDir(dir) {
  fs.rmSync(dir, { recursive: true, force: true });
}

class CoreProcess {
  constructor({ dataDir = tempDir(), env = {} } = {}) {
    this.dataDir = dataDir;
    this.child = spawn(process.execPath, [CORE], {
      env: { HOME: dataDir, KELM_DATA_DIR: dataDir, ...env },
      stdio: ['pipe', 'pipe', 'pipe'],
    });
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
        for (const { reject } of this.pending.values()) reject(new Error(`core exited (${code ?? signal})`));
        this.pending.clear();
        resolve({ code, signal });
      });
    });
  }

  consume(text) {
    this.buffer += text;
    let newline;
    while ((newline = this.buffer.indexOf('\n')) !== -1) {
      const line = this.buffer.slice(0, newline);
      this.buffer = this.buffer.slice(newline + 1);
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
}

function writeWorkspace(dataDir, state) {
  fs.mkdirSync(dataDir, { recursive: true });
  fs.writeFileSync(path.join(dataDir, 'workspace.json'), JSON.stringify(state));
}

function readWorkspace(dataDir) {
  return JSON.parse(fs.readFileSync(path.join(dataDir, 'workspace.json'), 'utf8'));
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

// Creates an entry as the outline writer does, under an application-made id.
function createEntry(core, collection, title, { parentId = null, beforeId = null, placement = 'backlog' } = {}) {
  return core.ok('entry.create', { id: randomUUID(), collectionId: collection.id, title, parentId, beforeId, placement });
}

module.exports = {
  useProjectCore,
  createEntry,
  CORE,
  CoreProcess,
  tempDir,
  removeDir,
  writeWorkspace,
  readWorkspace,
  projectFixture,
};
