'use strict';
// The simulated Team member. After a message it works through a turn, one
// step at a time: an activity item, a reply that grows from "inProgress" to
// "completed", and "ready" a moment later. Words in the owner's message make
// it ask something first (see README.md). Each step is a change committed
// through the dispatcher like a request's, so it is on disk before it is
// announced, and the turn's progress lives in the conversation record: a turn
// cut off by the core's exit is marked "interrupted" as the core stops, or, when
// the core was killed, when it next starts.

const { randomUUID } = require('node:crypto');
const store = require('./team_store.cjs');
const { cutText, cutUnits } = require('./text.cjs');
const { recordUsage } = require('./usage.cjs');
const delegation = require('./team_delegation.cjs');
const { realTimers } = require('./real_timers.cjs');

const STEP_MS = 700;
// A very long reply: about this many characters of Markdown, streamed in this many deltas.
const LONG_REPLY_LENGTH = 1_000_000;
const LONG_REPLY_DELTAS = 16;

// What the message asks for, by its words; the first that matches wins.
const TRIGGERS = [
  ['long', /\bvery long (reply|answer)\b/i],
  ['limit', /\b(usage limit|limit)\b/i],
  ['integration', /\b(integration|tracker)\b/i],
  ['secret', /\b(secret|password|token)\b/i],
  ['async', /\b(async|later)\b/i],
  ['approval', /\b(approve|approval|permission)\b/i],
  ['question', /\b(question|ask me|choose)\b/i],
  ['diagram', /\b(diagram|mermaid)\b/i],
  ['knowledge', /\b(docs|knowledge)\b/i],
];

function triggerOf(text) {
  return TRIGGERS.find(([, pattern]) => pattern.test(text))?.[0] ?? 'reply';
}

// About a megabyte of everything a reply may hold: headings, lists, tables, code, quotes and links.
function longReplyText(quoted) {
  const parts = [`# A very long reply\n\nYou asked for ${quoted ? `“${quoted}”` : 'a very long reply'}; here it is, step by step.\n\n`];
  let length = parts[0].length;
  for (let n = 1; length < LONG_REPLY_LENGTH; n += 1) {
    const part = `## Step ${n}: update the **release** pipeline\n\n`
      + `I looked at \`scripts/release.sh\` and the [build notes](https://example.com/notes/${n}). The *nightly* job still runs the ~~old~~ signing step.\n\n`
      + '- Read the plan and the open tasks\n- Checked the bundle:\n  1. the program\n  2. its **resources**\n- Ran the tests: all green\n\n'
      + `| File | Lines | State |\n|:--|--:|:-:|\n| src/main.cpp | ${n} | changed |\n| src/app.cpp | 240 | **new** |\n\n`
      + `\`\`\`json\n{"step": ${n}, "files": ["src/main.cpp", "src/app.cpp"], "ok": true}\n\`\`\`\n\n`
      + `> Ask before merging into \`main\`; the owner wants to review step ${n}.\n\n`;
    parts.push(part);
    length += part.length;
  }
  return parts.join('');
}

function replyText(trigger, text, entryTitle = null, knowledgeText = null) {
  if (trigger === 'knowledge' && knowledgeText !== null) return knowledgeText;
  const quoted = cutText(text.trim().split('\n')[0], 80);
  if (trigger === 'long') return longReplyText(quoted);
  if (trigger === 'diagram') {
    return `Here is how the pieces fit together:\n\n\`\`\`mermaid\nflowchart LR\n  Owner --> Member\n  Member --> Core\n  Core --> Workspace\n\`\`\`\n\nTell me what to change.`;
  }
  const read = entryTitle === null ? "- I read the project's plan." : `- I read the entry “${entryTitle}” you linked and the project's plan.`;
  return `I looked into **${quoted || 'your message'}**.\n\n${read}\n- Nothing blocks the work.\n\nI will keep the Work progress current.`;
}

function question(trigger) {
  switch (trigger) {
    case 'secret':
      return { kind: 'question', title: 'A secret is needed', questions: [{ id: 'secret', question: 'Paste the API token for the staging server.', isSecret: true }] };
    case 'async':
      return { kind: 'asyncQuestion', title: 'When you have a moment', revision: 1, questions: [{ id: 'timing', question: 'Should the release wait for the translations?' }] };
    case 'approval':
      return { kind: 'commandExecution', title: 'Run the test suite', detail: 'npm test', questions: [] };
    default:
      return {
        kind: 'question',
        title: 'Which way should I go?',
        questions: [
          {
            id: 'direction',
            question: 'Should I fix the bug first or write the tests first?',
            options: [
              { label: 'Fix the bug first', description: 'Ship the fix sooner.' },
              { label: 'Write the tests first', description: 'Catch it coming back.' },
            ],
          },
        ],
      };
  }
}

