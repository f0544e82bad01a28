'use strict';
// What the activity dock shows of a conversation beyond its transcript: the
// Work requests of the runs the member carries out in it ("feedback" while a
// run waits on the owner's answer, "approval" while a step waits for the
// owner's decision), their reminders, and what is wrong with the
// conversation's workspace folder: "team.work.withdraw",
// "team.workspace.problem" and "team.workspace.markRemoved".

const fs = require('node:fs');
const path = require('node:path');
const { CoreError } = require('./protocol.cjs');
const { requireId, requireString, requireInteger } = require('./params.cjs');
const store = require('./team_store.cjs');

const SESSION = /^kelm:\/\/team\/[^/]+\/([^/]+)$/;
const FEEDBACK = /^Feedback on [^\n]* \(run ([0-9A-Fa-f-]{36})\):\n/;
const CLOSED = new Set(['completed', 'cancelled']);

function runsOf(ws, record) {
  return ws.state.runs.filter((run) => SESSION.exec(run.sessionUrl ?? '')?.[1] === record.id && !CLOSED.has(run.status));
}

function waitsForFeedback(run) {
  return run.status === 'waiting' && run.waitingFor !== 'external' && typeof run.nextAction === 'string' && run.nextAction !== '';
}

function projectIdOf(ws, run) {
  return ws.collection(run.collectionId)?.projectId ?? '';
}

// The conversation's Work requests, oldest run first; a request the owner
// withdrew stays away until its run changes.
function workFeedbackOf(ws, record) {
  const withdrawn = record.withdrawnWork ?? {};
  const requests = [];
  for (const run of runsOf(ws, record)) {
    const base = { runId: run.id, entryId: run.entryId, projectId: projectIdOf(ws, run), collectionId: run.collectionId, title: run.title };
    if (waitsForFeedback(run) && withdrawn[run.id] !== run.revision) {
      requests.push({ ...base, question: run.nextAction, kind: 'feedback' });
      continue;
    }
    const step = ws.state.runSteps.find((candidate) => candidate.runId === run.id && candidate.approval?.status === 'pending');
    if (step) requests.push({ ...base, question: step.approval.summary, kind: 'approval' });
  }
  return requests;
}

// One "work" reminder a feedback request, carrying the revision a withdrawal names.
function workAttentionOf(ws, record) {
  return workFeedbackOf(ws, record)
    .filter((request) => request.kind === 'feedback')
    .map((request) => {
      const run = ws.state.runs.find((candidate) => candidate.id === request.runId);
      return {
        id: `work:${run.id}`,
        version: String(run.revision),
        kind: 'work',
        title: `${run.title} needs your feedback`,
        detail: request.question,
        runId: run.id,
        revision: run.revision,
      };
    });
}

// The owner answered a run's request from the dock: the run goes on as "task.feedback" moves it on.
function resumeFromFeedback(change, record, text) {
  const runId = FEEDBACK.exec(text)?.[1];
  if (!runId) return;
  const run = runsOf(change.ws, record).find((candidate) => candidate.id.toLowerCase() === runId.toLowerCase());
  if (!run || !waitsForFeedback(run)) return;
  require('./tasks.cjs').methods['task.feedback']({ runId: run.id, text }, change);
}

function exists(folder) {
  try {
    return typeof folder === 'string' && folder !== '' && fs.existsSync(folder);
  } catch {
    return false;
  }
}

// A copy of a worktree is saved after each finished turn: one finished reply is enough to restore from.
function hasSavedCopy(ws, record) {
  return store.messagesOf(ws, record.id).some((message) => message.kind === 'agentMessage' && message.status === 'completed');
}

// What is wrong with the conversation's folder, as "team.workspace.problem" answers.
function problemOf(ws, memberRecord, record) {
  if (record.workspaceMode === 'worktree') {
    const folder = record.workspacePath;
    if (record.workspaceRemoved) {
      return { path: folder, problem: 'The worktree of this conversation is archived.', canMarkRemoved: false, restorable: true };
    }
    if (record.workspaceMarkedRemoved || exists(folder)) return { path: folder, canMarkRemoved: false, restorable: false };
    return {
      path: folder,
      problem: `The worktree folder ${folder} is missing.`,
      canMarkRemoved: exists(path.dirname(folder)) && !store.isBusy(record.status),
      restorable: hasSavedCopy(ws, record),
    };
  }
  const folder = memberRecord.repositoryPath ?? '';
  if (folder !== '' && !exists(folder)) {
    return { path: folder, problem: `The member’s folder ${folder} is missing.`, canMarkRemoved: false, restorable: false };
  }
  return { path: folder, canMarkRemoved: false, restorable: false };
}

