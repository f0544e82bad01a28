'use strict';
// What Storage and the activity dock learn from the core about worktrees beyond the list: why a clean
// kept a worktree, and a missing folder announced as soon as it goes or comes back outside Kelm.
const { describe, it, tempDirsRemovedAfter } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { teamCore, memberParams } = require('../test-support/team.cjs');
const { makeRepository, settleOk, waitFor } = require('../test-support/git.cjs');
const worktrees = require('../lib/worktrees.cjs');

const dir = tempDirsRemovedAfter();

class ManualIntervals {
  constructor() {
    this.handlers = new Map();
    this.next = 1;
  }
  setInterval(fn) {
    this.handlers.set(this.next, fn);
    return this.next++;
  }
  clearInterval(id) {
    this.handlers.delete(id);
  }
  fire() {
    for (const handler of [...this.handlers.values()]) handler();
  }
}

async function worktreeCore(timers) {
  const t = teamCore(dir());
  if (timers) {
    worktrees.stop(t.core.dispatcher);
    worktrees.start(t.core.dispatcher, timers);
  }
  const projectId = t.ok('project.create', { name: 'Website', timezone: 'Europe/Berlin' }).id;
  const { memberId } = t.ok('team.save', memberParams(projectId, { repositoryPath: makeRepository(dir()) }));
  const member = t.ok('team.list', { projectId }).members[0];
  await settleOk(t, 'team.worktrees.configure', { memberId, enabled: true, expectedRevision: member.revision });
  const conversation = async () => {
    const { id } = t.ok('team.new', { memberId });
    const record = () => t.core.workspace.state.teamConversations.find((candidate) => candidate.id === id);
    await waitFor(() => !record().worktreePending, 'the checkout');
    return { key: { memberId, conversationId: id }, folder: record().workspacePath };
  };
  return { t, conversation };
}

describe('cleaning worktrees', () => {
  it('says why each worktree it did not clean was kept', async () => {
    const { t, conversation } = await worktreeCore();
    const marked = await conversation();
    const nested = await conversation();
    const plain = await conversation();
    t.ok('team.storage.keep', { ...marked.key, kept: true });
    makeRepository(path.join(nested.folder, 'vendor', 'tool'), { 'main.c': 'int main;\n' });

    const ids = [marked, nested, plain].map((one) => one.key.conversationId);
    const { results } = await settleOk(t, 'team.storage.clean', { conversationIds: ids });
    assert.deepEqual(results.map((result) => result.status), ['kept', 'failed', 'cleaned']);
    assert.equal(results[0].detail, 'This worktree is marked Keep. Turn Keep off to archive it.');
    assert.match(results[1].detail, /holds a Git repository of its own in .*vendor\/tool/);
    assert.equal(results[2].detail, undefined);
    assert.equal(fs.existsSync(nested.folder), true, 'the nested repository stays');
    t.core.workspace.close();
  });
});

describe('missing folders', () => {
  it('announces a Team change when a folder goes or comes back, and only then', async () => {
    const timers = new ManualIntervals();
    const { t, conversation } = await worktreeCore(timers);
    const { key, folder } = await conversation();
    const reminders = () =>
      t.ok('team.overview', {}).members[0].conversations.find((one) => one.id === key.conversationId).attentionItems.filter((item) => item.kind === 'workspace');
    const eventsAfter = (work) => {
      const before = t.events();
      work();
      timers.fire();
      return t.events() - before;
    };

    assert.equal(eventsAfter(() => {}), 0, 'nothing changed');
    const aside = `${folder}-aside`;
    assert.equal(eventsAfter(() => fs.renameSync(folder, aside)), 1, 'the folder went');
    assert.equal(reminders().length, 1);
    assert.equal(eventsAfter(() => {}), 0, 'still missing: nothing new');
    assert.equal(eventsAfter(() => fs.renameSync(aside, folder)), 1, 'the folder is back');
    assert.deepEqual(reminders(), []);

    // Gone and back between two looks: the reply that showed the reminder is what the look compares with.
    fs.renameSync(folder, aside);
    assert.equal(reminders().length, 1);
    assert.equal(eventsAfter(() => fs.renameSync(aside, folder)), 1, 'back after a reply told it was missing');
    assert.equal(eventsAfter(() => {}), 0);

    worktrees.stop(t.core.dispatcher);
    assert.equal(timers.handlers.size, 0, 'stopping ends the checks');
    t.core.workspace.close();
  });
});
