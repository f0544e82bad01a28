'use strict';
// Scheduled tasks ("Loops"): "schedule.save", the scheduler that makes their
// occurrences, and the runs a member does for them ("maintenance.attention",
// "team.maintenance.retry", "team.maintenance.pause", and "team.stop" through
// `stopMemberLoops`).
//
// A schedule is due at its `localTime` in its project's zone, on workdays
// ("daily"), one weekday ("weekly") or once; a weekend day moves to Monday.
// Due times missed while the core was stopped or the computer asleep make one
// occurrence: `dueAt` the first, `coveredThrough` the last. The scheduler
// looks every minute (a timer of weeks would fire at once: setTimeout holds
// at most 24.8 days). A run goes queued, connecting, running, then completed
// in a new conversation of its member; every step is committed on its own,
// and a run cut off by a crash reads "needs_attention" after the restart.

const { randomUUID } = require('node:crypto');
const { CoreError } = require('./protocol.cjs');
const { requireId, requireString, requireInteger, requireBoolean, requireArray } = require('./params.cjs');
const { quote, findProject } = require('./guards.cjs');
const { isCalendarDay, addDays, weekday, nextWeekdayOnOrAfter, dayIn } = require('./dates.cjs');
const { isLive } = require('./outline.cjs');
const { addEntry } = require('./entries.cjs');
const store = require('./team_store.cjs');
const { simulatorOf } = require('./team_simulator.cjs');
const { realTimers } = require('./real_timers.cjs');

const MINUTE_MS = 60 * 1000;
const RUN_STEP_MS = 1500;
const RECURRENCES = new Set(['daily', 'weekly', 'once']);
const POLICIES = new Set(['attention', 'changes', 'all']);
const IN_PROGRESS = new Set(['queued', 'connecting', 'launching', 'running', 'waiting']);
const UNDER_WAY = new Set(['connecting', 'launching', 'running', 'waiting']);
const ATTENTION_WORDS = /\b(fail|failure|broken)\b/i;
// Missed due times folded into one occurrence are counted up to this many.
const MISSED_LIMIT = 1000;

// ----- Time in a zone -----------------------------------------------------

const offsetFormatters = new Map();

// The zone's offset from UTC at an instant, in milliseconds.
function zoneOffset(ms, timeZone) {
  let formatter = offsetFormatters.get(timeZone);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat('en-US', {
      timeZone,
      hourCycle: 'h23',
      year: 'numeric',
      month: '2-digit',
      day: '2-digit',
      hour: '2-digit',
      minute: '2-digit',
      second: '2-digit',
    });
    offsetFormatters.set(timeZone, formatter);
  }
  const parts = {};
  for (const part of formatter.formatToParts(new Date(ms))) parts[part.type] = part.value;
  const local = Date.UTC(Number(parts.year), Number(parts.month) - 1, Number(parts.day), Number(parts.hour), Number(parts.minute), Number(parts.second));
  return local - Math.floor(ms / 1000) * 1000;
}

// The instant of a wall-clock time on a day in the zone. A time that the
// zone skips (a daylight-saving gap) runs at the gap's end.
function zonedInstant(day, localTime, timeZone) {
  const [hours, minutes] = localTime.split(':').map(Number);
  const [year, month, date] = day.split('-').map(Number);
  const naive = Date.UTC(year, month - 1, date, hours, minutes);
  const first = naive - zoneOffset(naive, timeZone);
  const second = naive - zoneOffset(first, timeZone);
  if (second + zoneOffset(second, timeZone) === naive) return second;
  if (first + zoneOffset(first, timeZone) === naive) return first;
  // In a gap: the two guesses straddle the change; find its first minute.
  let low = Math.min(first, second);
  let high = Math.max(first, second);
  const after = zoneOffset(high, timeZone);
  while (high - low > MINUTE_MS) {
    const middle = low + Math.floor((high - low) / 2 / MINUTE_MS) * MINUTE_MS;
    if (zoneOffset(middle, timeZone) === after) high = middle;
    else low = middle;
  }
  return high;
}