// The missing folders the core last told of, by conversation id: in a reply or by its own check.
const toldMissing = new WeakMap();

function toldOf(ws) {
  let told = toldMissing.get(ws);
  if (!told) toldMissing.set(ws, (told = new Map()));
  return told;
}

// The reminder of a missing folder; an archived worktree has its own.
function workspaceAttentionOf(ws, memberRecord, record) {
  const told = toldOf(ws);
  const found = record.workspaceRemoved ? {} : problemOf(ws, memberRecord, record);
  if (found.problem === undefined) {
    told.delete(record.id);
    return [];
  }
  told.set(record.id, found.path);
  return [{ id: `workspace-missing:${record.id}`, version: found.path, kind: 'workspace', title: 'The workspace folder of this conversation is missing', detail: found.problem }];
}

// Folders deleted or put back outside Kelm change no record, so nothing would announce that a missing-folder
// reminder came or went: the core looks every few seconds and announces a Team change when what it finds
// differs from what it last told, in a reply or by an earlier look.
const FOLDER_CHECK_MS = 2000;

function checkFolders(core, { quiet = false } = {}) {
  const ws = core.ws;
  if (ws.lock && !ws.lock.held) return;
  const before = new Map(toldOf(ws));
  const members = new Map(ws.state.teamMembers.map((member) => [member.id, member]));
  const now = new Map();
  for (const record of ws.state.teamConversations) {
    const memberRecord = members.get(record.memberId);
    if (!memberRecord) continue;
    for (const item of workspaceAttentionOf(ws, memberRecord, record)) now.set(record.id, item.version);
  }
  toldMissing.set(ws, now);
  const same = before.size === now.size && [...now].every(([id, version]) => before.get(id) === version);
  if (!same && !quiet) core.emit('team.changed');
}

function watchFolders(core, timers) {
  checkFolders(core, { quiet: true });
  return { timers, timer: timers.setInterval(() => checkFolders(core), FOLDER_CHECK_MS) };
}

function unwatchFolders(watch) {
  if (watch?.timer != null) watch.timers.clearInterval(watch.timer);
}

function methodsFor({ target, worktreeTarget = target }) {
  return {
    'team.work.withdraw': (params, change) => {
      const { ws, record } = target(params, change);
      const runId = requireId(params, 'runId');
      const expected = requireInteger(params, 'expectedRevision', { min: 0 });
      const run = runsOf(ws, record).find((candidate) => candidate.id === runId);
      if (!run || !waitsForFeedback(run)) throw new CoreError('This request was already answered or withdrawn.');
      if (run.revision !== expected) throw new CoreError('This request changed since you opened it. Look at it again before withdrawing it.');
      record.withdrawnWork = { ...(record.withdrawnWork ?? {}), [run.id]: run.revision };
      store.put(ws, record);
      return {};
    },
    'team.workspace.problem': (params, change) => {
      const { ws, memberRecord, record } = target(params, change);
      return problemOf(ws, memberRecord, record);
    },
    'team.workspace.markRemoved': (params, change) => {
      const { ws, memberRecord, record } = worktreeTarget(params, change);
      const confirmed = requireString(params, 'confirmedPath');
      const found = problemOf(ws, memberRecord, record);
      if (!found.canMarkRemoved) throw new CoreError('Only a missing managed worktree with an accessible parent folder can be marked as removed.');
      if (confirmed !== found.path) throw new CoreError('The workspace is not the one you reviewed. Review the workspace again before marking it as removed.');
      record.workspaceMarkedRemoved = true;
      record.workspaceRevision = (record.workspaceRevision ?? 1) + 1;
      record.updatedAt = ws.now();
      store.put(ws, record);
      return {};
    },
  };
}

module.exports = { workFeedbackOf, workAttentionOf, workspaceAttentionOf, resumeFromFeedback, problemOf, hasSavedCopy, methodsFor, watchFolders, unwatchFolders, FOLDER_CHECK_MS };
