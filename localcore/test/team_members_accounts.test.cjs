'use strict';
// Members and the Chief of Staff, Codex accounts with their sign-in,
// policies and usage windows, and the Codex installation, on a fake clock
// and across a restart without a clean close.
const { describe, it, after, removeDir } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { memberConversationCore, memberParams } = require('../test-support/team.cjs');
const { STANDINS } = require('../lib/team_runtime.cjs');

const dirs = [];
after(() => dirs.forEach(removeDir));

function setUp() {
  const { t, dataDir, projectId, memberId, conversationId, restart } = memberConversationCore(dirs);
  const key = { memberId, conversationId };
  const state = () => t.ok('team.state', key);
  const profile = (id) => state().codexAccounts.find((candidate) => candidate.id === id);
  return { ...t, dataDir, projectId, memberId, key, state, profile, restart };
}

const refusal = (s, method, params) => {
  const reply = s.call(method, params);
  assert.equal(reply.ok, false, `${method} was accepted`);
  return reply.error.message;
};

describe('members and the Chief of Staff', () => {
  it('checks the folder, keeps one Chief of Staff and lists it in every project', () => {
    const s = setUp();
    assert.match(refusal(s, 'team.save', memberParams(s.projectId, { repositoryPath: path.join(s.dataDir, 'missing') })), /does not exist/);
    const { repositoryPath } = s.ok('team.chief.defaults', {});
    assert.ok(fs.statSync(repositoryPath).isDirectory());
    assert.ok(repositoryPath.startsWith(s.dataDir));
    const chiefParams = memberParams(null, { role: 'chief_of_staff', name: 'Chief of Staff', repositoryPath });
    assert.match(refusal(s, 'team.save', { ...chiefParams, projectId: s.projectId }), /belongs to the organization/);
    const { memberId: chiefId } = s.ok('team.save', chiefParams);
    assert.match(refusal(s, 'team.save', chiefParams), /already has a Chief of Staff/);
    const other = s.ok('project.create', { name: 'Docs', timezone: 'Europe/Berlin' }).id;
    for (const projectId of [s.projectId, other]) {
      assert.ok(s.ok('team.list', { projectId }).members.some((member) => member.id === chiefId), projectId);
    }
    assert.deepEqual(s.ok('team.list', { projectId: null }).members.map((member) => member.id), [chiefId]);

    // Editing keeps a member where it is.
    const member = s.ok('team.list', { projectId: s.projectId }).members.find((m) => m.id === s.memberId);
    const edit = { ...memberParams(other), id: s.memberId, expectedRevision: member.revision };
    assert.match(refusal(s, 'team.save', edit), /cannot move a member/);
    s.ok('team.save', { ...edit, projectId: s.projectId, name: 'Renamed' });
    const chief = s.ok('team.list', { projectId: null }).members[0];
    s.ok('team.save', { ...chiefParams, id: chiefId, expectedRevision: chief.revision, name: 'Chief' });

    const again = s.restart();
    assert.equal(again.ok('team.list', { projectId: null }).members[0].name, 'Chief');
    assert.ok(again.ok('team.list', { projectId: s.projectId }).members.some((m) => m.name === 'Renamed'));
    again.core.workspace.close();
  });

  it('offers a catalogue with "max", a model without efforts and a hidden one', () => {
    const s = setUp();
    const { models } = s.ok('team.models', {});
    assert.ok(models.some((model) => model.supportedReasoningEfforts?.some((effort) => effort.reasoningEffort === 'max')));
    assert.ok(models.some((model) => model.supportedReasoningEfforts === undefined));
    assert.ok(models.some((model) => model.hidden === true));
  });

  it('moves a member only to another project, and only while it rests', () => {
    const s = setUp();
    const other = s.ok('project.create', { name: 'Docs', timezone: 'Europe/Berlin' }).id;
    const revision = () => s.ok('team.list', { projectId: s.projectId }).members[0].revision;
    assert.match(refusal(s, 'team.transfer', { memberId: s.memberId, expectedRevision: revision(), projectId: s.projectId }), /already in this project/);
    s.ok('team.send', { ...s.key, text: 'Refactor the parser' });
    assert.match(refusal(s, 'team.transfer', { memberId: s.memberId, expectedRevision: revision(), projectId: other }), /is working/);
    s.timers.advance(10000);
    s.ok('team.transfer', { memberId: s.memberId, expectedRevision: revision(), projectId: other });
    assert.equal(s.ok('team.list', { projectId: other }).members[0].id, s.memberId);
  });
});