function projectZone(ws, schedule) {
  return ws.project(schedule.projectId)?.timezone ?? schedule.timezone ?? 'UTC';
}

function dueDay(schedule, day) {
  const value = weekday(day); // 0 Sunday .. 6 Saturday
  if (schedule.recurrence === 'daily') return value >= 1 && value <= 5;
  if (schedule.recurrence === 'weekly') return value === schedule.weekday;
  return day === nextWeekdayOnOrAfter(schedule.startDate);
}

// The first due instant strictly after `afterMs` (none for a spent "once").
function nextDue(schedule, timeZone, afterMs) {
  let day = schedule.startDate;
  const fromDay = addDays(dayIn(new Date(afterMs), timeZone), -1);
  if (fromDay > day) day = fromDay;
  for (let step = 0; step < 400; step += 1, day = addDays(day, 1)) {
    if (schedule.recurrence === 'once' && day > nextWeekdayOnOrAfter(schedule.startDate)) return null;
    if (!dueDay(schedule, day)) continue;
    const at = zonedInstant(day, schedule.localTime, timeZone);
    if (at > afterMs) return at;
  }
  return null;
}

function iso(ms) {
  return new Date(ms).toISOString();
}

// Plans the schedule's next due time from its last one (or from now for a
// schedule that was never due, so that saving does not make up the past).
function plan(ws, schedule, nowMs) {
  const zone = projectZone(ws, schedule);
  schedule.timezone = zone;
  const last = schedule.lastDueAt ? Date.parse(schedule.lastDueAt) : nowMs - 1;
  const next = schedule.enabled ? nextDue(schedule, zone, last) : null;
  if (next === null) delete schedule.nextDueAt;
  else schedule.nextDueAt = iso(next);
}

// ----- "schedule.save" ----------------------------------------------------

function findSchedule(ws, id) {
  const schedule = ws.state.schedules.find((other) => other.id === id);
  if (!schedule) throw new CoreError('This scheduled task no longer exists. Refresh and try again.');
  return schedule;
}

function runUnderWay(ws, scheduleId) {
  return ws.state.occurrences.some((occurrence) => occurrence.scheduleId === scheduleId && UNDER_WAY.has(occurrence.dispatchState));
}

function readFields(ws, params, project) {
  const title = requireString(params, 'title');
  if (title.trim() === '') throw new CoreError('Give the scheduled task a title.');
  const notes = requireString(params, 'notes');
  const recurrence = requireString(params, 'recurrence');
  if (!RECURRENCES.has(recurrence)) throw new CoreError('Choose how often the task repeats: every workday, weekly or once.');
  const localTime = requireString(params, 'localTime');
  if (!/^([01]\d|2[0-3]):[0-5]\d$/.test(localTime)) throw new CoreError('Use a 24-hour time such as 09:00.');
  const startDate = requireString(params, 'startDate');
  if (!isCalendarDay(startDate)) throw new CoreError('Choose a start date.');
  const day = requireInteger(params, 'weekday');
  if (recurrence === 'weekly' && (day < 1 || day > 5)) throw new CoreError('Choose a weekday from Monday to Friday.');
  const enabled = requireBoolean(params, 'enabled');
  const policy = requireString(params, 'notificationPolicy');
  if (!POLICIES.has(policy)) throw new CoreError('Choose which results to show.');
  const targets = requireArray(params, 'targets');
  for (const id of targets) {
    const collection = typeof id === 'string' ? ws.collection(id) : null;
    if (!collection || collection.projectId !== project.id || !isLive(collection)) {
      throw new CoreError('A collection chosen under “Bring suggestions into” no longer exists. Refresh and choose again.');
    }
  }
  let assignedMemberId = params.assignedMemberId ?? null;
  if (assignedMemberId !== null) {
    const member = typeof assignedMemberId === 'string' ? ws.state.teamMembers.find((other) => other.id === assignedMemberId) : null;
    if (!member || member.projectId !== project.id) {
      throw new CoreError('The chosen Team member is not part of this project. Choose another member or “Manual / external agent”.');
    }
  }
  return { title, notes, recurrence, localTime, startDate, weekday: day, enabled, notificationPolicy: policy, targets: [...new Set(targets)].sort(), assignedMemberId };
}

