'use strict';
// The Team area: members, their conversations with the simulated member, and
// the organization overview. Records are in team_store.cjs, the replies that
// gather every area in team_views.cjs, the simulated member in
// team_simulator.cjs, images in team_attachments.cjs.

const { randomUUID } = require('node:crypto');
const { CoreError, isPlainObject } = require('./protocol.cjs');
const { requireId, optionalId, requireString, requireBoolean, requireInteger, requireArray, has, isUuid } = require('./params.cjs');
const { registerLinkResolver } = require('./snapshot.cjs');
const store = require('./team_store.cjs');
const views = require('./team_views.cjs');
const { shorten } = require('./text.cjs');
const { simulatorOf } = require('./team_simulator.cjs');
const { stopMemberLoops, resumeWaitingLoop } = require('./schedules.cjs');
const attachments = require('./team_attachments.cjs');
const workspace = require('./team_workspace.cjs');
const accounts = require('./team_accounts.cjs');
const runtime = require('./team_runtime.cjs');
const dictations = require('./dictation.cjs');
const worktrees = require('./worktrees.cjs');
const fs = require('node:fs');
const path = require('node:path');

const EXECUTION_ACCESS = new Set(['restricted', 'workspace', 'full']);
const ROLES = new Set(['project_member', 'chief_of_staff']);
const READ_CAP = 500;
const PROMPT_LIMIT = 500;
const TITLE_LIMIT = 100;
const NEW_TITLE = 'New conversation';
const UNREAD_PAGE_SIZE = 10;

// Every Team request first settles turns a previous core left unfinished.
function simulator(change) {
  const sim = simulatorOf(change.core);
  if (sim.recovering) {
    sim.recovering = false;
    sim.recover(change.ws);
    accounts.recover(change.ws);
  }
  return sim;
}

function target(params, change) {
  simulator(change);
  const ws = change.ws;
  const memberRecord = store.member(ws, requireId(params, 'memberId'));
  const record = store.conversation(ws, memberRecord, optionalId(params, 'conversationId'));
  return { ws, memberRecord, record };
}

function expectRevision(params, record, what) {
  const expected = requireInteger(params, 'expectedRevision', { min: 0 });
  if (expected !== record.revision) {
    throw new CoreError(`${what} was changed elsewhere since you opened it. Close this and try again with the current version.`);
  }
}

function newConversation(ws, memberRecord, title = NEW_TITLE) {
  const now = ws.now();
  const record = store.createConversation(ws, memberRecord.id, { title, status: 'disconnected', now });
  workspace.prepareConversation(memberRecord, record, ws);
  memberRecord.currentConversationId = record.id;
  store.put(ws, memberRecord);
  return record;
}

function isFolder(folder) {
  try {
    return path.isAbsolute(folder) && fs.statSync(folder).isDirectory();
  } catch {
    return false;
  }
}

function chiefOf(ws) {
  return ws.state.teamMembers.find((record) => record.role === 'chief_of_staff');
}

function readMemberFields(params) {
  const name = requireString(params, 'name');
  if (name.trim() === '') throw new CoreError('Give the member a name.');
  const instructions = requireString(params, 'instructions');
  const repositoryPath = requireString(params, 'repositoryPath');
  if (!isFolder(repositoryPath)) throw new CoreError(`The working folder “${repositoryPath}” does not exist. Choose a folder on this computer.`);
  const networkAccess = requireBoolean(params, 'networkAccess');
  const model = requireString(params, 'model');
  if (model !== '' && !store.MODELS.some((offered) => offered.model === model)) {
    throw new CoreError(`The model "${model}" is not available. Choose another model.`);
  }
  const executionAccess = requireString(params, 'executionAccess');
  if (!EXECUTION_ACCESS.has(executionAccess)) throw new CoreError('Execution access must be restricted, workspace or full.');
  const capabilities = requireArray(params, 'capabilities');
  for (const capability of capabilities) {
    if (!store.CAPABILITIES.some((known) => known.id === capability)) {
      throw new CoreError(`The member cannot be given the unknown action "${capability}".`);
    }
  }
  if (!capabilities.includes('project.read')) throw new CoreError('A member needs “Read the project” before it can be given anything else.');
  const role = has(params, 'role') && params.role !== null ? requireString(params, 'role') : 'project_member';
  if (!ROLES.has(role)) throw new CoreError(`The role "${role}" is not known.`);
  const emoji = has(params, 'emoji') && params.emoji !== null ? requireString(params, 'emoji') : null;
  const reasoningEffort = has(params, 'reasoningEffort') && params.reasoningEffort !== null ? requireString(params, 'reasoningEffort') : null;
  return { name, instructions, repositoryPath, networkAccess, model, executionAccess, capabilities: [...capabilities].sort(), role, emoji, reasoningEffort };
}