describe('Codex accounts', () => {
  it('adds an account that signs in after about three seconds, for manual use only', () => {
    const s = setUp();
    assert.match(refusal(s, 'team.accounts.add', { name: '  ' }), /Give the account a name/);
    const { id } = s.ok('team.accounts.add', { name: 'Work' });
    const reply = s.ok('team.accounts.login', { accountId: id });
    assert.equal(reply.authUrl, undefined, 'no page opens');
    assert.equal(s.profile(id).signingIn, true);
    const spare = s.ok('team.accounts.add', { name: 'Spare' }).id;
    assert.match(refusal(s, 'team.accounts.login', { accountId: spare }), /Finish or cancel the sign-in of Work/);
    assert.match(refusal(s, 'team.accounts.login', { accountId: 'second' }), /already signed in/);
    s.timers.advance(2000);
    assert.equal(s.profile(id).account, undefined);
    const before = s.events();
    s.timers.advance(1500);
    assert.ok(s.events() > before, 'the finished sign-in is announced');
    const work = s.profile(id);
    assert.equal(work.signingIn, false);
    assert.deepEqual([work.account.type, work.account.email], ['chatgpt', 'work@example.com']);
    for (const policy of Object.values(s.state().accountPolicies)) {
      assert.deepEqual(policy.accounts.at(-2), { accountId: id, useAutomatically: false });
    }
  });

  it('ends a sign-in cut off by a restart signed out, with the reason', () => {
    const s = setUp();
    const { id } = s.ok('team.accounts.add', { name: 'Work' });
    s.ok('team.accounts.login', { accountId: id });
    const again = s.restart();
    const work = again.ok('team.state', s.key).codexAccounts.find((candidate) => candidate.id === id);
    assert.equal(work.signingIn, false);
    assert.equal(work.account, undefined);
    assert.match(work.error, /did not finish/);
    again.core.workspace.close();
  });

  it('renames, switches, signs out and removes with their checks', () => {
    const s = setUp();
    const second = s.profile('second');
    assert.match(refusal(s, 'team.accounts.rename', { accountId: 'second', name: 'Spare', expectedRevision: second.revision - 1 }), /changed since/);
    s.ok('team.accounts.rename', { accountId: 'second', name: 'Spare', expectedRevision: second.revision });
    assert.equal(s.profile('second').name, 'Spare');
    assert.match(refusal(s, 'team.accounts.remove', { accountId: 'default', expectedRevision: s.profile('default').revision }), /default account stays/);

    s.ok('team.accounts.switch', { ...s.key, accountId: 'second', expectedAccountRevision: 1 });
    assert.equal(s.state().codexAccountId, 'second');
    assert.match(refusal(s, 'team.accounts.remove', { accountId: 'second', expectedRevision: s.profile('second').revision }), /still used by a conversation/);
    s.ok('team.accounts.logout', { accountId: 'default' });
    assert.match(refusal(s, 'team.accounts.switch', { ...s.key, accountId: 'default', expectedAccountRevision: 2 }), /signed out/);
    s.ok('team.send', { ...s.key, text: 'Hello' });
    s.ok('team.accounts.login', { accountId: 'default' });
    s.timers.advance(3000);
    // The turn may have ended meanwhile; send again so one is running.
    if (s.state().status === 'ready') s.ok('team.send', { ...s.key, text: 'Again' });
    assert.match(refusal(s, 'team.accounts.switch', { ...s.key, accountId: 'default', expectedAccountRevision: 2 }), /working in this conversation/);
    s.timers.advance(10000);
    s.ok('team.accounts.switch', { ...s.key, accountId: 'default', expectedAccountRevision: 2 });
    s.ok('team.accounts.remove', { accountId: 'second', expectedRevision: s.profile('second').revision });
    assert.equal(s.profile('second'), undefined);
    assert.ok(!s.state().accountPolicies.global.accounts.some((p) => p.accountId === 'second'));
  });

  it('checks both revisions of an agent policy and keeps policies across a restart', () => {
    const s = setUp();
    const { global, agent } = s.state().accountPolicies;
    assert.equal(agent.useGlobal, true);
    assert.match(refusal(s, 'team.accounts.policy', { automaticSwitch: true, expectedRevision: agent.revision, memberId: s.memberId, expectedGlobalRevision: global.revision }), /follows the global settings/);
    s.ok('team.accounts.policy', { useGlobal: false, expectedRevision: agent.revision, memberId: s.memberId, expectedGlobalRevision: global.revision });
    s.ok('team.accounts.policy', { automaticSwitch: true, expectedRevision: global.revision });
    assert.match(refusal(s, 'team.accounts.policy', { automaticSwitch: true, expectedRevision: agent.revision + 1, memberId: s.memberId, expectedGlobalRevision: global.revision }), /global account settings changed/);
    s.ok('team.accounts.policy', { accounts: [{ accountId: 'second', useAutomatically: true }, { accountId: 'default', useAutomatically: false }], expectedRevision: agent.revision + 1, memberId: s.memberId, expectedGlobalRevision: global.revision + 1 });
    const again = s.restart();
    const policies = again.ok('team.state', s.key).accountPolicies;
    assert.equal(policies.global.automaticSwitch, true);
    assert.equal(policies.agent.useGlobal, false);
    assert.equal(policies.agent.defaultAccountId, 'second');
    again.core.workspace.close();
  });
});

