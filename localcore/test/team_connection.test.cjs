'use strict';
// Connecting, disconnecting and signing out of a conversation, as the conversation screen drives them.
const { describe, it, after, tempDir, removeDir, removedAfter } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { teamCore, memberParams } = require('../test-support/team.cjs');

function setUp() {
  const dataDir = tempDir();
  const t = teamCore(dataDir);
  const project = t.ok('project.create', { name: 'Website', timezone: 'Europe/Berlin' });
  const projectId = project.id ?? t.ok('system.snapshot', {}).projectId;
  const { memberId } = t.ok('team.save', memberParams(projectId));
  const { conversationId } = t.ok('team.state', { memberId, historyOnly: true });
  return { dataDir, ...t, key: { memberId, conversationId } };
}

describe('the conversation connection of the stand-in core', () => {
  const fresh = removedAfter(setUp);

  it('disconnects on stop and connects again', () => {
    const s = fresh();
    s.ok('team.connect', s.key);
    assert.equal(s.ok('team.state', s.key).status, 'ready');
    s.ok('team.stop', s.key);
    assert.equal(s.ok('team.state', s.key).status, 'disconnected');
    s.ok('team.connect', s.key);
    assert.equal(s.ok('team.state', s.key).status, 'ready');
  });

  it('stays connected without an account after signing out, and signs in again', () => {
    const s = fresh();
    s.ok('team.connect', s.key);
    s.ok('team.logout', s.key);
    let state = s.ok('team.state', s.key);
    assert.equal(state.status, 'ready');
    assert.equal(state.account, undefined);
    s.ok('team.stop', s.key);
    s.ok('team.connect', s.key);
    state = s.ok('team.state', s.key);
    assert.equal(state.status, 'ready', 'a signed-out conversation still connects');
    assert.equal(state.account, undefined);
    s.ok('team.login', s.key);
    assert.equal(s.ok('team.state', s.key).account.type, 'chatgpt');
  });
});

describe('moving a member', () => {
  const dirs = [];
  after(() => dirs.forEach(removeDir));

  it('moves it to another project and refuses a stale revision', () => {
    const s = setUp();
    dirs.push(s.dataDir);
    const other = s.ok('project.create', { name: 'Docs', timezone: 'Europe/Berlin' });
    const otherId = other.id ?? other.projectId;
    const [member] = s.ok('team.list', { projectId: s.ok('team.locate', s.key).projectId }).members;
    assert.match(s.call('team.transfer', { memberId: member.id, expectedRevision: member.revision + 5, projectId: otherId }).error.message, /changed elsewhere/);
    s.ok('team.transfer', { memberId: member.id, expectedRevision: member.revision, projectId: otherId });
    assert.equal(s.ok('team.list', { projectId: otherId }).members[0].id, member.id);
  });
});