function save(params, change) {
  simulator(change);
  const ws = change.ws;
  const fields = readMemberFields(params);
  const projectId = optionalId(params, 'projectId');
  if (projectId !== null && !ws.project(projectId)) throw new CoreError('This project no longer exists.');
  const chief = fields.role === 'chief_of_staff';
  if (chief && projectId !== null) throw new CoreError('The Chief of Staff belongs to the organization, not to a project.');
  const now = ws.now();
  const optional = (record) => {
    for (const key of ['emoji', 'reasoningEffort']) {
      if (fields[key] === null) delete record[key];
      else record[key] = fields[key];
    }
  };
  if (has(params, 'id') && params.id !== null) {
    const record = store.member(ws, requireId(params, 'id'));
    expectRevision(params, record, 'This member');
    // Moving a member to another project is the transfer's job, with its own checks.
    if ((record.projectId ?? null) !== projectId) throw new CoreError('Saving settings cannot move a member to another project. Use “Move to project…” instead.');
    if ((record.role ?? 'project_member') !== fields.role) throw new CoreError('A member’s role cannot change. Add a new member instead.');
    Object.assign(record, { ...fields, emoji: undefined, reasoningEffort: undefined, revision: record.revision + 1, updatedAt: now });
    optional(record);
    store.put(ws, record);
    return { memberId: record.id };
  }
  if (chief && chiefOf(ws)) throw new CoreError('The organization already has a Chief of Staff. Open its settings instead.');
  if (!chief && projectId === null) throw new CoreError('A project member belongs to a project. Choose its project first.');
  const record = {
    id: randomUUID(),
    projectId,
    credentialId: randomUUID(),
    ...fields,
    createdAt: now,
    updatedAt: now,
    revoked: false,
    revision: 1,
    status: 'disconnected',
    savedPrompts: [],
    promptsRevision: 1,
  };
  optional(record);
  store.create(ws, 'teamMembers', record);
  store.accounts(ws);
  newConversation(ws, record);
  return { memberId: record.id };
}

function state(params, change) {
  const { ws, memberRecord, record } = target(params, change);
  const before = has(params, 'before') && params.before !== null ? requireInteger(params, 'before', { min: 0 }) : null;
  const historyOnly = has(params, 'historyOnly') && params.historyOnly !== null ? requireBoolean(params, 'historyOnly') : false;
  const result = views.stateOf(ws, memberRecord, record, before);
  // A dictation belongs to the live session, which the recorder polls for; a read of the history leaves it out.
  const dictation = historyOnly ? undefined : dictations.stateOf(change.core, record.id);
  if (dictation) result.dictation = dictation;
  return result;
}

function connect(params, change) {
  const { ws, memberRecord, record } = target(params, change);
  if (memberRecord.revoked) throw new CoreError('This member’s connection was revoked. Add a new member to continue.');
  runtime.requireReady(ws);
  // Codex runs without an account too: the conversation is then ready and asks to sign in.
  if (record.status === 'disconnected' || record.status === 'error') {
    record.status = 'ready';
    record.updatedAt = ws.now();
    store.put(ws, record);
    store.settleMemberStatus(ws, memberRecord);
  }
  return {};
}