function save(params, change) {
  const { ws } = change;
  const project = findProject(ws, requireId(params, 'projectId'));
  const fields = readFields(ws, params, project);
  const nowMs = Date.parse(change.now);
  if (params.id === undefined) {
    const schedule = { id: randomUUID(), projectId: project.id, timezone: project.timezone, lastDueAt: '', revision: 1, createdAt: change.now, updatedAt: change.now, ...fields };
    if (schedule.assignedMemberId === null) delete schedule.assignedMemberId;
    plan(ws, schedule, nowMs);
    ws.insert('schedules', schedule);
    change.created(schedule);
    change.activity(project.id, schedule.id, 'schedule.created', `Scheduled ${quote(schedule.title)}.`);
    change.core.scheduler?.poke();
    return schedule;
  }
  const schedule = findSchedule(ws, requireId(params, 'id'));
  if (schedule.projectId !== project.id) throw new CoreError('This scheduled task belongs to another project. Refresh and try again.');
  if (requireInteger(params, 'expectedRevision') !== schedule.revision) {
    throw new CoreError(`The scheduled task ${quote(schedule.title)} was changed elsewhere. Close the editor, then try again with the current version.`);
  }
  if ((schedule.assignedMemberId ?? null) !== fields.assignedMemberId && runUnderWay(ws, schedule.id)) {
    throw new CoreError('Stop the running work before reassigning this task.');
  }
  const timing = ['recurrence', 'localTime', 'startDate', 'weekday', 'enabled'].some((key) => schedule[key] !== fields[key]);
  Object.assign(schedule, fields);
  if (schedule.assignedMemberId === null) delete schedule.assignedMemberId;
  // A changed timing starts again from now; days already covered stay covered.
  if (timing && schedule.lastDueAt && Date.parse(schedule.lastDueAt) < nowMs) schedule.lastDueAt = '';
  plan(ws, schedule, nowMs);
  change.touch(schedule);
  change.core.scheduler?.poke();
  return schedule;
}

// ----- Occurrences and runs -----------------------------------------------

function findOccurrence(ws, id) {
  const occurrence = ws.state.occurrences.find((other) => other.id === id);
  if (!occurrence) throw new CoreError('This run no longer exists. Refresh and try again.');
  return occurrence;
}

function setDispatch(change, occurrence, state, detail) {
  if (state === undefined) delete occurrence.dispatchState;
  else occurrence.dispatchState = state;
  if (detail) occurrence.dispatchDetail = detail;
  else delete occurrence.dispatchDetail;
  change.touch(occurrence);
}

// Makes the schedule's occurrence if it is due: one for every due time up
// to now. Returns it, or null.
function makeDue(change, schedule, nowMs) {
  const { ws } = change;
  if (!schedule.enabled || !schedule.nextDueAt || Date.parse(schedule.nextDueAt) > nowMs) return null;
  const zone = projectZone(ws, schedule);
  const first = Date.parse(schedule.nextDueAt);
  let last = first;
  for (let count = 0; count < MISSED_LIMIT; count += 1) {
    const next = nextDue(schedule, zone, last);
    if (next === null || next > nowMs) break;
    last = next;
  }
  const occurrence = {
    id: randomUUID(),
    scheduleId: schedule.id,
    projectId: schedule.projectId,
    title: schedule.title,
    notes: schedule.notes,
    dueAt: iso(first),
    coveredThrough: iso(last),
    status: 'ready',
    result: '',
    targets: [...schedule.targets],
    revision: 1,
    createdAt: change.now,
  };
  if (schedule.assignedMemberId) {
    occurrence.assignedMemberId = schedule.assignedMemberId;
    occurrence.dispatchState = 'queued';
  }
  ws.insert('occurrences', occurrence);
  change.created(occurrence);
  schedule.lastDueAt = iso(last);
  plan(ws, schedule, nowMs);
  change.touch(schedule);
  return occurrence;
}

