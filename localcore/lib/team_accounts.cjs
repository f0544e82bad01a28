'use strict';
// Codex account profiles, their sign-ins, the automatic switching policies
// (global and one an agent) and the usage windows of each account. Sign-in
// happens on this computer: no browser page opens and nothing leaves the
// machine; a pending sign-in completes by itself after SIGN_IN_MS.

const { randomUUID } = require('node:crypto');
const { CoreError, isPlainObject } = require('./protocol.cjs');
const { requireId, requireString, requireBoolean, requireInteger, requireArray, has } = require('./params.cjs');
const store = require('./team_store.cjs');

const SIGN_IN_MS = 3000;
const PRIMARY_MINS = 300;
const SECONDARY_MINS = 10080;
// What one turn takes of each window, in percent.
const TURN_USE = { primary: 7, secondary: 2, review: 3 };

function nowMs(ws) {
  return Date.parse(ws.now());
}

function accounts(ws) {
  return store.accounts(ws);
}

function account(ws, id) {
  const found = accounts(ws).find((candidate) => candidate.id === id);
  if (!found) throw new CoreError('This account no longer exists. Refresh the list and try again.');
  return found;
}

function bump(ws, record) {
  record.revision = (record.revision ?? 1) + 1;
  store.put(ws, record);
}

// --- Policies --------------------------------------------------------------

function preferencesOf(ws) {
  return accounts(ws).map((candidate) => ({ accountId: candidate.id, useAutomatically: true }));
}

function policies(ws) {
  if (!isPlainObject(ws.state.teamAccountPolicies)) {
    ws.state.teamAccountPolicies = { global: { revision: 1, automaticSwitch: false, accounts: preferencesOf(ws) }, agents: {} };
  }
  return ws.state.teamAccountPolicies;
}

function agentPolicy(ws, memberId) {
  const all = policies(ws);
  if (!all.agents[memberId]) {
    all.agents[memberId] = { revision: 1, useGlobal: true, automaticSwitch: false, accounts: all.global.accounts.map((p) => ({ ...p })) };
  }
  return all.agents[memberId];
}

// The preferences that decide for a member: its own, or the global ones.
function effectivePolicy(ws, memberId) {
  const agent = agentPolicy(ws, memberId);
  return agent.useGlobal ? policies(ws).global : agent;
}

function defaultAccountId(ws, policy) {
  const ids = new Set(accounts(ws).map((candidate) => candidate.id));
  return policy.accounts.find((p) => p.useAutomatically && ids.has(p.accountId))?.accountId;
}

function publicPolicy(ws, scope, policy) {
  const reply = {
    scope,
    revision: policy.revision,
    useGlobal: scope === 'agent' ? policy.useGlobal : false,
    automaticSwitch: policy.automaticSwitch,
    accounts: policy.accounts.map((p) => ({ accountId: p.accountId, useAutomatically: p.useAutomatically })),
  };
  const fallback = defaultAccountId(ws, policy);
  if (fallback) reply.defaultAccountId = fallback;
  return reply;
}

function policiesFor(ws, memberId) {
  return { global: publicPolicy(ws, 'global', policies(ws).global), agent: publicPolicy(ws, 'agent', agentPolicy(ws, memberId)) };
}

// A new account joins every list, for manual use only.
function joinPolicies(ws, id) {
  const all = policies(ws);
  for (const policy of [all.global, ...Object.values(all.agents)]) {
    if (!policy.accounts.some((p) => p.accountId === id)) policy.accounts.push({ accountId: id, useAutomatically: false });
  }
  store.touch(ws);
}

function leavePolicies(ws, id) {
  const all = policies(ws);
  for (const policy of [all.global, ...Object.values(all.agents)]) {
    const before = policy.accounts.length;
    policy.accounts = policy.accounts.filter((p) => p.accountId !== id);
    if (policy.accounts.length !== before) policy.revision += 1;
  }
  store.touch(ws);
}