function send(params, change) {
  const { ws, memberRecord, record } = target(params, change);
  const sim = simulator(change);
  const text = requireString(params, 'text');
  const ids = has(params, 'attachmentIds') ? requireArray(params, 'attachmentIds') : [];
  const entryId = optionalId(params, 'entryId');
  if (text.trim() === '' && ids.length === 0) throw new CoreError('Write a message or attach an image before sending.');
  if (memberRecord.revoked) throw new CoreError('This member’s connection was revoked. Add a new member to continue.');
  if (worktrees.isArchiving(change.core, record.id)) {
    throw new CoreError('The worktree of this conversation is being archived. Restore it when that is done to go on working here.');
  }
  // A running turn takes follow-ups; one waiting on the owner's answer, or still connecting, does not.
  const followUp = store.isBusy(record.status);
  if (followUp && !store.takesFollowUp(record)) {
    throw new CoreError(
      record.status === 'waiting'
        ? `${memberRecord.name} is waiting for your answer. Answer the question or stop the turn first.`
        : `${memberRecord.name} is still connecting. Wait a moment or stop the turn first.`,
    );
  }
  const images = ids.map((id) => {
    const found = ws.state.teamAttachments.find((attachment) => attachment.id === id && attachment.conversationId === record.id && attachment.messageSeq === undefined);
    if (!found) throw new CoreError('An attached image is no longer available. Remove it and attach it again.');
    return found;
  });
  attachments.requireMessageTotal(images);
  if (entryId !== null && !ws.entry(entryId)) throw new CoreError('The linked entry no longer exists.');
  if (record.status === 'disconnected') record.status = 'ready';
  if (!followUp) record.turn = null;
  const message = sim.addMessage(ws, record, { kind: 'userMessage', text, attachments: images.length > 0 ? images.map(store.publicAttachment) : undefined, entryId: entryId ?? undefined });
  for (const image of images) {
    image.messageSeq = message.seq;
    store.put(ws, image);
  }
  // The member names a conversation from the owner's first words until the owner names it.
  if (record.title === NEW_TITLE && !record.titleSetByOwner && text.trim() !== '') {
    record.title = shorten(text.trim().split('\n')[0], 60);
    record.titleRevision += 1;
  }
  delete record.accountWarning;
  require('./team_dock.cjs').resumeFromFeedback(change, record, text);
  // A loop's run waiting on this answer goes on in its own steps; no turn of its own starts.
  if (!followUp && resumeWaitingLoop(change, record)) {
    store.put(ws, record);
    store.settleMemberStatus(ws, memberRecord);
    return { seq: message.seq };
  }
  if (followUp) sim.followUp(ws, record, text);
  else sim.begin(ws, record, text, entryId === null ? null : ws.entry(entryId));
  store.settleMemberStatus(ws, memberRecord);
  return { seq: message.seq };
}

function renameConversation(params, change) {
  const { ws, record } = target(params, change);
  const title = requireString(params, 'title');
  const expected = requireInteger(params, 'expectedTitleRevision', { min: 0 });
  const trimmed = title.trim();
  if (trimmed === '') throw new CoreError('Give the conversation a title.');
  if (trimmed.length > TITLE_LIMIT) throw new CoreError(`A conversation title may be up to ${TITLE_LIMIT} characters long.`);
  if (expected !== (record.titleRevision ?? 1)) {
    throw new CoreError('The title of this conversation changed since you opened it. Close this and rename it again.');
  }
  record.title = trimmed;
  record.titleSetByOwner = true;
  record.titleRevision = (record.titleRevision ?? 1) + 1;
  record.updatedAt = ws.now();
  store.put(ws, record);
  return {};
}

function readPrompts(params) {
  const seen = new Set();
  return requireArray(params, 'prompts').map((prompt) => {
    if (!isPlainObject(prompt) || typeof prompt.id !== 'string' || typeof prompt.text !== 'string') {
      throw new CoreError('Each saved prompt needs an "id" and a "text".');
    }
    if (!isUuid(prompt.id)) throw new CoreError('Each saved prompt needs an id of its own.');
    const id = prompt.id.toLowerCase();
    if (seen.has(id)) throw new CoreError('Two saved prompts have the same id. Close this and try again.');
    seen.add(id);
    const text = prompt.text.trim();
    if (text === '') throw new CoreError('A saved prompt cannot be empty.');
    if (text.length > PROMPT_LIMIT) throw new CoreError(`A saved prompt may be up to ${PROMPT_LIMIT} characters long.`);
    return { id: prompt.id, text };
  });
}

function maskAnswer(question, answer) {
  return question.isSecret ? '••••••' : answer;
}