// Why a queued run cannot start now, or null when it can.
function holdReason(ws, occurrence) {
  const member = ws.state.teamMembers.find((other) => other.id === occurrence.assignedMemberId);
  if (!member) return { attention: 'The assigned Team member no longer exists. Change the assignment, then retry.' };
  if (member.revoked) return { attention: `${member.name}’s access was revoked. Change the assignment, then retry.` };
  if (!ws.state.agentAccess) return { wait: 'Waiting: agent access is off.' };
  if (member.maintenancePaused) return { wait: `Waiting: automatic loops are paused for ${member.name}.` };
  const busyRun = ws.state.occurrences.some((other) => other !== occurrence && other.assignedMemberId === member.id && UNDER_WAY.has(other.dispatchState));
  const busyTalk = ws.state.teamConversations.some((record) => record.memberId === member.id && record.turn);
  if (busyRun || busyTalk) return { wait: `Waiting for ${member.name} to finish their current work.` };
  return null;
}

function runConversation(ws, member, title, now) {
  return store.createConversation(ws, member.id, { title, status: 'ready', now });
}

class Scheduler {
  constructor({ dispatcher, timers = realTimers, stepMs = RUN_STEP_MS }) {
    this.dispatcher = dispatcher;
    this.timers = timers;
    this.stepMs = stepMs;
    this.timer = null;
    this.steps = new Map(); // occurrence id -> timer
    this.stopped = true;
  }

  get ws() {
    return this.dispatcher.ws;
  }

  start() {
    this.stopped = false;
    // Runs under way when the last core stopped did not finish.
    this.perform((change) => {
      for (const occurrence of change.ws.state.occurrences) {
        if (UNDER_WAY.has(occurrence.dispatchState) && occurrence.dispatchState !== 'waiting') {
          setDispatch(change, occurrence, 'needs_attention', 'Kelm stopped while this run was under way. Retry to run it again.');
        }
      }
    });
    this.tick();
  }

  stop() {
    this.stopped = true;
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = null;
    for (const timer of this.steps.values()) this.timers.clearTimeout(timer);
    this.steps.clear();
  }

  perform(work) {
    try {
      return this.dispatcher.perform(work);
    } catch (error) {
      this.dispatcher.log(`The scheduler could not save its change: ${error && error.message ? error.message : error}`);
      return undefined;
    }
  }

  // Something changed that may make work due or startable: look soon.
  poke() {
    if (this.stopped) return;
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = this.timers.setTimeout(() => this.tick(), 0);
  }

  tick() {
    this.timer = null;
    if (this.stopped) return;
    const { ws } = this;
    const nowMs = Date.parse(ws.now());
    const due = ws.state.schedules.some((schedule) => schedule.enabled && schedule.nextDueAt && Date.parse(schedule.nextDueAt) <= nowMs);
    const waiting = ws.state.occurrences.some((occurrence) => occurrence.dispatchState === 'queued' && !this.steps.has(occurrence.id));
    if (due || waiting) {
      this.perform((change) => {
        for (const schedule of change.ws.state.schedules) makeDue(change, schedule, nowMs);
        this.dispatchQueued(change);
      });
    }
    // At most a minute: a long timer would fire at once, and sleep stops the clock.
    let wait = MINUTE_MS;
    for (const schedule of ws.state.schedules) {
      if (schedule.enabled && schedule.nextDueAt) wait = Math.min(wait, Math.max(Date.parse(schedule.nextDueAt) - nowMs, 0));
    }
    this.timer = this.timers.setTimeout(() => this.tick(), Math.max(wait, 50));
  }