function readPreferences(ws, params) {
  const list = requireArray(params, 'accounts');
  const known = new Set(accounts(ws).map((candidate) => candidate.id));
  const seen = new Set();
  return list.map((item) => {
    if (!isPlainObject(item) || typeof item.accountId !== 'string' || typeof item.useAutomatically !== 'boolean') {
      throw new CoreError('Each account preference needs an "accountId" and a "useAutomatically" flag.');
    }
    if (seen.has(item.accountId)) throw new CoreError('An account is listed twice. Refresh the list and try again.');
    seen.add(item.accountId);
    // A preference for an account removed meanwhile is dropped rather than refused: the list was current.
    return { accountId: item.accountId, useAutomatically: item.useAutomatically, known: known.has(item.accountId) };
  }).filter((p) => p.known).map(({ known, ...p }) => p);
}

function updatePolicy(params, change) {
  const ws = change.ws;
  const all = policies(ws);
  const expected = requireInteger(params, 'expectedRevision', { min: 0 });
  let policy = all.global;
  if (has(params, 'memberId') && params.memberId !== null) {
    const memberRecord = store.member(ws, requireId(params, 'memberId'));
    policy = agentPolicy(ws, memberRecord.id);
    const expectedGlobal = requireInteger(params, 'expectedGlobalRevision', { min: 0 });
    if (expectedGlobal !== all.global.revision) throw new CoreError('The global account settings changed since you opened them. Look at them again, then make your change.');
  }
  if (expected !== policy.revision) throw new CoreError('These account settings changed since you opened them. Look at them again, then make your change.');
  let changed = false;
  if (has(params, 'useGlobal')) {
    if (policy === all.global) throw new CoreError('Only an agent can follow the global settings.');
    policy.useGlobal = requireBoolean(params, 'useGlobal');
    changed = true;
  }
  if (has(params, 'automaticSwitch')) {
    if (policy !== all.global && policy.useGlobal) throw new CoreError('This agent follows the global settings. Turn “Use global settings” off first.');
    policy.automaticSwitch = requireBoolean(params, 'automaticSwitch');
    changed = true;
  }
  if (has(params, 'accounts')) {
    if (policy !== all.global && policy.useGlobal) throw new CoreError('This agent follows the global settings. Turn “Use global settings” off first.');
    policy.accounts = readPreferences(ws, params);
    changed = true;
  }
  if (!changed) throw new CoreError('Nothing to change: send "useGlobal", "automaticSwitch" or "accounts".');
  policy.revision += 1;
  store.touch(ws);
  return {};
}

// --- Usage windows ---------------------------------------------------------

function windows(ws, record) {
  const now = nowMs(ws);
  if (!isPlainObject(record.usage)) record.usage = {};
  let reset = false;
  for (const [key, minutes] of [['primary', PRIMARY_MINS], ['secondary', SECONDARY_MINS], ['review', PRIMARY_MINS]]) {
    const window = record.usage[key];
    if (!isPlainObject(window) || !(window.resetsAt * 1000 > now)) {
      record.usage[key] = { usedPercent: 0, resetsAt: Math.floor(now / 1000) + minutes * 60 };
      reset = reset || isPlainObject(window);
    }
  }
  return reset;
}

function rateLimitsOf(ws, record) {
  windows(ws, record);
  const { primary, secondary, review } = record.usage;
  return {
    codex: {
      limitId: 'codex',
      limitName: 'Codex',
      primary: { usedPercent: primary.usedPercent, windowDurationMins: PRIMARY_MINS, resetsAt: primary.resetsAt },
      secondary: { usedPercent: secondary.usedPercent, windowDurationMins: SECONDARY_MINS, resetsAt: secondary.resetsAt },
    },
    'codex-review': {
      limitId: 'codex-review',
      limitName: 'Code review',
      primary: { usedPercent: review.usedPercent, windowDurationMins: PRIMARY_MINS, resetsAt: review.resetsAt },
    },
  };
}

function exhausted(ws, record) {
  windows(ws, record);
  return record.usage.primary.usedPercent >= 100 || record.usage.secondary.usedPercent >= 100;
}

// One turn's use of the account; "limit" in a message fills it.
function spend(ws, record, fill = false) {
  windows(ws, record);
  for (const key of ['primary', 'secondary', 'review']) {
    const window = record.usage[key];
    window.usedPercent = fill && key !== 'review' ? 100 : Math.min(100, window.usedPercent + TURN_USE[key]);
  }
  record.usageUpdatedAt = ws.now();
  store.put(ws, record);
}