function respond(params, change) {
  const { ws, record } = target(params, change);
  const approvalId = requireId(params, 'approvalId');
  const approve = requireBoolean(params, 'approve');
  const answers = params.answers === undefined || params.answers === null ? {} : params.answers;
  if (!isPlainObject(answers) || Object.values(answers).some((answer) => typeof answer !== 'string')) {
    throw new CoreError('"answers" must map each question to its answer text.');
  }
  const approval = ws.state.teamApprovals.find((candidate) => candidate.id === approvalId && candidate.conversationId === record.id);
  if (!approval) throw new CoreError('This request was already answered or withdrawn.');
  const isQuestion = approval.kind === 'question' || approval.kind === 'asyncQuestion';
  if (isQuestion) {
    if (!approve) throw new CoreError('Answer the question, or withdraw it if it is no longer needed.');
    const missing = approval.questions.find((q) => (answers[q.id] ?? '').trim() === '');
    if (missing) throw new CoreError(`Answer "${missing.question}" before sending.`);
  }
  store.drop(ws, 'teamApprovals', (candidate) => candidate.id === approvalId);
  const message = ws.state.teamMessages.find((candidate) => candidate.conversationId === record.id && candidate.seq === approval.messageSeq);
  if (message && isQuestion) {
    const stored = {
      questions: approval.questions,
      answered: true,
      answers: Object.fromEntries(approval.questions.map((q) => [q.id, maskAnswer(q, answers[q.id])])),
      answeredAt: ws.now(),
    };
    message.questions = JSON.stringify(stored);
    message.contentRevision = (message.contentRevision ?? 1) + 1;
    store.put(ws, message);
  } else if (!isQuestion) {
    simulatorOf(change.core).addMessage(ws, record, { kind: 'notice', label: approve ? 'Allowed once' : 'Declined', text: `${approval.title}: ${approve ? 'allowed once' : 'declined'}.` });
  }
  if (record.turn && record.turn.phase === 'waiting') simulator(change).resume(ws, record);
  return {};
}

function withdraw(params, change) {
  const { ws, record } = target(params, change);
  const id = requireId(params, 'questionId');
  const approval = ws.state.teamApprovals.find((candidate) => candidate.id === id && candidate.conversationId === record.id);
  if (!approval) throw new CoreError('This question was already answered or withdrawn.');
  if (approval.kind !== 'asyncQuestion' || approval.revision === undefined) throw new CoreError('Only a question asked for later can be withdrawn.');
  const expected = requireInteger(params, 'expectedRevision', { min: 0 });
  if (expected !== approval.revision) throw new CoreError('This question changed since you opened it. Look at it again before withdrawing it.');
  store.drop(ws, 'teamApprovals', (candidate) => candidate.id === id);
  const message = ws.state.teamMessages.find((candidate) => candidate.conversationId === record.id && candidate.seq === approval.messageSeq);
  if (message) {
    const reason = typeof params.reason === 'string' ? params.reason : 'Owner marked this question as no longer needed.';
    message.questions = JSON.stringify({ questions: approval.questions, withdrawal: { reason, actorKind: 'owner', actorId: 'owner', actorName: 'You', at: ws.now() } });
    message.contentRevision = (message.contentRevision ?? 1) + 1;
    store.put(ws, message);
  }
  if (record.turn && record.turn.phase === 'waiting') simulator(change).resume(ws, record);
  return {};
}

// Stops the turn and disconnects Codex; stopping work reconnects right after.
function stop(params, change) {
  const { ws, memberRecord, record } = target(params, change);
  stopMemberLoops(change, memberRecord.id);
  if (record.turn) simulator(change).stop(ws, record);
  if (record.status !== 'disconnected') {
    record.status = 'disconnected';
    record.updatedAt = ws.now();
    store.put(ws, record);
    store.settleMemberStatus(ws, memberRecord);
  }
  return {};
}

function read(params, change) {
  const { ws, record } = target(params, change);
  const reported = requireArray(params, 'messages');
  if (reported.length > READ_CAP) throw new CoreError(`Report at most ${READ_CAP} read replies at a time.`);
  const bySeq = new Map(store.messagesOf(ws, record.id).map((message) => [message.seq, message]));
  for (const item of reported) {
    if (!isPlainObject(item) || !Number.isInteger(item.seq) || !Number.isInteger(item.contentRevision)) {
      throw new CoreError('Each read reply needs a whole-number "seq" and "contentRevision".');
    }
    const message = bySeq.get(item.seq);
    if (message && (message.readRevision ?? 0) < item.contentRevision) {
      message.readRevision = item.contentRevision;
      store.put(ws, message);
    }
  }
  return {};
}

function readAll(params, change) {
  const { ws, record } = target(params, change);
  const through = requireInteger(params, 'throughSeq', { min: 0 });
  for (const message of store.messagesOf(ws, record.id)) {
    if (message.seq <= through && store.isUnread(message)) {
      message.readRevision = message.contentRevision ?? 1;
      store.put(ws, message);
    }
  }
  return {};
}