// The tokens a finished turn reports for the member's project, or for the
// organization when the member belongs to none (the Chief of Staff), never
// for whichever project is shown; a diagram or a long message also runs a
// child session.
function reportTurn(ws, memberRecord, turn) {
  if (!memberRecord) return;
  const projectId = typeof memberRecord.projectId === 'string' ? memberRecord.projectId : null;
  const size = turn.text.length;
  recordUsage(ws, { projectId, stream: 'root', inputTokens: 2400 + size * 25, cachedInputTokens: 1600, outputTokens: 450 + size * 3, reasoningOutputTokens: 150 });
  if (turn.trigger === 'diagram' || size > 60) {
    recordUsage(ws, { projectId, stream: 'child', inputTokens: 1100 + size * 10, cachedInputTokens: 500, outputTokens: 260, reasoningOutputTokens: 90 });
  }
}

class TeamSimulator {
  constructor({ dispatcher, timers = realTimers, stepMs = STEP_MS }) {
    this.dispatcher = dispatcher;
    this.timers = timers;
    this.stepMs = stepMs;
    this.pending = new Map(); // conversation id -> timer
  }

  get ws() {
    return this.dispatcher.ws;
  }

  // Turns that were running when the last core stopped did not finish.
  recover(ws) {
    for (const record of ws.state.teamConversations) {
      if (!record.turn || record.turn.phase === 'waiting' || this.pending.has(record.id)) continue;
      this.interrupt(ws, record);
    }
    delegation.recover(ws);
  }

  // A turn cut off by a restart may have done part of a delegated task; one the owner stopped did not finish.
  interrupt(ws, record, outcome = 'uncertain') {
    delegation.settle(ws, record, outcome);
    for (const message of store.messagesOf(ws, record.id)) {
      if (message.status === 'inProgress') {
        message.status = 'interrupted';
        message.contentRevision = (message.contentRevision ?? 1) + 1;
        store.put(ws, message);
      }
    }
    ws.state.teamApprovals
      .filter((approval) => approval.conversationId === record.id)
      .forEach((approval) => store.drop(ws, 'teamApprovals', (other) => other.id === approval.id));
    record.turn = null;
    record.status = 'ready';
    record.updatedAt = ws.now();
    store.put(ws, record);
    const memberRecord = ws.state.teamMembers.find((other) => other.id === record.memberId);
    if (memberRecord) store.settleMemberStatus(ws, memberRecord);
  }

  stop(ws, record) {
    this.cancel(record.id);
    this.interrupt(ws, record, 'stopped');
    require('./worktrees.cjs').refreshGitAfterTurn(this.dispatcher, record.id);
  }

  cancel(conversationId) {
    const timer = this.pending.get(conversationId);
    if (timer !== undefined) this.timers.clearTimeout(timer);
    this.pending.delete(conversationId);
  }

  // Called inside the change of "team.send".
  // `entry` is the outline entry the message links, or null.
  begin(ws, record, text, entry = null) {
    const now = ws.now();
    record.turn = { id: randomUUID(), startedAt: now, phase: 'activity', trigger: triggerOf(text), text };
    if (entry) record.turn.entryTitle = entry.title;
    record.status = 'working';
    record.updatedAt = now;
    store.put(ws, record);
    require('./worktrees.cjs').simulateEdits(record, text);
    this.schedule(record.id);
  }

  // Called inside the change of "team.send" while a turn works: the member
  // answers the follow-up in a turn of its own once this one is done.
  followUp(ws, record, text) {
    record.turn.followUps = [...(record.turn.followUps ?? []), text];
    store.put(ws, record);
  }

  // Called inside the change of "team.respond": the turn goes on.
  resume(ws, record) {
    if (!record.turn) return;
    record.turn.phase = 'reply';
    record.status = 'working';
    store.put(ws, record);
    this.schedule(record.id);
  }

  schedule(conversationId, ms = this.stepMs) {
    this.cancel(conversationId);
    this.pending.set(
      conversationId,
      this.timers.setTimeout(() => {
        this.pending.delete(conversationId);
        this.step(conversationId);
      }, ms),
    );
  }

  step(conversationId) {
    try {
      this.dispatcher.perform((change) => this.advance(change.ws, conversationId));
    } catch (error) {
      this.dispatcher.log(`The simulated member could not take its next step: ${error && error.message ? error.message : error}`);
    }
  }

