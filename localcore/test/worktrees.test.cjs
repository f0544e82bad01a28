'use strict';
// Real Git worktrees in the stand-in core, on repositories made in a temporary folder: checking and
// creating a member's repository, a worktree per new conversation, Git status counts, bad targets,
// sizes, archive and restore byte for byte, a kill -9 mid-archive, and clean-up on a fake clock.
const { describe, it, tempDirsRemovedAfter } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { teamCore, memberParams } = require('../test-support/team.cjs');
const { gitSync, makeRepository, settle, settleOk, waitFor } = require('../test-support/git.cjs');

const dir = tempDirsRemovedAfter();

class FakeIntervals {
  constructor() {
    this.handlers = [];
  }
  setInterval(fn) {
    this.handlers.push(fn);
    return this.handlers.length;
  }
  clearInterval() {}
  fire() {
    for (const handler of this.handlers) handler();
  }
}

function coreWith(folder, { dataDir = dir(), timers } = {}) {
  const t = teamCore(dataDir);
  if (timers) {
    // The hourly clean-up on a clock the test moves.
    const worktrees = require('../lib/worktrees.cjs');
    worktrees.stop(t.core.dispatcher);
    worktrees.start(t.core.dispatcher, timers);
  }
  const projectId = t.ok('project.create', { name: 'Website', timezone: 'Europe/Berlin' }).id;
  const { memberId } = t.ok('team.save', memberParams(projectId, { repositoryPath: folder }));
  const member = () => t.ok('team.list', { projectId }).members[0];
  return { t, dataDir, projectId, memberId, member };
}

async function worktreeConversation(s) {
  await settleOk(s.t, 'team.worktrees.configure', { memberId: s.memberId, enabled: true, expectedRevision: s.member().revision });
  const { id } = s.t.ok('team.new', { memberId: s.memberId });
  await waitFor(() => !s.t.core.workspace.state.teamConversations.find((record) => record.id === id).worktreePending, 'the checkout');
  const key = { memberId: s.memberId, conversationId: id };
  return { key, folder: s.t.ok('team.state', key).workspacePath };
}

function row(s, id) {
  return s.t.ok('team.storage.list', {}).worktrees.find((worktree) => worktree.id === id);
}

describe('member folders and Git set-up', () => {
  it('tells what a folder is to Git and what to do about it', async () => {
    const plain = () => {
      const folder = path.join(dir(), '-leading dash folder');
      fs.mkdirSync(folder);
      return folder;
    };
    // Each folder is changed after the member was saved with it, as an owner may do.
    const cases = [
      ['noFolder', /does not exist/, plain, (folder) => fs.rmSync(folder, { recursive: true })],
      ['notFolder', /is a file/, plain, (folder) => fs.rmSync(folder, { recursive: true }) || fs.writeFileSync(folder, 'x')],
      ['missing', /not a Git repository/, plain, () => {}],
      ['noCommit', /Commit once/, plain, (folder) => gitSync(folder, 'init', '-q')],
      ['ready', /branch of their own/, () => makeRepository(path.join(dir(), 'with space')), () => {}],
    ];
    for (const [status, detail, make, change] of cases) {
      const folder = make();
      const s = coreWith(folder);
      change(folder);
      const state = await settleOk(s.t, 'team.worktrees.inspect', { memberId: s.memberId });
      assert.equal(state.status, status, folder);
      assert.equal(state.path, folder);
      assert.match(state.detail, detail);
      const configure = await settle(s.t, 'team.worktrees.configure', { memberId: s.memberId, enabled: true, expectedRevision: s.member().revision });
      assert.equal(configure.ok, status === 'ready', `configure for ${status}`);
      s.t.core.workspace.close();
    }
  });

  it('creates a repository only for the folder and revision the owner saw', async () => {
    const folder = path.join(dir(), '-x repo');
    fs.mkdirSync(folder);
    const s = coreWith(folder);
    const revision = s.member().revision;
    const wrongPath = await settle(s.t, 'team.worktrees.initialize', { memberId: s.memberId, expectedRevision: revision, confirmedPath: '/elsewhere' });
    assert.match(wrongPath.error.message, /changed since you checked/);
    const stale = await settle(s.t, 'team.worktrees.initialize', { memberId: s.memberId, expectedRevision: revision + 1, confirmedPath: folder });
    assert.match(stale.error.message, /changed elsewhere/);
    assert.equal(fs.existsSync(path.join(folder, '.git')), false);
    const made = await settleOk(s.t, 'team.worktrees.initialize', { memberId: s.memberId, expectedRevision: revision, confirmedPath: folder });
    assert.equal(made.status, 'noCommit', 'nothing is committed for the owner');
    assert.ok(fs.existsSync(path.join(folder, '.git')));
    const again = await settle(s.t, 'team.worktrees.initialize', { memberId: s.memberId, expectedRevision: revision, confirmedPath: folder });
    assert.match(again.error.message, /only in a folder without one/);
    s.t.core.workspace.close();
  });
});

