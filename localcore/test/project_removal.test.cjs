'use strict';
// What deleting a project leaves: its members' worktrees, listed without a project; nothing of its
// library, its members' libraries or its members' hand-overs.
const { describe, it, tempDirsRemovedAfter } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { randomUUID } = require('node:crypto');
const { teamCore, memberParams } = require('../test-support/team.cjs');
const { makeRepository, settle, settleOk, waitFor } = require('../test-support/git.cjs');
const store = require('../lib/team_store.cjs');

const dir = tempDirsRemovedAfter();

function remove(t, project) {
  t.ok('project.deletion', { projectId: project.id });
  return t.ok('project.remove', { id: project.id, expectedRevision: project.revision, confirmation: project.name, draftEntryIds: [] });
}

describe('deleting a project', () => {
  it('keeps its worktrees in Storage under no project, to free and restore, and deletes its libraries and hand-overs', async () => {
    const dataDir = dir();
    const t = teamCore(dataDir);
    const project = t.ok('project.create', { name: 'Website', timezone: 'Europe/Berlin' });
    const other = t.ok('project.create', { name: 'Other', timezone: 'UTC' });
    const repository = makeRepository(path.join(dir(), 'repo'));
    const { memberId } = t.ok('team.save', memberParams(project.id, { repositoryPath: repository }));
    const { memberId: stayingId } = t.ok('team.save', memberParams(other.id, { name: 'Stays' }));
    const member = t.ok('team.list', { projectId: project.id }).members[0];
    await settleOk(t, 'team.worktrees.configure', { memberId, enabled: true, expectedRevision: member.revision });
    const { id: conversationId } = t.ok('team.new', { memberId });
    const conversation = () => t.core.workspace.state.teamConversations.find((record) => record.id === conversationId);
    await waitFor(() => !conversation().worktreePending, 'the checkout');
    const folder = conversation().workspacePath;
    fs.writeFileSync(path.join(folder, 'unsaved.txt'), 'work in progress\n');

    const spaces = () => t.ok('team.knowledge.spaces', {}).spaces;
    const library = spaces().find((space) => space.scope === 'project' && space.projectId === project.id);
    const own = spaces().find((space) => space.scope === 'member' && space.memberId === memberId);
    const otherLibrary = spaces().find((space) => space.scope === 'project' && space.projectId === other.id);
    const save = (spaceId, title) =>
      t.ok('team.knowledge.save', { spaceId, title, folder: '', body: 'text', sourceUrl: '' });
    const documents = [save(library.id, 'Runbook'), save(own.id, 'Notes')];
    const kept = save(otherLibrary.id, 'Elsewhere');
    const ws = t.core.workspace;
    const delivery = (target) => {
      const now = ws.now();
      store.create(ws, 'teamDeliveries', {
        id: randomUUID(), requestId: randomUUID(), sourceMemberId: 'chief', targetMemberId: target, targetConversationId: '',
        targetName: 'x', text: 'Do it', status: 'failed', detail: '', sessionUrl: '', createdAt: now, updatedAt: now,
      });
    };
    delivery(memberId);
    delivery(stayingId);

    remove(t, project);
    const state = ws.state;
    const row = () => t.ok('team.storage.list', {}).worktrees.find((worktree) => worktree.id === conversationId);
    assert.ok(row(), 'the worktree is still listed');
    assert.equal(row().projectId, undefined, 'under no project');
    assert.equal(row().path, folder);
    assert.equal(fs.readFileSync(path.join(folder, 'unsaved.txt'), 'utf8'), 'work in progress\n');
    assert.equal(state.teamMessages.some((message) => message.conversationId === conversationId), false, 'its transcript goes');
    assert.equal(row().canClean, true);

    for (const document of documents) {
      assert.match(t.call('team.knowledge.read', { id: document.id }).error.message, /no longer exists|not found/i);
    }
    const gone = new Set(documents.map((document) => document.id));
    assert.equal(state.knowledgeDocuments.some((document) => gone.has(document.id)), false);
    assert.equal(state.knowledgeRevisions.some((revision) => gone.has(revision.documentId)), false);
    assert.equal(state.knowledgeSpaces.some((space) => space.id === library.id || space.id === own.id), false);
    assert.equal(t.ok('team.knowledge.read', { id: kept.id }).title, 'Elsewhere', 'other projects keep theirs');
    assert.deepEqual(state.teamDeliveries.map((record) => record.targetMemberId), [stayingId]);

    // Free it, then bring it back, from Storage.
    const [freed] = (await settleOk(t, 'team.storage.clean', { conversationIds: [conversationId] })).results;
    assert.equal(freed.status, 'cleaned', freed.detail);
    assert.equal(fs.existsSync(folder), false);
    assert.equal(row().restorable, true);
    await settleOk(t, 'team.workspace.restore', { memberId, conversationId });
    assert.equal(fs.readFileSync(path.join(folder, 'unsaved.txt'), 'utf8'), 'work in progress\n');

    // A restart loads what is left without repairs.
    t.core.agent.stop();
    t.core.workspace.close();
    const again = teamCore(dataDir);
    assert.equal(again.ok('team.storage.list', {}).worktrees.some((worktree) => worktree.id === conversationId), true);
    again.core.workspace.close();
  });

  it('lets the worktree sheet of a left worktree show its changes, free its space and mark a vanished folder removed', async () => {
    const t = teamCore(dir());
    const project = t.ok('project.create', { name: 'Website', timezone: 'Europe/Berlin' });
    const repository = makeRepository(path.join(dir(), 'repo'));
    const { memberId } = t.ok('team.save', memberParams(project.id, { repositoryPath: repository }));
    const member = t.ok('team.list', { projectId: project.id }).members[0];
    await settleOk(t, 'team.worktrees.configure', { memberId, enabled: true, expectedRevision: member.revision });
    const made = () => t.ok('team.new', { memberId }).id;
    const freed = made();
    const vanished = made();
    const record = (id) => t.core.workspace.state.teamConversations.find((candidate) => candidate.id === id);
    await waitFor(() => !record(freed).worktreePending && !record(vanished).worktreePending, 'the checkouts');
    fs.writeFileSync(path.join(record(freed).workspacePath, 'notes.txt'), 'kept in the snapshot\n');
    remove(t, project);
    const row = (id) => t.ok('team.storage.list', {}).worktrees.find((worktree) => worktree.id === id);
    assert.equal(row(freed).memberName, '', 'no member any more');

    // Free up space, as the sheet sends it: the ids the list gave.
    const key = { memberId, conversationId: freed };
    await settleOk(t, 'team.storage.preview', key);
    const { git } = await settleOk(t, 'team.workspace.git', key);
    assert.equal(git.status, 'checked', git.detail);
    assert.deepEqual(git.files, ['?? notes.txt']);
    await settleOk(t, 'team.workspace.archive', key);
    assert.equal(fs.existsSync(record(freed).workspacePath), false);
    assert.deepEqual([row(freed).removed, row(freed).restorable], [true, true]);

    // A folder deleted outside Kelm: measuring fails, the inspection allows marking it removed.
    const lost = { memberId, conversationId: vanished };
    const folder = record(vanished).workspacePath;
    fs.rmSync(folder, { recursive: true, force: true });
    assert.equal((await settle(t, 'team.storage.preview', lost)).ok, false);
    assert.equal((await settleOk(t, 'team.workspace.inspect', lost)).canMarkRemoved, true);
    await settleOk(t, 'team.workspace.markRemoved', { ...lost, confirmedPath: folder });
    assert.equal(row(vanished).removed, true);

    // Ids that name no worktree still get the plain refusal.
    assert.match((await settle(t, 'team.workspace.archive', { memberId, conversationId: randomUUID() })).error.message, /no longer exists/);
    t.core.workspace.close();
  });
});