  addMessage(ws, record, fields) {
    record.nextSeq = (record.nextSeq ?? 1);
    const message = {
      id: randomUUID(),
      conversationId: record.id,
      seq: record.nextSeq,
      label: '',
      status: 'completed',
      createdAt: ws.now(),
      contentRevision: 1,
      turnId: record.turn?.id,
      turnStartedAt: record.turn?.startedAt,
      ...fields,
    };
    record.nextSeq += 1;
    return store.create(ws, 'teamMessages', message);
  }

  // Each turn takes its share of the account's usage windows ("limit" in the
  // message fills them). An account at its limit fails the turn, unless
  // automatic switching finds the next account with allowance: the
  // conversation moves there and the turn goes on. True when the turn fails.
  useAllowance(ws, record) {
    const accounts = require('./team_accounts.cjs');
    const { turn } = record;
    const current = store.accounts(ws).find((candidate) => candidate.id === (record.codexAccountId ?? 'default'));
    if (!current || !current.signedIn) return turn.trigger === 'limit';
    if (turn.trigger === 'limit') accounts.spend(ws, current, true);
    if (!accounts.exhausted(ws, current)) {
      accounts.spend(ws, current);
      return false;
    }
    const next = accounts.nextAccount(ws, record.memberId, current.id);
    if (!next) return true;
    record.codexAccountId = next.id;
    record.accountRevision = (record.accountRevision ?? 1) + 1;
    delete record.accountWarning;
    this.addMessage(ws, record, { kind: 'notice', label: 'Switched account', text: `${current.name} reached its usage limit. This conversation goes on with ${next.name}.` });
    accounts.spend(ws, next);
    if (turn.trigger === 'limit') turn.trigger = 'reply';
    return false;
  }

