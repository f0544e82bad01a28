'use strict';
// The conversation workspace of the stand-in core: worktrees, Git status,
// reminders, integration requests and the questions the dock loads.
const { describe, it, after, tempDir, removeDir } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { FakeTimers, teamCore, memberParams } = require('../test-support/team.cjs');
const { makeRepository, settle, settleOk, waitFor } = require('../test-support/git.cjs');

describe('the conversation workspace in the stand-in core', () => {
  const dirs = [];
  after(() => dirs.forEach(removeDir));

  function setUp({ repository = true, timers = new FakeTimers() } = {}) {
    const dataDir = tempDir();
    const folder = tempDir();
    dirs.push(dataDir, folder);
    if (repository) makeRepository(folder);
    const t = teamCore(dataDir, timers);
    const projectId = t.ok('project.create', { name: 'Website', timezone: 'Europe/Berlin' }).id ?? t.ok('system.snapshot', {}).projectId;
    const { memberId } = t.ok('team.save', memberParams(projectId, { repositoryPath: folder, capabilities: ['project.read', 'work.execute'] }));
    const member = () => t.ok('team.list', { projectId }).members[0];
    return { ...t, dataDir, folder, projectId, memberId, member };
  }

  it('defines the actions a member can be given, reading the project first and starting tasks among them', () => {
    const s = setUp();
    const ids = s.ok('system.snapshot', {}).capabilityDefinitions.map((definition) => definition.id);
    assert.equal(ids[0], 'project.read');
    assert.ok(ids.includes('work.execute'));
    assert.deepEqual(s.member().capabilities, ['project.read', 'work.execute']);
    const refused = s.call('team.save', memberParams(s.projectId, { capabilities: ['work.execute'] }));
    assert.match(refused.error.message, /Read the project/);
  });

  it('turns worktrees on only for a Git folder and gives new conversations their own', async () => {
    const plain = setUp({ repository: false });
    assert.equal((await settleOk(plain, 'team.worktrees.inspect', { memberId: plain.memberId })).status, 'missing');
    const refused = await settle(plain, 'team.worktrees.configure', { memberId: plain.memberId, enabled: true, expectedRevision: plain.member().revision });
    assert.match(refused.error.message, /not a Git repository/);

    const s = setUp();
    assert.equal((await settleOk(s, 'team.worktrees.inspect', { memberId: s.memberId })).status, 'ready');
    const stale = await settle(s, 'team.worktrees.configure', { memberId: s.memberId, enabled: true, expectedRevision: 99 });
    assert.match(stale.error.message, /changed elsewhere/);
    const events = s.events();
    await settleOk(s, 'team.worktrees.configure', { memberId: s.memberId, enabled: true, expectedRevision: s.member().revision });
    assert.ok(s.events() > events, 'announced as a Team change');
    assert.equal(s.member().useWorktrees, true);

    const before = s.ok('team.state', { memberId: s.memberId });
    assert.equal(before.workspaceMode, 'folder', 'the existing conversation keeps the folder');
    const { id } = s.ok('team.new', { memberId: s.memberId });
    const state = s.ok('team.state', { memberId: s.memberId, conversationId: id });
    assert.equal(state.workspaceMode, 'worktree');
    assert.ok(state.workspacePath.startsWith(s.dataDir), 'under the data folder');
    assert.match(state.workspaceBranch, /^kelm\//);
    assert.equal(state.workspaceRemoved, false);
    await waitFor(() => fs.existsSync(path.join(state.workspacePath, '.git')), 'the checkout');
  });

  it('archives and restores a worktree, refusing what cannot be done', async () => {
    const s = setUp();
    await settleOk(s, 'team.worktrees.configure', { memberId: s.memberId, enabled: true, expectedRevision: s.member().revision });
    const folderConversation = s.ok('team.state', { memberId: s.memberId }).conversationId;
    const { id } = s.ok('team.new', { memberId: s.memberId });
    const key = { memberId: s.memberId, conversationId: id };
    await waitFor(() => !s.core.workspace.state.teamConversations.find((record) => record.id === id).worktreePending, 'the checkout');

    assert.match((await settle(s, 'team.workspace.archive', { memberId: s.memberId, conversationId: folderConversation })).error.message, /no worktree/);
    assert.match((await settle(s, 'team.workspace.restore', key)).error.message, /already in place/);
    s.ok('team.send', { ...key, text: 'Refactor the parser' });
    assert.match((await settle(s, 'team.workspace.archive', key)).error.message, /Stop the turn/);
    s.ok('team.stop', key);

    await settleOk(s, 'team.workspace.archive', key);
    let state = s.ok('team.state', key);
    assert.equal(state.workspaceRemoved, true);
    assert.equal(state.workspaceRestorable, true);
    assert.equal(state.status, 'disconnected');
    const reminder = state.attentionItems.find((item) => item.kind === 'workspace');
    assert.equal(reminder.acknowledged, false);
    assert.match((await settle(s, 'team.workspace.archive', key)).error.message, /already archived/);

    await settleOk(s, 'team.workspace.restore', key);
    state = s.ok('team.state', key);
    assert.equal(state.workspaceRemoved, false);
    assert.equal(state.attentionItems.some((item) => item.kind === 'workspace'), false);
    s.ok('team.connect', key);
    assert.equal(s.ok('team.state', key).status, 'ready');
  });

  it('hides reminders by version, keeps them on disk and shows them again when they change', () => {
    const timers = new FakeTimers();
    const s = setUp({ timers });
    const key = { memberId: s.memberId, conversationId: s.ok('team.state', { memberId: s.memberId }).conversationId };
    s.ok('team.send', { ...key, text: 'Ask me a question about the release' });
    timers.advance(600);
    assert.deepEqual(s.ok('team.state', key).attentionItems, [], 'a fresh question shows as its card');
    timers.advance(2 * 60 * 1000);
    const [item] = s.ok('team.state', key).attentionItems;
    assert.equal(item.kind, 'question');

    const cases = [
      [{ ...key, items: [{ id: item.id, version: '7' }], hidden: true }, /changed since you looked/],
      [{ ...key, items: [{ id: 'question:gone', version: '1' }], hidden: true }, /no longer there/],
      [{ ...key, items: [{ id: item.id }], hidden: true }, /"id" and "version"/],
      [{ ...key, items: [{ id: item.id, version: item.version }] }, /hidden/],
    ];
    for (const [params, message] of cases) assert.match(s.call('team.attention.setHidden', params).error.message, message);
    assert.equal(s.ok('team.state', key).attentionItems[0].acknowledged, false, 'a refusal changes nothing');

    s.ok('team.attention.setHidden', { ...key, items: [{ id: item.id, version: item.version }], hidden: true });
    s.core.workspace.lock.release(); // as after kill -9: only the journal holds the change
    const again = teamCore(s.dataDir, new FakeTimers(timers.now));
    assert.equal(again.ok('team.state', key).attentionItems[0].acknowledged, true);
    again.ok('team.attention.setHidden', { ...key, items: [{ id: item.id, version: item.version }], hidden: false });
    assert.equal(again.ok('team.state', key).attentionItems[0].acknowledged, false);
    again.core.workspace.close();
  });

  it('lists pending questions for the dock and takes an integration request off once read', () => {
    const timers = new FakeTimers();
    const s = setUp({ timers });
    const key = { memberId: s.memberId, conversationId: s.ok('team.state', { memberId: s.memberId }).conversationId };
    assert.deepEqual(s.ok('team.feedback', key), { questions: [] });
    s.ok('team.send', { ...key, text: 'File the bug in the tracker' });
    timers.advance(600);
    const [request] = s.ok('team.state', key).integrationApprovals;
    assert.equal(request.connectionName, 'Bug tracker');
    assert.match(s.call('team.integrations.approval.read', { ...key, connectionId: 5 }).error.message, /connectionId/);
    s.ok('team.integrations.approval.read', { ...key, connectionId: request.connectionId, requestId: request.requestId });
    assert.deepEqual(s.ok('team.state', key).integrationApprovals, []);
    timers.advance(5000);

    s.ok('team.send', { ...key, text: 'Choose the next step' });
    timers.advance(600);
    const { questions } = s.ok('team.feedback', key);
    assert.equal(questions.length, 1);
    assert.equal(questions[0].questions[0].id, 'direction');
    assert.equal(questions[0].conversationId, undefined);
  });

  it('reports the Git status of the folder, and none for a folder without Git', async () => {
    const s = setUp();
    const key = { memberId: s.memberId };
    const { git } = await settleOk(s, 'team.workspace.git', key);
    assert.equal(git.status, 'checked');
    assert.equal(git.changedFiles, 0);
    assert.deepEqual(s.ok('team.state', key).git, git);

    // A folder with no repository is one to set up, not one where Git cannot be used.
    const plain = setUp({ repository: false });
    assert.equal((await settleOk(plain, 'team.workspace.git', { memberId: plain.memberId })).git.status, 'missing');
    const empty = setUp({ repository: false });
    execFileSync('git', ['init', '--quiet', empty.folder]);
    assert.equal((await settleOk(empty, 'team.workspace.git', { memberId: empty.memberId })).git.status, 'unavailable');
    const gone = setUp({ repository: false });
    removeDir(gone.folder);
    assert.equal((await settleOk(gone, 'team.workspace.git', { memberId: gone.memberId })).git.status, 'unavailable');
  });

  it('checks the Git status of a folder again once it is a ready repository', async () => {
    const s = setUp({ repository: false });
    const key = { memberId: s.memberId };
    assert.equal((await settleOk(s, 'team.workspace.git', key)).git.status, 'missing');
    assert.equal((await settleOk(s, 'team.worktrees.inspect', key)).status, 'missing');
    assert.equal(s.ok('team.state', key).git.status, 'missing', 'nothing to check again yet');
    makeRepository(s.folder);
    const events = s.events();
    assert.equal((await settleOk(s, 'team.worktrees.inspect', key)).status, 'ready');
    assert.equal(s.ok('team.state', key).git.status, 'checked');
    assert.ok(s.events() > events, 'announced as a Team change');
  });
});