  dispatchQueued(change) {
    for (const occurrence of change.ws.state.occurrences) {
      if (occurrence.dispatchState !== 'queued' || this.steps.has(occurrence.id)) continue;
      const hold = holdReason(change.ws, occurrence);
      if (hold?.attention) setDispatch(change, occurrence, 'needs_attention', hold.attention);
      else if (hold?.wait) {
        if (occurrence.dispatchDetail !== hold.wait) setDispatch(change, occurrence, 'queued', hold.wait);
      } else {
        setDispatch(change, occurrence, 'connecting', undefined);
        this.later(occurrence.id);
      }
    }
  }

  later(occurrenceId) {
    const timer = this.steps.get(occurrenceId);
    if (timer !== undefined) this.timers.clearTimeout(timer);
    this.steps.set(
      occurrenceId,
      this.timers.setTimeout(() => {
        this.steps.delete(occurrenceId);
        this.perform((change) => this.advance(change, occurrenceId));
        this.poke();
      }, this.stepMs),
    );
  }

  cancel(occurrenceId) {
    const timer = this.steps.get(occurrenceId);
    if (timer !== undefined) this.timers.clearTimeout(timer);
    this.steps.delete(occurrenceId);
  }

  // One step of a run, committed on its own.
  advance(change, occurrenceId) {
    const { ws } = change;
    const occurrence = ws.state.occurrences.find((other) => other.id === occurrenceId);
    if (!occurrence) return;
    const member = ws.state.teamMembers.find((other) => other.id === occurrence.assignedMemberId);
    if (!member) {
      setDispatch(change, occurrence, 'needs_attention', 'The assigned Team member no longer exists. Change the assignment, then retry.');
      return;
    }
    const simulator = simulatorOf(this.dispatcher);
    if (occurrence.dispatchState === 'connecting') {
      const record = runConversation(ws, member, occurrence.title, change.now);
      occurrence.conversationId = record.id;
      simulator.addMessage(ws, record, { kind: 'userMessage', text: occurrence.notes || occurrence.title });
      store.put(ws, record);
      setDispatch(change, occurrence, 'running', `${member.name} is working on it.`);
      this.later(occurrence.id);
      return;
    }
    if (occurrence.dispatchState !== 'running') return;
    const record = ws.state.teamConversations.find((other) => other.id === occurrence.conversationId);
    const notes = occurrence.notes.trim();
    if (notes.endsWith('?') && !occurrence.answeredAt) {
      if (record) simulator.addMessage(ws, record, { kind: 'agentMessage', text: 'Before I go on: which of these should I look at first?' });
      setDispatch(change, occurrence, 'waiting', `${member.name} asked a question in the conversation.`);
      return;
    }
    if (ATTENTION_WORDS.test(notes)) {
      if (record) simulator.addMessage(ws, record, { kind: 'error', label: 'The run failed', text: 'The check could not be completed.' });
      setDispatch(change, occurrence, 'needs_attention', 'The run failed. Open the session to see what happened, then retry.');
      return;
    }
    const suggestions = [];
    for (const collectionId of occurrence.targets) {
      const collection = ws.collection(collectionId);
      if (!collection || !isLive(collection)) continue;
      const entry = addEntry(ws, change, { collectionId, parentId: null, title: `Suggestion from ${occurrence.title}`, notes: `Brought in by ${member.name}.`, placement: 'backlog' });
      entry.origin = 'agent';
      entry.creatorId = member.id;
      entry.suggestion = 'pending';
      const siblings = ws.state.entries.filter((other) => other.collectionId === collectionId && other !== entry && other.parentId === undefined && other.placement === 'backlog');
      entry.position = siblings.reduce((max, other) => Math.max(max, other.position), -1) + 1;
      suggestions.push(entry);
    }
    const result = suggestions.length > 0 ? `Brought ${suggestions.length} suggestion${suggestions.length === 1 ? '' : 's'} in for review.` : 'Checked; nothing needed changing.';
    if (record) simulator.addMessage(ws, record, { kind: 'agentMessage', text: result });
    occurrence.status = 'completed';
    occurrence.result = result;
    occurrence.resultOutcome = suggestions.length > 0 ? 'completed_with_changes' : 'no_changes';
    setDispatch(change, occurrence, undefined, undefined);
  }
}