  advance(ws, conversationId) {
    const record = ws.state.teamConversations.find((other) => other.id === conversationId);
    if (!record || !record.turn) return;
    const { turn } = record;
    const memberRecord = ws.state.teamMembers.find((other) => other.id === record.memberId);
    switch (turn.phase) {
      case 'activity': {
        this.addMessage(ws, record, { kind: 'commandExecution', label: 'Read the project plan', text: 'kelm plan --project' });
        if (this.useAllowance(ws, record)) {
          this.addMessage(ws, record, { kind: 'error', label: 'Usage limit reached', text: 'You have reached the usage limit of this account.' });
          record.accountWarning = { code: 'usage_limit', message: 'This account reached its usage limit. Switch to your next account to continue.', resetsAt: Math.floor(Date.parse(ws.now()) / 1000) + 3600 };
          turn.phase = 'finish';
        } else if (memberRecord?.role === 'chief_of_staff' && delegation.delegate(ws, this, memberRecord, turn.text)) {
          // The Chief of Staff handed the work on; it confirms in its reply.
          turn.phase = 'reply';
        } else if (turn.trigger === 'reply' || turn.trigger === 'diagram' || turn.trigger === 'knowledge' || turn.trigger === 'long') {
          // The member lists what it may read as it stands when it looks.
          if (turn.trigger === 'knowledge' && memberRecord) turn.knowledgeText = require('./knowledge.cjs').memberReply(ws, memberRecord.id);
          turn.phase = 'reply';
        } else if (turn.trigger === 'integration') {
          // The member reaches an integration: the owner sees the request in the conversation bar.
          record.integrationApprovals = [
            ...(record.integrationApprovals ?? []),
            { connectionId: 'bug-tracker', requestId: randomUUID(), connectionName: 'Bug tracker', endpoint: 'https://tracker.example.com/api/bugs' },
          ];
          turn.phase = 'reply';
        } else {
          const asked = question(turn.trigger);
          const approval = { id: randomUUID(), conversationId: record.id, turnId: turn.id, detail: '', askedAt: ws.now(), ...asked };
          store.create(ws, 'teamApprovals', approval);
          const stored = { questions: asked.questions };
          if (asked.questions.length > 0) {
            const message = this.addMessage(ws, record, { kind: 'question', label: asked.title, text: asked.questions.map((q) => q.question).join('\n'), questions: JSON.stringify(stored) });
            approval.messageSeq = message.seq;
          }
          turn.phase = 'waiting';
          record.status = 'waiting';
          record.updatedAt = ws.now();
          store.put(ws, record);
          if (memberRecord) store.settleMemberStatus(ws, memberRecord);
          return; // the owner's answer resumes the turn
        }
        break;
      }
      case 'reply': {
        const full = replyText(turn.trigger, turn.text, turn.entryTitle ?? null, turn.knowledgeText ?? null);
        const deltas = turn.trigger === 'long' ? LONG_REPLY_DELTAS : 2;
        const message = this.addMessage(ws, record, { kind: 'agentMessage', phase: 'final_answer', text: cutUnits(full, Math.ceil(full.length / deltas)), status: 'inProgress' });
        turn.replyId = message.id;
        turn.streamed = 1;
        turn.phase = deltas > 2 ? 'stream' : 'complete';
        break;
      }
      case 'stream': {
        // The next delta of a long reply; the last one completes it. The text is made again from the
        // turn rather than kept in it, so the conversation record stays small.
        const full = replyText(turn.trigger, turn.text, turn.entryTitle ?? null, turn.knowledgeText ?? null);
        const message = ws.state.teamMessages.find((other) => other.id === turn.replyId);
        turn.streamed = (turn.streamed ?? 1) + 1;
        if (message) {
          message.text = cutUnits(full, Math.ceil((full.length * turn.streamed) / LONG_REPLY_DELTAS));
          message.contentRevision = (message.contentRevision ?? 1) + 1;
          store.put(ws, message);
        }
        if (turn.streamed >= LONG_REPLY_DELTAS - 1) turn.phase = 'complete';
        break;
      }
      case 'complete': {
        reportTurn(ws, memberRecord, turn);
        const message = ws.state.teamMessages.find((other) => other.id === turn.replyId);
        if (message) {
          message.text = replyText(turn.trigger, turn.text, turn.entryTitle ?? null, turn.knowledgeText ?? null);
          message.status = 'completed';
          message.contentRevision = (message.contentRevision ?? 1) + 1;
          message.turnCompletedAt = ws.now();
          store.put(ws, message);
        }
        turn.phase = 'finish';
        break;
      }
      default: {
        delegation.settle(ws, record, 'delivered');
        if (turn.followUps && turn.followUps.length > 0) {
          this.begin(ws, record, turn.followUps.join('\n'));
          if (memberRecord) store.settleMemberStatus(ws, memberRecord);
          return;
        }
        record.turn = null;
        record.status = 'ready';
        record.updatedAt = ws.now();
        store.put(ws, record);
        if (memberRecord) store.settleMemberStatus(ws, memberRecord);
        require('./worktrees.cjs').refreshGitAfterTurn(this.dispatcher, record.id);
        return;
      }
    }
    record.updatedAt = ws.now();
    store.put(ws, record);
    if (memberRecord) store.settleMemberStatus(ws, memberRecord);
    // "ready" comes a second after the reply is complete; the deltas of a long reply come quicker.
    const streaming = turn.phase === 'stream' || (turn.phase === 'complete' && turn.trigger === 'long');
    this.schedule(record.id, turn.phase === 'finish' ? Math.max(this.stepMs, 1000) : streaming ? Math.max(1, Math.round(this.stepMs / 3)) : this.stepMs);
  }
}

// The core is stopping: a turn still under way ends with it, and the reply it was writing says it was
// cut off rather than reading as finished. A turn waiting for the owner's answer goes on after the
// restart. Called before the workspace is folded and closed.
function interruptRunningTurns(dispatcher) {
  const running = (record) => record.turn && record.turn.phase !== 'waiting';
  if (!dispatcher.ws.state.teamConversations.some(running)) return;
  const sim = simulatorOf(dispatcher);
  for (const id of [...sim.pending.keys()]) sim.cancel(id);
  try {
    dispatcher.perform((change) => {
      for (const record of change.ws.state.teamConversations) if (running(record)) sim.interrupt(change.ws, record);
    });
  } catch (error) {
    dispatcher.log(`The running turns could not be marked interrupted: ${error && error.message ? error.message : error}`);
  }
}

// One simulator a core, made on first use. Tests set `dispatcher.teamTimers`
// (and `teamStepMs`) before the first Team request.
function simulatorOf(dispatcher) {
  if (!dispatcher.teamSimulator) {
    const paced = Number(process.env.KELM_TEAM_STEP_MS);
    dispatcher.teamSimulator = new TeamSimulator({
      dispatcher,
      timers: dispatcher.teamTimers ?? realTimers,
      stepMs: dispatcher.teamStepMs ?? (Number.isInteger(paced) && paced > 0 ? paced : STEP_MS),
    });
    dispatcher.teamSimulator.recovering = true;
  }
  return dispatcher.teamSimulator;
}

module.exports = { TeamSimulator, simulatorOf, interruptRunningTurns, triggerOf, STEP_MS, LONG_REPLY_LENGTH, LONG_REPLY_DELTAS };
