'use strict';
// A member's turn that changes files in its worktree leaves the conversation's Git status saying so, and
// the change is announced, without the owner asking for the status.
const { describe, it, tempDirsRemovedAfter } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { teamCore, memberParams } = require('../test-support/team.cjs');
const { makeRepository, settleOk, waitFor } = require('../test-support/git.cjs');

const dir = tempDirsRemovedAfter();

async function worktreeConversation() {
  const t = teamCore(dir());
  const projectId = t.ok('project.create', { name: 'Website', timezone: 'Europe/Berlin' }).id;
  const { memberId } = t.ok('team.save', memberParams(projectId, { repositoryPath: makeRepository(dir()) }));
  const member = t.ok('team.list', { projectId }).members[0];
  await settleOk(t, 'team.worktrees.configure', { memberId, enabled: true, expectedRevision: member.revision });
  const { id } = t.ok('team.new', { memberId });
  const record = () => t.core.workspace.state.teamConversations.find((candidate) => candidate.id === id);
  await waitFor(() => !record().worktreePending, 'the checkout');
  return { t, key: { memberId, conversationId: id }, record };
}

describe('the Git status after a turn', () => {
  it('counts the files the turn changed and announces it once the turn is done', async () => {
    const { t, key, record } = await worktreeConversation();
    assert.equal(t.ok('team.state', key).git, undefined, 'nothing was checked before the turn');
    t.ok('team.send', { ...key, text: 'Please edit the readme and add notes' });
    t.timers.advance(10000);
    assert.equal(record().status, 'ready', 'the turn is over');
    const announced = t.events();
    await waitFor(() => record().git?.changedFiles === 2, 'the status after the turn');
    const git = t.ok('team.state', key).git;
    assert.equal(git.status, 'checked');
    assert.deepEqual(git.files.map((line) => line.slice(3)).sort(), ['README.md', `notes/${key.conversationId.slice(0, 8)}.md`]);
    assert.ok(t.events() > announced, 'the new status is announced with "team.changed"');
    t.core.workspace.close();
  });

  it('leaves an unchanged status alone: a turn that edits nothing stores and announces nothing', async () => {
    const { t, key, record } = await worktreeConversation();
    await settleOk(t, 'team.workspace.git', key);
    const before = record().git;
    t.ok('team.send', { ...key, text: 'What is next?' });
    t.timers.advance(10000);
    assert.equal(record().status, 'ready');
    const announced = t.events();
    await require('../lib/worktrees.cjs').refreshGitAfterTurn(t.core.dispatcher, key.conversationId);
    assert.equal(record().git.checkedAt, before.checkedAt, 'the status checked before the turn is kept');
    assert.equal(t.events(), announced);
    t.core.workspace.close();
  });
});