function schedulerOf(dispatcher) {
  return dispatcher.scheduler ?? null;
}

// ----- Owner actions ------------------------------------------------------

function attention(params, change) {
  const { ws } = change;
  const occurrence = findOccurrence(ws, requireId(params, 'occurrenceId'));
  if (requireInteger(params, 'expectedRevision') !== occurrence.revision) {
    throw new CoreError(`The run ${quote(occurrence.title)} changed since you opened it. Refresh, then try again.`);
  }
  const dismissed = requireBoolean(params, 'dismissed');
  if (dismissed && IN_PROGRESS.has(occurrence.dispatchState)) throw new CoreError('This run is still under way. Stop it first.');
  if (dismissed) occurrence.attentionDismissedAt = change.now;
  else delete occurrence.attentionDismissedAt;
  change.touch(occurrence);
  return occurrence;
}

function retry(params, change) {
  const { ws } = change;
  const occurrence = findOccurrence(ws, requireId(params, 'occurrenceId'));
  if (occurrence.dispatchState !== 'needs_attention' && occurrence.dispatchState !== 'stopped') {
    throw new CoreError('Only a run that stopped or needs attention can be retried.');
  }
  if (!occurrence.assignedMemberId) throw new CoreError('Assign a Team member before retrying this run.');
  delete occurrence.attentionDismissedAt;
  setDispatch(change, occurrence, 'queued', undefined);
  schedulerOf(change.core)?.poke();
  store.touch(ws);
  return occurrence;
}

function pause(params, change) {
  const { ws } = change;
  const member = store.member(ws, requireId(params, 'memberId'));
  const paused = requireBoolean(params, 'paused');
  if ((member.maintenancePaused ?? false) !== paused) {
    member.maintenancePaused = paused;
    member.revision += 1;
    store.put(ws, member);
    ws.markChanged();
  }
  schedulerOf(change.core)?.poke();
  return { memberId: member.id, paused };
}

// The owner's message in the conversation of a run waiting on its question answers it: the run goes
// on from there. True when a run took the message.
function resumeWaitingLoop(change, record) {
  const occurrence = change.ws.state.occurrences.find((other) => other.dispatchState === 'waiting' && other.conversationId === record.id);
  if (!occurrence) return false;
  const member = change.ws.state.teamMembers.find((other) => other.id === occurrence.assignedMemberId);
  occurrence.answeredAt = change.now;
  setDispatch(change, occurrence, 'running', member ? `${member.name} is working on it.` : undefined);
  const scheduler = schedulerOf(change.core);
  if (scheduler && !scheduler.stopped) scheduler.later(occurrence.id);
  return true;
}

// "team.stop" ends the member's running loop as well.
function stopMemberLoops(change, memberId) {
  const scheduler = schedulerOf(change.core);
  for (const occurrence of change.ws.state.occurrences) {
    if (occurrence.assignedMemberId !== memberId || !UNDER_WAY.has(occurrence.dispatchState)) continue;
    scheduler?.cancel(occurrence.id);
    setDispatch(change, occurrence, 'stopped', 'Stopped by you. Retry to run it again.');
  }
}

module.exports = {
  Scheduler,
  zonedInstant,
  nextDue,
  stopMemberLoops,
  resumeWaitingLoop,
  ATTENTION_WORDS,
  methods: {
    'schedule.save': save,
    'maintenance.attention': attention,
    'team.maintenance.retry': retry,
    'team.maintenance.pause': pause,
  },
};