// The unread replies of one conversation whose seq is past the cursor "after", oldest first, a page at a
// time; "nextAfter" is the cursor of the next page and is left out on the last one. Tests may set
// `dispatcher.teamUnreadPageSize`.
function unread(params, change) {
  const { ws, memberRecord, record } = target(params, change);
  const after = has(params, 'after') && params.after !== null ? requireInteger(params, 'after', { min: 0 }) : 0;
  const size = change.core.teamUnreadPageSize ?? UNREAD_PAGE_SIZE;
  const pending = store.messagesOf(ws, record.id).filter((message) => message.seq > after && store.isUnread(message));
  const page = pending.slice(0, size);
  const messages = page.map(({ id, conversationId, ...rest }) => ({ itemId: id, ...rest, memberId: memberRecord.id, conversationId }));
  return pending.length > page.length ? { messages, nextAfter: page.at(-1).seq } : { messages };
}

function conversationAction(params, change, work) {
  const { ws, memberRecord, record } = target(params, change);
  if (store.isBusy(record.status)) throw new CoreError(`${memberRecord.name} is still working. Stop the turn first.`);
  return work(ws, memberRecord, record);
}

const methods = {
  'team.list': (params, change) => {
    simulator(change);
    const projectId = optionalId(params, 'projectId');
    // The Chief of Staff works across the organization: every project's Team lists it.
    return {
      members: change.ws.state.teamMembers
        .filter((record) => (record.projectId ?? null) === projectId || (record.role === 'chief_of_staff' && projectId !== null))
        .map(store.publicMember),
    };
  },
  // A working folder of its own in the data folder, made when first asked for.
  'team.chief.defaults': (params, change) => {
    simulator(change);
    const folder = path.join(change.ws.dataDir, 'chief-of-staff');
    fs.mkdirSync(folder, { recursive: true });
    return { repositoryPath: folder };
  },
  'team.overview': (params, change) => {
    simulator(change);
    return views.overviewOf(change.ws);
  },
  'team.models': () => ({ models: store.MODELS }),
  'team.save': save,
  'team.state': state,
  'team.connect': connect,
  'team.locate': (params, change) => {
    const { memberRecord } = target(params, change);
    return { projectId: memberRecord.projectId ?? null };
  },
  'team.workspace.display': (params, change) => {
    target(params, change);
    return { workspaceBlocker: null, workspaceBranch: null };
  },
  'team.send': send,
  'team.conversation.rename': renameConversation,
  'team.respond': respond,
  'team.questions.withdraw': withdraw,
  'team.stop': stop,
  'team.new': (params, change) =>
    conversationAction(params, change, (ws, memberRecord) => ({ id: newConversation(ws, memberRecord).id })),
  'team.compact': (params, change) =>
    conversationAction(params, change, (ws, memberRecord, record) => {
      simulatorOf(change.core).addMessage(ws, record, { kind: 'notice', label: 'Context compacted', text: 'The conversation was summarised to free its context.' });
      store.put(ws, record);
      return {};
    }),
  // Signing in happens on this computer at once: there is no browser step.
  'team.login': (params, change) => {
    const { ws, record } = target(params, change);
    const account = store.accounts(ws).find((candidate) => candidate.id === (record.codexAccountId ?? 'default'));
    if (account && !account.signedIn) {
      account.signedIn = true;
      account.revision += 1;
      store.put(ws, account);
    }
    return {};
  },
  'team.logout': (params, change) => {
    const { ws, memberRecord, record } = target(params, change);
    const account = store.accounts(ws).find((candidate) => candidate.id === (record.codexAccountId ?? 'default'));
    if (account && account.signedIn) {
      account.signedIn = false;
      account.revision += 1;
      store.put(ws, account);
    }
    if (record.turn) simulatorOf(change.core).stop(ws, record);
    // Codex stays connected without an account, so the conversation asks to sign in again.
    if (record.status !== 'disconnected') record.status = 'ready';
    store.put(ws, record);
    store.settleMemberStatus(ws, memberRecord);
    return {};
  },
  // Switches to the profile the banner offered; without one, to the first
  // other signed-in profile.
  'team.accounts.switchEligible': (params, change) => {
    const { ws, record } = target(params, change);
    const current = record.codexAccountId ?? 'default';
    if (has(params, 'expectedAccountRevision') && params.expectedAccountRevision !== null) {
      const expected = requireInteger(params, 'expectedAccountRevision');
      if (expected !== (record.accountRevision ?? 1)) {
        throw new CoreError('The account of this conversation changed since this was shown. Check the account it uses now before switching.');
      }
    }
    const accountId = optionalId(params, 'accountId');
    const accounts = store.accounts(ws);
    const next =
      accountId === null
        ? accounts.find((candidate) => candidate.id !== current && candidate.signedIn)
        : accounts.find((candidate) => candidate.id === accountId);
    if (!next && accountId === null) throw new CoreError('No other signed-in account can take over. Add an account first.');
    if (!next) throw new CoreError('This account no longer exists. Choose another account.');
    if (!next.signedIn) throw new CoreError(`${next.name} is signed out. Sign in to it, then switch again.`);
    if (next.id === current) return {};
    record.codexAccountId = next.id;
    record.accountRevision = (record.accountRevision ?? 1) + 1;
    delete record.accountWarning;
    store.put(ws, record);
    return {};
  },
  'team.read': read,
  'team.readAll': readAll,
  'team.unread': unread,
  'team.rename': (params, change) => {
    simulator(change);
    const ws = change.ws;
    const record = store.member(ws, requireId(params, 'memberId'));
    const name = requireString(params, 'name');
    if (name.trim() === '') throw new CoreError('Give the member a name.');
    expectRevision(params, record, 'This member');
    record.name = name;
    record.revision += 1;
    record.updatedAt = ws.now();
    store.put(ws, record);
    return {};
  },
  // Moves a member, with its conversations and settings, to another project.
  'team.transfer': (params, change) => {
    simulator(change);
    const ws = change.ws;
    const record = store.member(ws, requireId(params, 'memberId'));
    expectRevision(params, record, 'This member');
    if (record.role === 'chief_of_staff') throw new CoreError('The Chief of Staff belongs to the organization and cannot be moved.');
    const projectId = requireId(params, 'projectId');
    if (!ws.project(projectId)) throw new CoreError('This project no longer exists.');
    if (record.projectId === projectId) throw new CoreError(`${record.name} is already in this project. Choose another project.`);
    if (store.isBusy(record.status)) throw new CoreError(`${record.name} is working. Wait for the reply or stop the turn before moving it.`);
    record.projectId = projectId;
    record.revision += 1;
    record.updatedAt = ws.now();
    store.put(ws, record);
    return {};
  },
  'team.remove': (params, change) => {
    const sim = simulator(change);
    const ws = change.ws;
    const record = store.member(ws, requireId(params, 'memberId'));
    expectRevision(params, record, 'This member');
    const conversations = new Set(ws.state.teamConversations.filter((other) => other.memberId === record.id).map((other) => other.id));
    for (const id of conversations) sim.cancel(id);
    dictations.cancelConversations(change.core, conversations);
    store.drop(ws, 'teamMessages', (message) => conversations.has(message.conversationId));
    store.drop(ws, 'teamApprovals', (approval) => conversations.has(approval.conversationId));
    attachments.removeFilesAfter(ws, store.drop(ws, 'teamAttachments', (attachment) => conversations.has(attachment.conversationId)));
    store.drop(ws, 'teamConversations', (other) => conversations.has(other.id));
    store.drop(ws, 'teamMembers', (other) => other.id === record.id);
    ws.markChanged('team.changed');
    return {};
  },
  'team.prompts.save': (params, change) => {
    simulator(change);
    const ws = change.ws;
    const record = store.member(ws, requireId(params, 'memberId'));
    const expected = requireInteger(params, 'expectedRevision', { min: 0 });
    if (expected !== (record.promptsRevision ?? 1)) throw new CoreError('These saved prompts were changed elsewhere. Close this and try again.');
    const prompts = readPrompts(params);
    record.savedPrompts = prompts;
    record.promptsRevision = (record.promptsRevision ?? 1) + 1;
    store.put(ws, record);
    return {};
  },
  'team.attachment.import': (params, change) => {
    const { ws, record } = target(params, change);
    return attachments.importImage(ws, record, params);
  },
  'team.attachment.remove': (params, change) => {
    const { ws, record } = target(params, change);
    return attachments.removeImage(ws, record, requireId(params, 'attachmentId'));
  },
};

Object.assign(methods, workspace.methodsFor({ target, expectRevision }));
Object.assign(methods, accounts.methodsFor({ simulator }));
Object.assign(methods, runtime.methodsFor({ simulator }));
Object.assign(methods, require('./team_delegation.cjs').methodsFor({ simulator }));

module.exports = { methods };