// The account a turn of `memberId` moves on to once its own is used up: the
// next signed-in one of its policy, enabled for automatic use, with
// allowance left; null without automatic switching.
function nextAccount(ws, memberId, currentId) {
  const policy = effectivePolicy(ws, memberId);
  if (!policy.automaticSwitch) return null;
  for (const preference of policy.accounts) {
    if (!preference.useAutomatically || preference.accountId === currentId) continue;
    const candidate = accounts(ws).find((other) => other.id === preference.accountId);
    if (candidate && candidate.signedIn && !exhausted(ws, candidate)) return candidate;
  }
  return null;
}

// --- Sign-in ---------------------------------------------------------------

function emailOf(name) {
  const slug = name.toLowerCase().replace(/[^a-z0-9]+/g, '.').replace(/^\.+|\.+$/g, '') || 'account';
  return `${slug}@example.com`;
}

// Completes the sign-ins whose time has come.
function settleSignIns(ws) {
  const now = nowMs(ws);
  for (const record of accounts(ws)) {
    if (record.signingInSince && now - Date.parse(record.signingInSince) >= SIGN_IN_MS) {
      delete record.signingInSince;
      delete record.error;
      record.signedIn = true;
      record.email = record.email ?? emailOf(record.name);
      bump(ws, record);
    }
  }
}

// A core that stopped during a sign-in cannot finish it.
function recover(ws) {
  for (const record of ws.state.teamAccounts) {
    if (record.signingInSince) {
      delete record.signingInSince;
      record.signedIn = false;
      record.error = 'The sign-in did not finish before Kelm closed. Sign in again.';
      bump(ws, record);
    }
  }
}

function scheduleSettle(core) {
  const { simulatorOf } = require('./team_simulator.cjs');
  const sim = simulatorOf(core);
  sim.timers.setTimeout(() => {
    try {
      core.perform((change) => settleSignIns(change.ws));
    } catch (error) {
      core.log(`A sign-in could not complete: ${error && error.message ? error.message : error}`);
    }
  }, SIGN_IN_MS);
}

// --- Replies ---------------------------------------------------------------

function profileOf(ws, record) {
  const profile = {
    id: record.id,
    name: record.name,
    createdAt: record.createdAt,
    revision: record.revision,
    preferred: record.id === 'default',
    checked: true,
    signingIn: Boolean(record.signingInSince),
    conversations: ws.state.teamConversations
      .filter((conversation) => (conversation.codexAccountId ?? 'default') === record.id)
      .map((conversation) => ({
        id: conversation.id,
        title: conversation.title,
        memberName: ws.state.teamMembers.find((m) => m.id === conversation.memberId)?.name ?? 'Teammate',
      })),
  };
  if (record.signedIn) {
    profile.account = { type: 'chatgpt', email: record.email, planType: 'plus' };
    profile.rateLimits = rateLimitsOf(ws, record).codex;
  }
  if (record.error) profile.error = record.error;
  return profile;
}

// The account fields of "team.state" for one conversation.
function stateFields(ws, memberRecord, conversation) {
  const current = accounts(ws).find((candidate) => candidate.id === (conversation.codexAccountId ?? 'default'));
  const fields = {
    codexAccounts: accounts(ws).map((record) => profileOf(ws, record)),
    accountPolicies: policiesFor(ws, memberRecord.id),
  };
  if (current && current.signedIn) {
    const limits = rateLimitsOf(ws, current);
    fields.rateLimits = limits.codex;
    fields.rateLimitsByLimitId = limits;
    fields.rateLimitsUpdatedAt = current.usageUpdatedAt ?? current.createdAt;
  }
  return fields;
}

// --- Methods ---------------------------------------------------------------

function requireName(params) {
  const name = requireString(params, 'name');
  if (name.trim() === '') throw new CoreError('Give the account a name.');
  if (name.trim().length > 80) throw new CoreError('Keep the account name to 80 characters.');
  return name.trim();
}

function signingIn(ws) {
  return accounts(ws).find((record) => record.signingInSince);
}

function inUse(ws, id) {
  return ws.state.teamConversations.filter((conversation) => (conversation.codexAccountId ?? 'default') === id);
}

