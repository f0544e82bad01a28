'use strict';
// A data folder whose loops fell due while no application was open and were
// run by the core as it runs them, through its own methods and scheduler: a
// project, Website, with a member at rest, Product Engineer, and three runs
// of once-only loops due days ago. "Check the docs" ran to its result;
// "Check the changelog" was under way when the core stopped, which the next
// core to start reads as needing attention (Retry runs it to its result);
// "Read the support inbox" is manual work ready for an outside agent.
//
// The loops are saved on a clock a week back, which then jumps to now as if
// the core had been stopped meanwhile: the runs are there whatever the day of
// the week (a once-only loop due on a weekend day falls on the Monday after,
// still days ago) and never come again, and the project's zone is UTC
// whatever the computer's.
//
//   node localcore/test-support/missed_loops.cjs FOLDER   writes the folder; the member works in the
//                                                          folder that holds it

const path = require('node:path');
const { randomUUID } = require('node:crypto');
const { createCore, closeCore } = require('../lib/runtime.cjs');

const DAY_MS = 24 * 60 * 60 * 1000;
const STEP_MS = 1000;

// A clock whose timers fire only as it is moved on (the test support's own pulls in the test runner).
class SteppedClock {
  constructor(now) {
    this.now = now;
    this.timers = new Map();
    this.next = 1;
  }

  clock() {
    return new Date(this.now);
  }

  setTimeout(fn, ms) {
    this.timers.set(this.next, { at: this.now + ms, fn });
    return this.next++;
  }

  clearTimeout(id) {
    this.timers.delete(id);
  }

  // Moves the clock to `to`, firing each timer due by then in time order.
  moveTo(to) {
    for (;;) {
      const due = [...this.timers].filter(([, timer]) => timer.at <= to).sort((a, b) => a[1].at - b[1].at)[0];
      if (!due) break;
      this.timers.delete(due[0]);
      this.now = Math.max(this.now, due[1].at);
      due[1].fn();
    }
    this.now = to;
  }
}

function writeMissedLoops(dataDir, { now = Date.now() } = {}) {
  const timers = new SteppedClock(now - 7 * DAY_MS);
  const lines = [];
  const core = createCore({
    dataDir,
    write: (text) => lines.push(JSON.parse(text)),
    log: () => {},
    clock: () => timers.clock(),
    agentStepMs: null,
    schedulerTimers: timers,
    loopStepMs: STEP_MS,
  });
  core.dispatcher.teamTimers = timers;
  const ok = (method, params) => {
    const id = randomUUID();
    core.dispatcher.handleLine(JSON.stringify({ version: 1, id, method, params }));
    const reply = lines.find((line) => line.id === id);
    if (!reply?.ok) throw new Error(`${method}: ${reply ? reply.error.message : 'no reply'}`);
    return reply.result;
  };
  const runOf = (scheduleId) => core.workspace.state.occurrences.find((occurrence) => occurrence.scheduleId === scheduleId);
  try {
    const project = ok('project.create', { name: 'Website', timezone: 'UTC' });
    const { memberId } = ok('team.save', {
      projectId: project.id,
      role: 'project_member',
      name: 'Product Engineer',
      instructions: 'Help with the product.',
      emoji: null,
      repositoryPath: path.dirname(path.resolve(dataDir)),
      networkAccess: false,
      model: '',
      reasoningEffort: null,
      executionAccess: 'restricted',
      capabilities: ['project.read'],
    });
    // Due at noon on the first weekday from the day after the clock's: days ago by now.
    const startDate = new Date(now - 6 * DAY_MS).toISOString().slice(0, 10);
    const loop = (title, notes, assignedMemberId) =>
      ok('schedule.save', {
        projectId: project.id,
        title,
        notes,
        recurrence: 'once',
        localTime: '12:00',
        startDate,
        weekday: 1,
        enabled: true,
        targets: [],
        notificationPolicy: 'attention',
        assignedMemberId,
      }).id;
    const docs = loop('Check the docs', 'Read the docs and fix what is stale.', memberId);
    const changelog = loop('Check the changelog', 'Read the changelog and fix what is stale.', memberId);
    const inbox = loop('Read the support inbox', 'Bring in what customers asked for.', null);

    // The week passes with no timer firing on the way; the scheduler's next look finds the three due,
    // and the member takes the runs one after the other.
    timers.now = now;
    timers.moveTo(now);
    for (let step = 1; step <= 10 && runOf(docs)?.status !== 'completed'; step += 1) timers.moveTo(now + step * STEP_MS);
    const states = [docs, changelog, inbox].map((id) => runOf(id)?.dispatchState ?? runOf(id)?.status);
    if (states.join() !== 'completed,connecting,ready') throw new Error(`the runs did not come as planned: ${states.join(', ')}`);
    return { projectId: project.id, memberId, occurrences: { docs: runOf(docs).id, changelog: runOf(changelog).id, inbox: runOf(inbox).id } };
  } finally {
    // Stopped as the core stops, with the second run under way.
    closeCore(core);
  }
}

module.exports = { writeMissedLoops };

if (require.main === module) {
  const folder = process.argv[2];
  if (!folder) {
    process.stderr.write('usage: node localcore/test-support/missed_loops.cjs FOLDER\n');
    process.exit(2);
  }
  process.stdout.write(`${JSON.stringify(writeMissedLoops(folder), null, 2)}\n`);
}
