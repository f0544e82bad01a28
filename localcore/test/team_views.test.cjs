'use strict';
const { describe, it, tempDirsRemovedAfter } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { teamCore, memberParams } = require('../test-support/team.cjs');
const { makeRepository, settleOk, waitFor } = require('../test-support/git.cjs');

const LIB = path.join(__dirname, '..', 'lib');

// Every module the store names, wherever in the file it asks for it.
function requiredBy(file) {
  const text = fs.readFileSync(path.join(LIB, file), 'utf8');
  return [...text.matchAll(/require\(\s*['"]\.\/([^'"]+)['"]\s*\)/g)].map((match) => match[1]);
}

describe('the Team store', () => {
  it('is the floor of the Team area: it asks none of the areas built on it', () => {
    const above = fs.readdirSync(LIB).filter((file) => /^team_.*\.cjs$/.test(file) && file !== 'team_store.cjs');
    above.push('team.cjs', 'worktrees.cjs', 'dictation.cjs', 'schedules.cjs', 'tasks.cjs');
    const wrong = requiredBy('team_store.cjs').filter((name) => above.includes(name));
    assert.deepEqual(wrong, []);
  });
});

describe('"team.state" of a conversation with a worktree', () => {
  const dir = tempDirsRemovedAfter();

  it('lists each conversation with its last Git check', async () => {
    const repo = makeRepository(dir(), { 'README.md': '# Project\n', 'index.html': '<p>Hi</p>\n' });
    const t = teamCore(dir());
    try {
      const projectId = t.ok('project.create', { name: 'Website', timezone: 'Europe/Berlin' }).id;
      const { memberId } = t.ok('team.save', memberParams(projectId, { repositoryPath: repo }));
      await settleOk(t, 'team.worktrees.configure', { memberId, enabled: true, expectedRevision: 1 });
      const { id } = t.ok('team.new', { memberId });
      await waitFor(() => !t.core.workspace.state.teamConversations.find((record) => record.id === id).worktreePending, 'the checkout');
      const key = { memberId, conversationId: id };
      const folder = t.ok('team.state', key).workspacePath;
      fs.writeFileSync(path.join(folder, 'README.md'), '# Project, edited\n');
      fs.writeFileSync(path.join(folder, 'notes.txt'), 'new\n');
      await settleOk(t, 'team.workspace.git', key);

      const listed = t.ok('team.state', { ...key, historyOnly: true }).conversations;
      const checked = listed.find((record) => record.id === id).git;
      assert.equal(checked.status, 'checked');
      assert.deepEqual(checked.files.sort(), [' M README.md', '?? notes.txt']);
      assert.equal(listed.find((record) => record.id !== id).git, undefined, 'a conversation never checked has none');
    } finally {
      t.core.workspace.close();
    }
  });
});