describe('usage limits', () => {
  const turn = (s, text = 'Refactor the parser') => {
    s.ok('team.send', { ...s.key, text });
    s.timers.advance(10000);
  };

  it('rise each turn and reset when their window ends', () => {
    const s = setUp();
    turn(s);
    const first = s.state();
    assert.equal(first.rateLimits.primary.windowDurationMins, 300);
    assert.equal(first.rateLimits.secondary.windowDurationMins, 10080);
    assert.deepEqual(Object.keys(first.rateLimitsByLimitId).sort(), ['codex', 'codex-review']);
    turn(s);
    const second = s.state();
    assert.ok(second.rateLimits.primary.usedPercent > first.rateLimits.primary.usedPercent);
    assert.deepEqual(s.profile('default').rateLimits.primary, second.rateLimits.primary);
    s.timers.advance(301 * 60 * 1000);
    const later = s.state();
    assert.equal(later.rateLimits.primary.usedPercent, 0, 'the five-hour window reset');
    assert.ok(later.rateLimits.secondary.usedPercent > 0, 'the weekly one did not');
  });

  it('fail a turn at the limit, or move the conversation on with automatic switching', () => {
    const s = setUp();
    turn(s, 'Use the limit');
    let state = s.state();
    assert.equal(state.rateLimits.primary.usedPercent, 100);
    assert.equal(state.messages.at(-1).label, 'Usage limit reached');
    assert.equal(state.codexAccountId, 'default');

    s.ok('team.accounts.policy', { automaticSwitch: true, expectedRevision: state.accountPolicies.global.revision });
    turn(s, 'Go on');
    state = s.state();
    assert.equal(state.codexAccountId, 'second', 'moved to the next account with allowance');
    assert.ok(state.messages.some((message) => message.label === 'Switched account'));
    assert.equal(state.messages.at(-1).kind, 'agentMessage', 'the turn went on');
    assert.ok(state.rateLimits.primary.usedPercent > 0 && state.rateLimits.primary.usedPercent < 100);
  });
});

describe('the Codex installation', () => {
  it('checks the stand-ins by their version and only looks at other paths', () => {
    const s = setUp();
    const { configured, candidates } = s.ok('team.runtime.inspect', {});
    assert.equal(configured, '');
    assert.deepEqual(candidates, STANDINS);
    const cases = [
      ['', 'ready', '0.58.0'],
      [STANDINS[0], 'ready', '0.58.0'],
      [STANDINS[1], 'outdated', '0.20.0'],
      [path.join(s.dataDir, 'nothing'), 'missing', undefined],
      [s.dataDir, 'invalid', undefined],
      ['codex', 'invalid', undefined],
      [process.execPath, 'unverified', undefined],
    ];
    for (const [executable, status, version] of cases) {
      const result = s.ok('team.runtime.check', { executable });
      assert.equal(result.status, status, executable);
      assert.equal(result.version, version, executable);
      assert.equal(typeof result.detail, 'string');
    }
  });

  it('applies only while nothing runs, and a configured installation that is not ready stops connecting', () => {
    const s = setUp();
    s.ok('team.send', { ...s.key, text: 'Refactor the parser' });
    assert.match(refusal(s, 'team.runtime.configure', { executable: STANDINS[0] }), /agent is working/);
    s.timers.advance(10000);
    const { id } = s.ok('team.accounts.add', { name: 'Work' });
    s.ok('team.accounts.login', { accountId: id });
    assert.match(refusal(s, 'team.runtime.configure', { executable: STANDINS[0] }), /sign-in of Work is still pending/);
    s.timers.advance(3000);
    s.ok('team.runtime.configure', { executable: STANDINS[0] });
    s.ok('team.connect', s.key);
    s.ok('team.runtime.configure', { executable: STANDINS[1] });
    assert.match(refusal(s, 'team.connect', s.key), /Open Codex setup/);
    const again = s.restart();
    assert.equal(again.ok('team.runtime.inspect', {}).configured, STANDINS[1]);
    again.core.workspace.close();
  });
});
