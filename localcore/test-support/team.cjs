'use strict';
// A core in this process with the simulated Team member on a fake clock:
// timers fire only when the test advances time.

const { randomUUID } = require('node:crypto');
const { createCore } = require('../lib/runtime.cjs');
const { tempDir } = require('./harness.cjs');

class FakeTimers {
  constructor(start = Date.parse('2025-03-01T09:00:00Z')) {
    this.now = start;
    this.timers = new Map();
    this.next = 1;
  }

  clock() {
    return new Date(this.now);
  }

  setTimeout(fn, ms) {
    const id = this.next++;
    this.timers.set(id, { at: this.now + ms, fn });
    return id;
  }

  clearTimeout(id) {
    this.timers.delete(id);
  }

  // Runs every timer due within `ms`, in time order, moving the clock along.
  advance(ms) {
    const end = this.now + ms;
    for (;;) {
      let due = null;
      for (const [id, timer] of this.timers) if (timer.at <= end && (!due || timer.at < due[1].at)) due = [id, timer];
      if (!due) break;
      this.timers.delete(due[0]);
      this.now = Math.max(this.now, due[1].at);
      due[1].fn();
    }
    this.now = end;
  }
}

function teamCore(dataDir, timers = new FakeTimers()) {
  const lines = [];
  const core = createCore({ dataDir, write: (text) => lines.push(JSON.parse(text)), log: () => {}, clock: () => timers.clock(), agentStepMs: null });
  core.dispatcher.teamTimers = timers;
  core.dispatcher.teamStepMs = 500;
  const call = (method, params = {}) => {
    const id = randomUUID();
    core.dispatcher.handleLine(JSON.stringify({ version: 1, id, method, params }));
    const reply = lines.find((line) => line.id === id);
    if (!reply) throw new Error(`no reply to ${method}`);
    return reply;
  };
  const ok = (method, params) => {
    const reply = call(method, params);
    if (!reply.ok) throw new Error(`${method}: ${reply.error.message}`);
    return reply.result;
  };
  const events = () => lines.filter((line) => line.event === 'team.changed').length;
  return { core, lines, call, ok, events, timers };
}

function memberParams(projectId, overrides = {}) {
  return {
    projectId,
    role: 'project_member',
    name: 'Product Engineer',
    instructions: 'Help with the product.',
    emoji: null,
    repositoryPath: '/tmp',
    networkAccess: false,
    model: '',
    reasoningEffort: null,
    executionAccess: 'restricted',
    capabilities: ['project.read'],
    ...overrides,
  };
}

// A core in `dataDir` holding one project with one member.
function teamCoreWithMember(dataDir, timers) {
  const t = teamCore(dataDir, timers);
  const project = t.ok('project.create', { name: 'Website', timezone: 'Europe/Berlin' });
  const projectId = project.id ?? project.projectId ?? t.ok('system.snapshot', {}).projectId;
  const { memberId } = t.ok('team.save', memberParams(projectId));
  return { t, projectId, memberId };
}

// A member and its current conversation in a new folder that `dirs` collects for removal.
function memberConversationCore(dirs) {
  const dataDir = tempDir();
  dirs.push(dataDir);
  const timers = new FakeTimers();
  const { t, projectId, memberId } = teamCoreWithMember(dataDir, timers);
  const { conversationId } = t.ok('team.state', { memberId, historyOnly: true });
  const restart = () => {
    // As after kill -9: only the journal holds what was acknowledged.
    t.core.workspace.lock.release();
    return teamCore(dataDir, new FakeTimers(timers.now));
  };
  return { t, dataDir, projectId, memberId, conversationId, restart };
}

module.exports = { FakeTimers, teamCore, teamCoreWithMember, memberConversationCore, memberParams };
