'use strict';
// A data folder with a project's loops in every dispatch state a core can
// load: queued with its reason, waiting on a question, needs attention,
// stopped, completed with a result, manual work ready for an outside agent,
// and manual work an outside agent holds under a live claim. Connecting and
// running runs are not kept: a core that starts reads them as cut off.
//
//   node localcore/test-support/loops.cjs FOLDER   writes the folder for a manual look

const { randomUUID } = require('node:crypto');
const { createCore } = require('../lib/runtime.cjs');
const { memberParams } = require('./team.cjs');

const DAY_MS = 24 * 60 * 60 * 1000;

function writeLoopsFixture(dataDir, { now = new Date().toISOString() } = {}) {
  const nowMs = Date.parse(now);
  const frozen = { setTimeout: () => 0, clearTimeout: () => {} };
  const lines = [];
  const core = createCore({ dataDir, write: (text) => lines.push(JSON.parse(text)), log: () => {}, clock: () => new Date(nowMs), agentStepMs: null, schedulerTimers: frozen });
  const ok = (method, params) => {
    const id = randomUUID();
    core.dispatcher.handleLine(JSON.stringify({ version: 1, id, method, params }));
    const reply = lines.find((line) => line.id === id);
    if (!reply.ok) throw new Error(`${method}: ${reply.error.message}`);
    return reply.result;
  };
  try {
    const project = ok('project.create', { name: 'Website', timezone: 'Europe/Berlin' });
    const { memberId } = ok('team.save', memberParams(project.id, { name: 'Docs Keeper' }));
    const schedule = ok('schedule.save', {
      projectId: project.id,
      title: 'Check the docs',
      notes: 'Read the docs and fix what is stale.',
      recurrence: 'daily',
      localTime: '09:00',
      startDate: new Date(nowMs - 14 * DAY_MS).toISOString().slice(0, 10),
      weekday: 1,
      enabled: true,
      targets: [],
      notificationPolicy: 'attention',
      assignedMemberId: memberId,
    });
    const at = (days) => new Date(nowMs - days * DAY_MS).toISOString();
    const runs = [
      { state: 'queued', detail: 'Waiting for Docs Keeper to finish their current work.' },
      { state: 'waiting', detail: 'Docs Keeper asked a question in the conversation.' },
      { state: 'needs_attention', detail: 'The run failed. Open the session to see what happened, then retry.' },
      { state: 'stopped', detail: 'Stopped by you. Retry to run it again.' },
      { state: 'completed', result: 'Checked; nothing needed changing.' },
      { manual: true },
      { manual: true, claim: true },
    ];
    const ids = {};
    core.dispatcher.perform((change) => {
      runs.forEach((run, index) => {
        const occurrence = {
          id: randomUUID(),
          scheduleId: schedule.id,
          projectId: project.id,
          title: run.manual ? 'Read the support inbox' : `Check the docs (${run.state})`,
          notes: 'Read the docs and fix what is stale.',
          dueAt: at(index + 1),
          coveredThrough: at(index + 1),
          status: run.state === 'completed' ? 'completed' : 'ready',
          result: run.result ?? '',
          targets: [],
          revision: 1,
          createdAt: now,
        };
        if (!run.manual) occurrence.assignedMemberId = memberId;
        if (run.state && run.state !== 'completed') occurrence.dispatchState = run.state;
        if (run.detail) occurrence.dispatchDetail = run.detail;
        if (run.state === 'completed') occurrence.resultOutcome = 'no_changes';
        if (run.claim) {
          occurrence.actorId = 'outside-agent';
          occurrence.actorName = 'Outside agent';
          occurrence.claimExpiresAt = new Date(nowMs + 365 * DAY_MS).toISOString();
        }
        change.ws.insert('occurrences', occurrence);
        change.created(occurrence);
        ids[run.claim ? 'claimed' : run.state ?? 'manual'] = occurrence.id;
      });
    });
    return { projectId: project.id, memberId, scheduleId: schedule.id, occurrences: ids };
  } finally {
    core.agent.stop();
    core.scheduler.stop();
    core.workspace.close();
  }
}

module.exports = { writeLoopsFixture };

if (require.main === module) {
  const folder = process.argv[2];
  if (!folder) {
    process.stderr.write('usage: node localcore/test-support/loops.cjs FOLDER\n');
    process.exit(2);
  }
  process.stdout.write(`${JSON.stringify(writeLoopsFixture(folder), null, 2)}\n`);
}