describe('a conversation worktree', () => {
  it('is checked out under the data folder on its own branch and reports its Git status', async () => {
    const repo = makeRepository(dir());
    const s = coreWith(repo);
    const { key, folder } = await worktreeConversation(s);
    assert.ok(folder.startsWith(s.dataDir), 'under the data folder, not the owner’s repository');
    assert.ok(fs.existsSync(path.join(folder, 'README.md')));
    const branch = gitSync(folder, 'rev-parse', '--abbrev-ref', 'HEAD').trim();
    assert.match(branch, /^kelm\//);

    fs.appendFileSync(path.join(folder, 'README.md'), 'more\n');
    fs.writeFileSync(path.join(folder, 'new.txt'), 'new\n');
    fs.writeFileSync(path.join(folder, '.env'), 'SECRET=1\n');
    let { git } = await settleOk(s.t, 'team.workspace.git', key);
    assert.equal(git.changedFiles, 2, 'the ignored .env is no change');
    assert.equal(git.branchCommits, 0);
    assert.equal(git.target, 'refs/heads/main');
    const details = await settleOk(s.t, 'team.workspace.inspect', key);
    assert.deepEqual([details.tracked, details.untracked, details.ignored], [2, 1, 1]);

    gitSync(folder, 'add', '-A');
    gitSync(folder, 'commit', '-q', '-m', 'Work');
    ({ git } = await settleOk(s.t, 'team.workspace.git', key));
    assert.deepEqual([git.changedFiles, git.branchCommits], [0, 1]);
    assert.deepEqual(s.t.ok('team.state', key).git, git, 'kept for the conversation');

    for (const bad of ['-x', '--output=/tmp/kelm-x', 'no-such-branch', 'main..HEAD~99']) {
      const refused = await settle(s.t, 'team.workspace.git', { ...key, target: bad });
      assert.match(refused.error.message, /Git does not know/, bad);
    }
    assert.equal(fs.existsSync('/tmp/kelm-x'), false);
    ({ git } = await settleOk(s.t, 'team.workspace.git', { ...key, target: 'main' }));
    assert.equal(git.target, 'main');
    ({ git } = await settleOk(s.t, 'team.workspace.git', key));
    assert.equal(git.target, 'main', 'a set target stays');
    ({ git } = await settleOk(s.t, 'team.workspace.git', { ...key, target: null }));
    assert.equal(git.target, 'refs/heads/main', 'back to the automatic one');
    s.t.core.workspace.close();
  });

  it('measures without following links, archives into a snapshot and restores it byte for byte', async () => {
    const repo = makeRepository(dir(), { 'a.txt': 'alpha\n', 'b.txt': 'beta\n', 'gone.txt': 'bye\n', '.gitignore': '.env\n' });
    const s = coreWith(repo);
    const { key, folder } = await worktreeConversation(s);
    fs.writeFileSync(path.join(folder, 'a.txt'), 'alpha changed\n');
    fs.writeFileSync(path.join(folder, 'fresh.bin'), Buffer.from([0, 1, 2, 255]));
    fs.rmSync(path.join(folder, 'gone.txt'));
    fs.writeFileSync(path.join(folder, '.env'), 'TOKEN=1\n');
    const outside = path.join(dir(), 'big');
    fs.writeFileSync(outside, Buffer.alloc(1_000_000));
    fs.symlinkSync(outside, path.join(folder, 'link'));

    await settleOk(s.t, 'team.storage.preview', key);
    const measured = row(s, key.conversationId);
    assert.ok(measured.checkoutBytes > 0 && measured.checkoutBytes < 1_000_000, 'the link is not followed');
    assert.deepEqual(measured.ignoredFiles, ['.env']);
    fs.rmSync(path.join(folder, 'link'));

    const staged = gitSync(folder, 'diff', '--cached', '--name-only');
    await settleOk(s.t, 'team.workspace.archive', key);
    assert.equal(fs.existsSync(folder), false, 'the checkout is gone');
    const archived = row(s, key.conversationId);
    assert.deepEqual([archived.removed, archived.restorable, archived.canClean], [true, true, false]);
    assert.ok(archived.recoveryBytes > 0);
    assert.ok(archived.checkoutBytes > 0, 'the freed checkout keeps the size it had');
    assert.equal(gitSync(repo, 'rev-parse', 'main').trim(), gitSync(repo, 'rev-parse', `kelm/${key.conversationId.slice(0, 8)}`).trim(), 'the branch did not move');

    await settleOk(s.t, 'team.workspace.restore', key);
    assert.equal(fs.readFileSync(path.join(folder, 'a.txt'), 'utf8'), 'alpha changed\n');
    assert.deepEqual([...fs.readFileSync(path.join(folder, 'fresh.bin'))], [0, 1, 2, 255]);
    assert.equal(fs.existsSync(path.join(folder, 'gone.txt')), false, 'a file deleted before stays deleted');
    assert.equal(fs.existsSync(path.join(folder, '.env')), false, 'ignored files are not restored');
    assert.equal(fs.readFileSync(path.join(folder, 'b.txt'), 'utf8'), 'beta\n');
    assert.equal(gitSync(folder, 'diff', '--cached', '--name-only'), staged, 'the index is as it was');
    assert.equal(row(s, key.conversationId).removed, false);
    s.t.core.workspace.close();
  });

  it('keeps the checkout or its snapshot when the core is killed mid-archive, and reconciles on start', async () => {
    const repo = makeRepository(dir(), { 'a.txt': 'alpha\n' });
    const dataDir = dir();
    const s = coreWith(repo, { dataDir });
    const { key, folder } = await worktreeConversation(s);
    fs.writeFileSync(path.join(folder, 'a.txt'), 'edited\n');
    s.t.core.workspace.close();

    // A core of its own process, killed as soon as its archive has begun.
    const child = spawn(process.execPath, [path.join(__dirname, '..', 'core.cjs')], { env: { ...process.env, KELM_DATA_DIR: dataDir }, stdio: ['pipe', 'pipe', 'ignore'] });
    try {
      child.stdin.write(`${JSON.stringify({ version: 1, id: 'a', method: 'team.workspace.archive', params: key })}\n`);
      await waitFor(() => fs.existsSync(path.join(repo, '.git', 'refs', 'kelm')) || !fs.existsSync(folder), 'the archive to begin');
    } finally {
      child.kill('SIGKILL');
      await new Promise((resolve) => (child.exitCode !== null || child.signalCode !== null ? resolve() : child.once('exit', resolve)));
    }

    const again = teamCore(dataDir);
    const item = again.ok('team.storage.list', {}).worktrees.find((worktree) => worktree.id === key.conversationId);
    if (fs.existsSync(path.join(folder, '.git'))) {
      assert.equal(item.removed, false, 'the checkout is still there');
    } else {
      assert.deepEqual([item.removed, item.restorable], [true, true], 'the snapshot is there to restore');
      await settleOk(again, 'team.workspace.restore', key);
    }
    assert.equal(fs.readFileSync(path.join(folder, 'a.txt'), 'utf8'), 'edited\n');
    again.core.workspace.close();
  });

  it('keeps, cleans one result per id, and marks a vanished folder removed without deleting anything', async () => {
    const repo = makeRepository(dir());
    const s = coreWith(repo);
    const first = await worktreeConversation(s);
    const second = await worktreeConversation(s);
    s.t.ok('team.storage.keep', { ...first.key, kept: true });
    assert.deepEqual([row(s, first.key.conversationId).kept, row(s, first.key.conversationId).canClean], [true, false]);
    const { results } = await settleOk(s.t, 'team.storage.clean', { conversationIds: [first.key.conversationId, second.key.conversationId, 'unknown'] });
    assert.deepEqual(results.map((result) => result.status), ['kept', 'cleaned', 'missing']);
    assert.ok(results[1].freedBytes > 0);
    assert.equal(fs.existsSync(second.folder), false);
    const tooMany = await settle(s.t, 'team.storage.clean', { conversationIds: Array.from({ length: 501 }, (_, i) => `c${i}`) });
    assert.match(tooMany.error.message, /at most 500/);

    s.t.ok('team.storage.keep', { ...first.key, kept: false });
    await settleOk(s.t, 'team.storage.preview', first.key);
    assert.ok(row(s, first.key.conversationId).checkoutBytes > 0);
    fs.rmSync(first.folder, { recursive: true });
    const preview = await settle(s.t, 'team.storage.preview', first.key);
    assert.equal(preview.ok, false);
    assert.equal(row(s, first.key.conversationId).checkoutBytes, undefined, 'the size of a folder that went is forgotten');
    const details = await settleOk(s.t, 'team.workspace.inspect', first.key);
    assert.equal(details.canMarkRemoved, true);
    s.t.ok('team.workspace.markRemoved', { ...first.key, confirmedPath: details.path });
    const marked = row(s, first.key.conversationId);
    assert.deepEqual([marked.removed, marked.restorable, marked.checkoutBytes], [true, false, undefined]);
    assert.ok(fs.existsSync(repo), 'nothing of the owner’s is deleted');
    s.t.core.workspace.close();
  });
});

describe('automatic clean-up', () => {
  it('checks the policy, refusing day counts that would clean everything at once', async () => {
    const s = coreWith(makeRepository(dir()));
    const configure = (params) => s.t.call('team.storage.configure', { expectedRevision: 1, enabled: true, days: 5, projects: {}, ...params });
    assert.match(configure({ days: 0 }).error.message, /days/);
    assert.match(configure({ days: 3651 }).error.message, /days/);
    assert.match(configure({ projects: { p: { mode: 'custom', days: 0 } } }).error.message, /1 to 3,650/);
    assert.match(configure({ projects: { p: { mode: 'sometimes', days: 5 } } }).error.message, /inherit/);
    assert.match(configure({ expectedRevision: 7 }).error.message, /changed elsewhere/);
    assert.equal(configure({}).ok, true);
    const policy = s.t.ok('team.storage.list', {}).policy;
    assert.deepEqual([policy.revision, policy.enabled, policy.days], [2, true, 5]);
    assert.ok(policy.enabledAt !== '', 'switching on starts the grace period');
    s.t.core.workspace.close();
  });

  it('runs each hour by the policy: grace, kept, waiting, "off" and "custom"', async () => {
    const timers = new FakeIntervals();
    const repo = makeRepository(dir());
    const s = coreWith(repo, { timers });
    const old = await worktreeConversation(s);
    const kept = await worktreeConversation(s);
    const waiting = await worktreeConversation(s);
    const fresh = await worktreeConversation(s);
    s.t.ok('team.storage.keep', { ...kept.key, kept: true });
    s.t.core.dispatcher.perform((change) => {
      for (const record of change.ws.state.teamConversations) {
        record.lastUsedAt = record.id === fresh.key.conversationId ? '2025-03-20T09:00:00Z' : '2025-02-01T09:00:00Z';
        change.ws.noteWrite(record);
      }
      change.ws.insert('teamApprovals', { id: 'q1', conversationId: waiting.key.conversationId, memberId: s.memberId, title: 'Which?', revision: 1 });
      change.ws.markChanged('team.changed');
    });
    const removed = () => s.t.ok('team.storage.list', {}).worktrees.filter((worktree) => worktree.removed).map((worktree) => worktree.id).sort();
    const hour = async () => {
      timers.fire();
      await new Promise((resolve) => setTimeout(resolve, 20));
      await waitFor(() => !s.t.core.dispatcher.worktrees.cleaning, 'the clean-up run');
    };
    const policy = (revision, mode, days = 5) =>
      s.t.ok('team.storage.configure', { expectedRevision: revision, enabled: true, days: 5, projects: { [s.projectId]: { mode, days } } });

    s.t.timers.now = Date.parse('2025-03-30T09:00:00Z');
    policy(1, 'inherit');
    await hour();
    assert.deepEqual(removed(), [], 'within the grace period that switching on started');

    policy(2, 'custom', 20);
    await hour();
    assert.deepEqual(removed(), [old.key.conversationId], 'a custom interval needs no grace; kept, waiting and fresh stay');

    s.t.timers.now = Date.parse('2025-04-10T09:00:00Z');
    policy(3, 'off');
    await hour();
    assert.deepEqual(removed(), [old.key.conversationId], '"off" spares the project');

    policy(4, 'inherit');
    await hour();
    assert.deepEqual(removed(), [old.key.conversationId, fresh.key.conversationId].sort(), 'past the grace period');
    assert.ok(fs.existsSync(kept.folder) && fs.existsSync(waiting.folder));
    s.t.core.workspace.close();
  });
});

describe('a worktree never loses the owner’s files', () => {
  // Repositories inside a checkout that a snapshot cannot hold, each set up in the checkout.
  const repositoriesInside = [
    [
      'an untracked repository with committed and uncommitted files',
      'vendor/tool',
      (folder) => {
        const nested = makeRepository(path.join(folder, 'vendor', 'tool'), { 'main.c': 'int main;\n' });
        fs.writeFileSync(path.join(nested, 'draft.c'), 'not committed\n');
      },
    ],
    [
      'a committed link to a repository kept inside it',
      'vendor/lib',
      (folder) => {
        makeRepository(path.join(folder, 'vendor', 'lib'), { 'lib.c': 'int lib;\n' });
        gitSync(folder, 'add', 'vendor/lib');
        gitSync(folder, 'commit', '-q', '-m', 'Link lib');
      },
    ],
    [
      'a submodule with a change of its own',
      'lib',
      (folder) => {
        const other = makeRepository(dir(), { 'lib.txt': 'v1\n' });
        gitSync(folder, '-c', 'protocol.file.allow=always', 'submodule', 'add', '-q', other, 'lib');
        gitSync(folder, 'commit', '-q', '-m', 'Add lib');
        fs.writeFileSync(path.join(folder, 'lib', 'lib.txt'), 'v2, not committed\n');
      },
    ],
  ];
  for (const [name, inner, setUp] of repositoriesInside) {
    it(`refuses to archive or clean a checkout holding ${name}, naming the folder`, async () => {
      const timers = new FakeIntervals();
      const s = coreWith(makeRepository(dir()), { timers });
      const { key, folder } = await worktreeConversation(s);
      setUp(folder);
      const before = gitSync(path.join(folder, inner), 'status', '--porcelain');
      const named = new RegExp(path.join(folder, inner).replace(/[.*+?^${}()|[\]\\]/g, '\\$&'));

      const refused = await settle(s.t, 'team.workspace.archive', key);
      assert.equal(refused.ok, false);
      assert.match(refused.error.message, named);
      const { results } = await settleOk(s.t, 'team.storage.clean', { conversationIds: [key.conversationId] });
      assert.equal(results[0].status, 'failed');
      assert.match(results[0].detail, named);
      const details = await settleOk(s.t, 'team.workspace.inspect', key);
      assert.equal(details.removable, false);
      assert.ok(details.blockers.some((blocker) => named.test(blocker)));

      // The hourly run passes over it too.
      s.t.core.dispatcher.perform((change) => {
        const record = change.ws.state.teamConversations.find((candidate) => candidate.id === key.conversationId);
        record.lastUsedAt = '2025-01-01T09:00:00Z';
        change.ws.noteWrite(record);
      });
      s.t.ok('team.storage.configure', { expectedRevision: 1, enabled: true, days: 5, projects: { [s.projectId]: { mode: 'custom', days: 5 } } });
      timers.fire();
      await new Promise((resolve) => setTimeout(resolve, 20));
      await waitFor(() => !s.t.core.dispatcher.worktrees.cleaning, 'the clean-up run');

      assert.equal(row(s, key.conversationId).removed, false);
      assert.equal(gitSync(path.join(folder, inner), 'status', '--porcelain'), before, 'its files are as they were');
      s.t.core.workspace.close();
    });
  }

  it('restores the newest work, not an old snapshot, after the folder was deleted outside Kelm', async () => {
    const repo = makeRepository(dir(), { 'a.txt': 'first\n' });
    const dataDir = dir();
    const s = coreWith(repo, { dataDir });
    const { key, folder } = await worktreeConversation(s);
    fs.writeFileSync(path.join(folder, 'a.txt'), 'archived\n');
    await settleOk(s.t, 'team.workspace.archive', key);
    await settleOk(s.t, 'team.workspace.restore', key);
    assert.equal(row(s, key.conversationId).recoveryBytes, 0, 'the snapshot went with the restore');
    fs.writeFileSync(path.join(folder, 'a.txt'), 'newest\n');
    gitSync(folder, 'commit', '-q', '-am', 'Newest');
    s.t.core.workspace.close();

    fs.rmSync(folder, { recursive: true });
    const again = teamCore(dataDir);
    try {
      assert.equal(again.ok('team.storage.list', {}).worktrees.find((worktree) => worktree.id === key.conversationId).removed, false);
      await settleOk(again, 'team.workspace.restore', key);
      assert.equal(fs.readFileSync(path.join(folder, 'a.txt'), 'utf8'), 'newest\n');
      assert.equal(gitSync(folder, 'status', '--porcelain'), '');
    } finally {
      again.core.workspace.close();
    }
  });

  it('takes no message while the worktree is archived, and the archive leaves no turn behind', async () => {
    const s = coreWith(makeRepository(dir()));
    const { key } = await worktreeConversation(s);
    const archiving = settle(s.t, 'team.workspace.archive', key);
    const sent = s.t.call('team.send', { ...key, text: 'Please edit the readme' });
    assert.equal(sent.ok, false);
    assert.match(sent.error.message, /being archived/);
    assert.equal((await archiving).ok, true);
    const state = s.t.ok('team.state', key);
    assert.equal(state.messages.length, 0);
    s.t.core.workspace.close();
  });

  it('archives on request only what clean-up may: not a kept worktree or one waiting for the owner', async () => {
    const s = coreWith(makeRepository(dir()));
    const kept = await worktreeConversation(s);
    const waiting = await worktreeConversation(s);
    s.t.ok('team.storage.keep', { ...kept.key, kept: true });
    s.t.core.dispatcher.perform((change) => {
      change.ws.insert('teamApprovals', { id: 'q1', conversationId: waiting.key.conversationId, memberId: s.memberId, title: 'Which?', revision: 1 });
      change.ws.markChanged('team.changed');
    });
    const cases = [
      [kept, /marked Keep/],
      [waiting, /waits for you/],
    ];
    for (const [{ key, folder }, reason] of cases) {
      const reply = await settle(s.t, 'team.workspace.archive', key);
      assert.equal(reply.ok, false);
      assert.match(reply.error.message, reason);
      assert.ok(fs.existsSync(path.join(folder, '.git')));
    }
    s.t.core.workspace.close();
  });

  it('keeps a Cancel when another measuring or cleaning starts after it', async () => {
    const s = coreWith(makeRepository(dir()));
    const first = await worktreeConversation(s);
    const second = await worktreeConversation(s);
    const third = await worktreeConversation(s);
    const cleaning = settle(s.t, 'team.storage.clean', { conversationIds: [first.key.conversationId, second.key.conversationId] });
    s.t.ok('team.storage.cancel', {});
    const preview = settle(s.t, 'team.storage.preview', third.key);
    const { results } = (await cleaning).result;
    assert.deepEqual(results.map((result) => result.status), ['cleaned', 'cancelled']);
    assert.equal((await preview).ok, true, 'what starts after the Cancel runs');
    assert.ok(fs.existsSync(second.folder));
    s.t.core.workspace.close();
  });

  it('stops measuring at the next file once cancelled', async () => {
    const folder = dir();
    for (const name of ['a', 'b', 'c']) fs.writeFileSync(path.join(folder, name), 'x');
    let asked = 0;
    const { measureFolder } = require('../lib/worktrees.cjs');
    await assert.rejects(
      measureFolder(folder, () => ++asked > 1),
      /cancelled/,
    );
    assert.equal(await measureFolder(folder), 3);
  });
});