function methodsFor({ simulator }) {
  const ready = (change) => {
    simulator(change);
    settleSignIns(change.ws);
    return change.ws;
  };
  return {
    'team.accounts.list': (params, change) => {
      const ws = ready(change);
      return { accounts: accounts(ws).map((record) => profileOf(ws, record)) };
    },
    'team.accounts.add': (params, change) => {
      const ws = ready(change);
      const name = requireName(params);
      if (accounts(ws).some((record) => record.name.toLowerCase() === name.toLowerCase())) throw new CoreError(`An account named “${name}” already exists.`);
      const record = store.create(ws, 'teamAccounts', { id: randomUUID(), name, signedIn: false, createdAt: ws.now(), revision: 1 });
      joinPolicies(ws, record.id);
      return { id: record.id };
    },
    'team.accounts.login': (params, change) => {
      const ws = ready(change);
      const record = account(ws, requireId(params, 'accountId'));
      if (record.signedIn) throw new CoreError(`${record.name} is already signed in.`);
      const pending = signingIn(ws);
      if (pending && pending.id !== record.id) throw new CoreError(`Finish or cancel the sign-in of ${pending.name} first.`);
      record.signingInSince = ws.now();
      delete record.error;
      bump(ws, record);
      scheduleSettle(change.core);
      return {};
    },
    'team.accounts.cancelLogin': (params, change) => {
      const ws = ready(change);
      const record = account(ws, requireId(params, 'accountId'));
      if (record.signingInSince) {
        delete record.signingInSince;
        bump(ws, record);
      }
      return {};
    },
    'team.accounts.logout': (params, change) => {
      const ws = ready(change);
      const record = account(ws, requireId(params, 'accountId'));
      const busy = inUse(ws, record.id).find((conversation) => store.isBusy(conversation.status));
      if (busy) throw new CoreError(`A conversation using ${record.name} is working. Wait for it or stop it first.`);
      if (record.signedIn || record.signingInSince) {
        record.signedIn = false;
        delete record.signingInSince;
        bump(ws, record);
      }
      return {};
    },
    'team.accounts.rename': (params, change) => {
      const ws = ready(change);
      const record = account(ws, requireId(params, 'accountId'));
      const name = requireName(params);
      if (requireInteger(params, 'expectedRevision', { min: 0 }) !== record.revision) throw new CoreError('This account changed since you opened it. Look at it again, then rename it.');
      record.name = name;
      bump(ws, record);
      return {};
    },
    'team.accounts.remove': (params, change) => {
      const ws = ready(change);
      const record = account(ws, requireId(params, 'accountId'));
      if (record.id === 'default') throw new CoreError('The default account stays. Sign it out instead.');
      if (requireInteger(params, 'expectedRevision', { min: 0 }) !== record.revision) throw new CoreError('This account changed since you opened it. Look at it again before removing it.');
      const using = inUse(ws, record.id);
      if (using.length > 0) throw new CoreError(`${record.name} is still used by ${using.length === 1 ? 'a conversation' : `${using.length} conversations`}. Switch them to another account first.`);
      store.drop(ws, 'teamAccounts', (other) => other.id === record.id);
      leavePolicies(ws, record.id);
      return {};
    },
    'team.accounts.switch': (params, change) => {
      const ws = ready(change);
      const memberRecord = store.member(ws, requireId(params, 'memberId'));
      const conversation = store.conversation(ws, memberRecord, requireId(params, 'conversationId'));
      const record = account(ws, requireId(params, 'accountId'));
      if (requireInteger(params, 'expectedAccountRevision', { min: 0 }) !== (conversation.accountRevision ?? 1)) {
        throw new CoreError('The account of this conversation changed since this was shown. Check the account it uses now before switching.');
      }
      if (store.isBusy(conversation.status)) throw new CoreError(`${memberRecord.name} is working in this conversation. Wait for the reply or stop the turn first.`);
      if (!record.signedIn) throw new CoreError(`${record.name} is signed out. Sign in to it, then switch again.`);
      if ((conversation.codexAccountId ?? 'default') === record.id) return {};
      conversation.codexAccountId = record.id;
      conversation.accountRevision = (conversation.accountRevision ?? 1) + 1;
      delete conversation.accountWarning;
      store.put(ws, conversation);
      return {};
    },
    'team.accounts.policy': (params, change) => {
      ready(change);
      return updatePolicy(params, change);
    },
  };
}

module.exports = { methodsFor, stateFields, profileOf, recover, settleSignIns, spend, exhausted, nextAccount, signingIn, SIGN_IN_MS, PRIMARY_MINS };
