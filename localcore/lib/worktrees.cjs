'use strict';
// Real Git behind a conversation's worktree: checking a member's folder,
// creating a repository, a worktree per new conversation under the data
// folder, its Git status, archiving it into a snapshot commit and restoring
// it, measuring and cleaning worktrees by hand or by the clean-up policy.
//
// Git runs by absolute path with argument lists (never a shell), without the
// GIT_* variables of whoever started the core, with hooks off and an
// identity of its own for the snapshot commits. Work that takes long awaits
// its Git calls and changes the workspace only through dispatcher.perform,
// so every step is committed (and announced) before the next begins, and a
// core killed at any step leaves either the checkout or its snapshot.

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const fsp = require('node:fs/promises');
const os = require('node:os');
const path = require('node:path');
const { CoreError, isPlainObject } = require('./protocol.cjs');
const { requireId, requireString, requireBoolean, requireInteger, requireArray } = require('./params.cjs');
const store = require('./team_store.cjs');
const { realTimers } = require('./real_timers.cjs');

const HOUR_MS = 60 * 60 * 1000;
const DAY_MS = 24 * HOUR_MS;
const MIN_DAYS = 1;
const MAX_DAYS = 3650;
const CLEAN_LIMIT = 500;
const SNAPSHOT_REFS = 'refs/kelm/snapshots/';
const IDENTITY = { name: 'Kelm', email: 'kelm@localhost' };

// ---------------------------------------------------------------- Git

function gitProgram(env = process.env) {
  const chosen = env.KELM_GIT;
  if (typeof chosen === 'string' && path.isAbsolute(chosen)) return fs.existsSync(chosen) ? chosen : null;
  for (const candidate of ['/usr/bin/git', '/usr/local/bin/git', '/bin/git']) {
    if (fs.existsSync(candidate)) return candidate;
  }
  return null;
}

function gitEnvironment(extra = {}) {
  const env = {};
  for (const [key, value] of Object.entries(process.env)) {
    if (!key.startsWith('GIT_')) env[key] = value;
  }
  return {
    ...env,
    LC_ALL: 'C',
    GIT_TERMINAL_PROMPT: '0',
    GIT_CONFIG_NOSYSTEM: '1',
    GIT_AUTHOR_NAME: IDENTITY.name,
    GIT_AUTHOR_EMAIL: IDENTITY.email,
    GIT_COMMITTER_NAME: IDENTITY.name,
    GIT_COMMITTER_EMAIL: IDENTITY.email,
    ...extra,
  };
}

class GitFailure extends Error {
  constructor(args, code, stderr) {
    super(`git ${args[0]} failed (${code}): ${stderr.trim().split('\n').pop() ?? ''}`);
    this.code = code;
    this.stderr = stderr;
  }
}

const SETTINGS = ['-c', 'core.hooksPath=/dev/null', '-c', 'commit.gpgsign=false', '-c', 'core.autocrlf=false', '-c', 'core.fsmonitor=false', '-c', 'core.quotepath=false'];

// Runs git in `cwd` and resolves with its output; rejects with GitFailure.
function git(args, { cwd, env = {}, input } = {}) {
  const program = gitProgram();
  if (!program) return Promise.reject(new CoreError('Git is not installed on this computer. Install it (for example: sudo apt install git), then try again.'));
  return new Promise((resolve, reject) => {
    const child = spawn(program, [...SETTINGS, ...args], { cwd, env: gitEnvironment(env), stdio: ['pipe', 'pipe', 'pipe'] });
    const out = [];
    const err = [];
    child.stdout.on('data', (chunk) => out.push(chunk));
    child.stderr.on('data', (chunk) => err.push(chunk));
    child.on('error', reject);
    child.on('close', (code) => {
      const stdout = Buffer.concat(out).toString('utf8');
      if (code === 0) resolve(stdout);
      else reject(new GitFailure(args, code, Buffer.concat(err).toString('utf8')));
    });
    child.stdin.on('error', () => {});
    child.stdin.end(input ?? '');
  });
}

async function gitSucceeds(args, options) {
  try {
    await git(args, options);
    return true;
  } catch (error) {
    if (error instanceof GitFailure) return false;
    throw error;
  }
}

function statOf(folder) {
  try {
    return fs.statSync(folder);
  } catch {
    return null;
  }
}

// ------------------------------------------------------- member folders

// What a member's folder is to Git: "missing" (a folder with no repository),
// "ready" (a repository with a commit), or another status whose detail says
// what to do.
async function inspectFolder(folder) {
  const state = (status, detail) => ({ status, path: folder, detail });
  if (!gitProgram()) return state('unavailable', 'Git is not installed on this computer. Install it (for example: sudo apt install git), then check again.');
  if (typeof folder !== 'string' || folder === '') return state('noFolder', 'This member has no folder yet. Choose one in the member’s settings, then check again.');
  const stat = statOf(folder);
  if (!stat) return state('noFolder', `The folder ${folder} does not exist. Create it or choose another folder in the member’s settings, then check again.`);
  if (!stat.isDirectory()) return state('notFolder', `${folder} is a file, not a folder. Choose a folder in the member’s settings, then check again.`);
  let top;
  try {
    top = (await git(['rev-parse', '--show-toplevel'], { cwd: folder })).trim();
  } catch (error) {
    if (!(error instanceof GitFailure)) throw error;
    return state('missing', 'This folder is not a Git repository yet. Create a repository here to give each new conversation a worktree of its own.');
  }
  if (!(await gitSucceeds(['rev-parse', '--verify', '--quiet', 'HEAD^{commit}'], { cwd: folder }))) {
    return state('noCommit', `The repository in ${top} has no commit yet. Commit once (for example: git add -A && git commit -m "Start"), then check again.`);
  }
  const branch = (await git(['rev-parse', '--abbrev-ref', 'HEAD'], { cwd: folder })).trim();
  return state('ready', `New conversations get a worktree on a branch of their own, made from ${branch === 'HEAD' ? 'the current commit' : branch} in ${top}.`);
}

// ------------------------------------------------------------ records

function usesWorktree(record) {
  return record.workspaceMode === 'worktree';
}

function snapshotRef(record) {
  return `${SNAPSHOT_REFS}${record.id}`;
}

function coreState(core) {
  if (!core.worktrees) core.worktrees = { running: new Set(), archiving: new Set(), cancels: 0, timer: null, timers: null, cleaning: false };
  return core.worktrees;
}

// A Cancel stops the measuring and cleaning under way when it comes, and
// none started after it: each operation compares the count it began with.
function cancelCheck(core) {
  const state = coreState(core);
  const begun = state.cancels;
  return () => state.cancels !== begun;
}

function isArchiving(core, conversationId) {
  return coreState(core).archiving.has(conversationId);
}

function memberOf(ws, record) {
  return ws.state.teamMembers.find((candidate) => candidate.id === record.memberId) ?? null;
}

function projectIdOf(ws, memberRecord) {
  const id = memberRecord?.projectId;
  return typeof id === 'string' && ws.project(id) ? id : null;
}

function waitsForOwner(ws, record) {
  return ws.state.teamApprovals.some((approval) => approval.conversationId === record.id);
}

function isBusy(core, record) {
  return store.isBusy(record.status) || coreState(core).running.has(record.id) || record.worktreePending === true;
}

// Archived, or its vanished folder marked removed by the owner.
function isRemoved(record) {
  return record.workspaceRemoved === true || record.workspaceMarkedRemoved === true;
}

// Why the worktree may not be archived now, or null when it may.
function cleanRefusal(core, ws, record) {
  if (isRemoved(record)) return 'This worktree is already archived.';
  if (record.kept === true) return 'This worktree is marked Keep. Turn Keep off to archive it.';
  if (isBusy(core, record)) return 'This worktree is in use. Try again when it is idle.';
  if (waitsForOwner(ws, record)) return 'A question or approval waits for you in this conversation. Answer it before archiving the worktree.';
  return null;
}

function canClean(core, ws, record) {
  return cleanRefusal(core, ws, record) === null;
}

function defaultPolicy() {
  return { revision: 1, enabled: false, days: 5, enabledAt: '', projects: {} };
}

function policyOf(ws) {
  return ws.state.worktreeStorage ?? defaultPolicy();
}

function worktreeRecords(ws) {
  return ws.state.teamConversations.filter(usesWorktree);
}

function findWorktree(ws, memberId, conversationId) {
  const record = ws.state.teamConversations.find((candidate) => candidate.id === conversationId && candidate.memberId === memberId);
  if (!record) throw new CoreError('This conversation no longer exists.');
  if (!usesWorktree(record)) throw new CoreError('This conversation works in the member’s folder, so it has no worktree.');
  return record;
}

function listItem(core, ws, record) {
  const memberRecord = memberOf(ws, record);
  const removed = isRemoved(record);
  const item = {
    id: record.id,
    memberId: record.memberId,
    memberName: memberRecord?.name ?? '',
    title: record.title,
    path: record.workspacePath,
    lastUsedAt: record.lastUsedAt ?? record.updatedAt,
    detail: record.worktreeDetail ?? '',
    state: removed ? 'removed' : record.worktreePending ? 'creating' : 'ready',
    kept: record.kept === true,
    removed,
    restorable: removed && typeof record.snapshotCommit === 'string',
    canClean: canClean(core, ws, record),
    busy: isBusy(core, record),
    recoveryBytes: record.recoveryBytes ?? 0,
  };
  const projectId = projectIdOf(ws, memberRecord);
  if (projectId) item.projectId = projectId;
  // A freed worktree keeps the size its checkout had; one marked removed was never measured by its removal.
  if (Number.isInteger(record.checkoutBytes) && record.workspaceMarkedRemoved !== true) item.checkoutBytes = record.checkoutBytes;
  if (Array.isArray(record.ignoredFiles)) {
    item.ignoredFiles = record.ignoredFiles;
    if (!removed) item.excluded = record.ignoredFiles;
  }
  return item;
}

// ------------------------------------------------------------ sizes

// Bytes of the files under `folder`, following no link; checks `stop`
// between files.
async function measureFolder(folder, stop = () => false) {
  let total = 0;
  const pending = [folder];
  while (pending.length > 0) {
    if (stop()) throw new CoreError('Measuring was cancelled.');
    const current = pending.pop();
    let entries;
    try {
      entries = await fsp.readdir(current, { withFileTypes: true });
    } catch (error) {
      if (current === folder) throw new CoreError(`The worktree folder ${folder} is missing or cannot be read.`);
      continue;
    }
    for (const entry of entries) {
      if (stop()) throw new CoreError('Measuring was cancelled.');
      const full = path.join(current, entry.name);
      if (entry.isDirectory()) {
        pending.push(full);
        continue;
      }
      try {
        total += (await fsp.lstat(full)).size;
      } catch {
        // Gone since the listing: nothing to count.
      }
    }
  }
  return total;
}

async function ignoredFiles(folder) {
  const out = await git(['ls-files', '-z', '--others', '--ignored', '--exclude-standard', '--directory'], { cwd: folder });
  return out.split('\0').filter((name) => name !== '');
}

function countLines(text, separator = '\0') {
  return text.split(separator).filter((line) => line !== '').length;
}

// ------------------------------------------------- creating worktrees

function dispatcherOf(ws) {
  return ws.worktreeDispatcher ?? null;
}

// A new conversation of a member with worktrees: recorded now, checked out
// right after under the data folder on a branch of its own.
function prepare(ws, memberRecord, record) {
  if (memberRecord.useWorktrees !== true) {
    record.workspaceMode = 'folder';
    return;
  }
  record.workspaceMode = 'worktree';
  record.workspacePath = path.join(ws.dataDir, 'worktrees', record.id);
  record.workspaceBranch = `kelm/${record.id.slice(0, 8)}`;
  record.workspaceSource = memberRecord.repositoryPath;
  record.workspaceRemoved = false;
  record.worktreePending = true;
  const core = dispatcherOf(ws);
  if (core) setImmediate(() => checkOut(core, record.memberId, record.id));
}

async function checkOut(core, memberId, conversationId) {
  const ws = core.ws;
  const record = ws.state.teamConversations.find((candidate) => candidate.id === conversationId);
  if (!record || record.worktreePending !== true) return;
  let detail = '';
  try {
    await fsp.mkdir(path.dirname(record.workspacePath), { recursive: true });
    await git(['worktree', 'add', '-b', record.workspaceBranch, '--', record.workspacePath, 'HEAD'], { cwd: record.workspaceSource });
  } catch (error) {
    detail = `The worktree could not be made: ${error.message}`;
  }
  perform(core, (change) => {
    const now = change.ws.state.teamConversations.find((candidate) => candidate.id === conversationId);
    if (!now) return;
    delete now.worktreePending;
    if (detail) now.worktreeDetail = detail;
    store.put(change.ws, now);
  });
}

function perform(core, work) {
  try {
    return core.perform(work);
  } catch (error) {
    core.log?.(`Worktree change failed: ${error && error.stack ? error.stack : error}`);
    return undefined;
  }
}

// ------------------------------------------------- archive and restore

async function withTemporaryIndex(work) {
  const folder = await fsp.mkdtemp(path.join(os.tmpdir(), 'kelm-index-'));
  try {
    return await work({ GIT_INDEX_FILE: path.join(folder, 'index') });
  } finally {
    await fsp.rm(folder, { recursive: true, force: true });
  }
}

// A commit of the checkout's tracked and not-ignored new files, made through
// a temporary index so the branch and the checkout's own index stay as they
// are, kept under a ref of its own.
async function snapshot(record) {
  const cwd = record.workspacePath;
  const commit = await withTemporaryIndex(async (env) => {
    await git(['read-tree', 'HEAD'], { cwd, env });
    await git(['add', '-A', '--', '.'], { cwd, env });
    const tree = (await git(['write-tree'], { cwd, env })).trim();
    return (await git(['commit-tree', tree, '-p', 'HEAD', '-m', `Kelm snapshot of ${record.title}`], { cwd, env })).trim();
  });
  await git(['update-ref', snapshotRef(record), commit], { cwd });
  return commit;
}

async function snapshotBytes(record, commit) {
  const cwd = record.workspaceSource;
  const changed = await git(['diff-tree', '-r', '-z', '--no-renames', '--diff-filter=AM', `${commit}^`, commit], { cwd });
  const blobs = [];
  const fields = changed.split('\0');
  for (let i = 0; i + 1 < fields.length; i += 2) {
    const meta = fields[i].split(' ');
    if (meta.length >= 4) blobs.push(meta[3]);
  }
  if (blobs.length === 0) return 0;
  const sizes = await git(['cat-file', '--batch-check=%(objectsize)'], { cwd, input: `${blobs.join('\n')}\n` });
  return sizes.split('\n').filter((line) => /^\d+$/.test(line)).reduce((sum, line) => sum + Number(line), 0);
}

// Repositories inside the checkout that a snapshot cannot hold: an untracked
// one is recorded only as a link to its commit, and a submodule's own commits
// and changes live in the checkout; removing the checkout would lose both.
async function repositoriesInside(folder) {
  const out = await git(['status', '--porcelain=v2', '-z', '--untracked-files=all', '--ignore-submodules=none'], { cwd: folder });
  const found = [];
  const fields = out.split('\0');
  for (let i = 0; i < fields.length; i += 1) {
    const line = fields[i];
    if (line.startsWith('? ') && line.endsWith('/')) {
      found.push({ kind: 'repository', folder: path.join(folder, line.slice(2, -1)) });
    } else if (line.startsWith('1 ') || line.startsWith('2 ')) {
      const parts = line.split(' ');
      const renamed = line.startsWith('2 ');
      // The submodule field is "S" and what changed in it: C(ommits), M(odified), U(ntracked).
      if (parts[2].startsWith('S') && parts[2] !== 'S...') {
        found.push({ kind: 'submodule', folder: path.join(folder, parts.slice(renamed ? 9 : 8).join(' ')) });
      }
      if (renamed) i += 1; // the rename's source follows
    }
  }
  // A committed link whose repository, history and all, lives in the checkout
  // rather than in the superproject's Git folder goes with the checkout too.
  const entries = (await git(['ls-files', '-s', '-z'], { cwd: folder })).split('\0');
  for (const entry of entries.filter((line) => line.startsWith('160000 '))) {
    const inner = path.join(folder, entry.slice(entry.indexOf('\t') + 1));
    if (statOf(path.join(inner, '.git'))?.isDirectory() && !found.some((item) => item.folder === inner)) found.push({ kind: 'repository', folder: inner });
  }
  return found;
}

function repositoriesRefusal(found) {
  const nested = found.filter((item) => item.kind === 'repository').map((item) => item.folder);
  const submodules = found.filter((item) => item.kind === 'submodule').map((item) => item.folder);
  if (nested.length > 0) {
    return `The worktree holds a Git repository of its own in ${nested.join(', ')}. Archiving would lose its files and history: move it out of the worktree first.`;
  }
  return `The submodule in ${submodules.join(', ')} has commits or changes of its own. Archiving would lose them: commit and push them, or move them out of the worktree first.`;
}

function requireIdle(core, ws, record) {
  if (store.isBusy(record.status)) throw new CoreError('The member is still working here. Stop the turn first.');
  if (coreState(core).running.has(record.id)) throw new CoreError('Kelm is already working on this worktree. Try again when it is done.');
}

// Archives one worktree; resolves with the bytes freed.
async function archive(core, memberId, conversationId) {
  const state = coreState(core);
  const record = findWorktree(core.ws, memberId, conversationId);
  if (record.workspaceRemoved) throw new CoreError('This worktree is already archived.');
  if (record.worktreePending) throw new CoreError('This worktree is still being made. Try again in a moment.');
  requireIdle(core, core.ws, record);
  const refusal = cleanRefusal(core, core.ws, record);
  if (refusal) throw new CoreError(refusal);
  state.running.add(conversationId);
  // No turn starts while the snapshot is taken: its edits would go with the checkout.
  state.archiving.add(conversationId);
  try {
    const folder = record.workspacePath;
    if (!statOf(folder)) throw new CoreError(`The worktree folder ${folder} is missing. Mark it as removed instead.`);
    const inside = await repositoriesInside(folder);
    if (inside.length > 0) throw new CoreError(repositoriesRefusal(inside));
    const freed = await measureFolder(folder);
    const commit = await snapshot(record);
    const recovery = await snapshotBytes(record, commit);
    // Marked before the checkout goes: only a checkout missing after this
    // mark is an interrupted archive whose snapshot holds the newest work.
    perform(core, (change) => {
      const now = findWorktree(change.ws, memberId, conversationId);
      now.snapshotCommit = commit;
      now.recoveryBytes = recovery;
      now.archiving = true;
      store.put(change.ws, now);
    });
    try {
      await git(['worktree', 'remove', '--force', '--force', '--', folder], { cwd: record.workspaceSource });
    } catch (error) {
      if (statOf(path.join(folder, '.git'))) {
        perform(core, (change) => {
          const now = findWorktree(change.ws, memberId, conversationId);
          delete now.archiving;
          store.put(change.ws, now);
        });
      }
      throw error;
    }
    perform(core, (change) => {
      const now = findWorktree(change.ws, memberId, conversationId);
      delete now.archiving;
      now.workspaceRemoved = true;
      now.workspaceRevision = (now.workspaceRevision ?? 1) + 1;
      now.checkoutBytes = freed;
      now.status = 'disconnected';
      now.updatedAt = change.ws.now();
      store.put(change.ws, now);
      const memberRecord = memberOf(change.ws, now);
      if (memberRecord) store.settleMemberStatus(change.ws, memberRecord);
    });
    return freed;
  } finally {
    state.running.delete(conversationId);
    state.archiving.delete(conversationId);
  }
}

// Writes the snapshot's files into the checkout through a temporary index and
// removes what the snapshot no longer has, so the files are as they were
// when archived; ignored files are not in a snapshot and stay gone.
async function applySnapshot(record, commit) {
  const cwd = record.workspacePath;
  await withTemporaryIndex(async (env) => {
    await git(['read-tree', commit], { cwd, env });
    await git(['checkout-index', '-a', '-f'], { cwd, env });
  });
  const deleted = await git(['diff-tree', '-r', '-z', '--name-only', '--no-renames', '--diff-filter=D', 'HEAD', commit], { cwd });
  for (const name of deleted.split('\0').filter((entry) => entry !== '')) {
    await fsp.rm(path.join(cwd, name), { force: true });
  }
}

async function restore(core, memberId, conversationId) {
  const state = coreState(core);
  const record = findWorktree(core.ws, memberId, conversationId);
  const vanished = !record.workspaceRemoved && statOf(record.workspacePath) === null;
  if (!record.workspaceRemoved && !vanished) throw new CoreError('This worktree is already in place.');
  // A folder deleted outside Kelm comes back from its branch; an archived one needs its snapshot.
  if (!vanished && typeof record.snapshotCommit !== 'string') throw new CoreError('This worktree has no saved copy to restore. Start a new conversation instead.');
  requireIdle(core, core.ws, record);
  state.running.add(conversationId);
  try {
    const commit = record.snapshotCommit;
    const folder = record.workspacePath;
    await git(['worktree', 'prune'], { cwd: record.workspaceSource });
    // What a core stopped halfway through a removal left behind is ours: it goes before the checkout.
    await fsp.rm(folder, { recursive: true, force: true });
    await fsp.mkdir(path.dirname(folder), { recursive: true });
    await git(['worktree', 'add', '--', folder, record.workspaceBranch], { cwd: record.workspaceSource });
    if (!vanished) await applySnapshot(record, commit);
    // The checkout now holds the work: a snapshot kept past this point would
    // later be written over newer work.
    perform(core, (change) => {
      const now = findWorktree(change.ws, memberId, conversationId);
      now.workspaceRemoved = false;
      delete now.workspaceMarkedRemoved;
      delete now.snapshotCommit;
      delete now.archiving;
      now.recoveryBytes = 0;
      now.workspaceRevision = (now.workspaceRevision ?? 1) + 1;
      delete now.checkoutBytes;
      now.updatedAt = change.ws.now();
      store.put(change.ws, now);
    });
    await gitSucceeds(['update-ref', '-d', snapshotRef(record)], { cwd: record.workspaceSource });
    return {};
  } finally {
    state.running.delete(conversationId);
  }
}

// ------------------------------------------------------- Git status

async function gitStatus(record, memberRecord, target, now) {
  const folder = usesWorktree(record) ? record.workspacePath : memberRecord.repositoryPath;
  const unavailable = (detail) => ({ status: 'unavailable', checkedAt: now, changedFiles: 0, files: [], detail });
  if (!gitProgram()) return unavailable('Git is not installed on this computer.');
  if (usesWorktree(record) && record.workspaceRemoved) return unavailable('The worktree is archived. Restore it to see its changes.');
  const stat = statOf(folder);
  if (!stat || !stat.isDirectory()) return unavailable(`${folder} is not a folder.`);
  // A folder with no repository yet is not a fault of Git: it is set up from the member's Git set-up.
  if (!(await gitSucceeds(['rev-parse', '--show-toplevel'], { cwd: folder }))) {
    return { status: 'missing', checkedAt: now, changedFiles: 0, files: [], detail: `${folder} is not a Git repository yet.` };
  }
  if (!(await gitSucceeds(['rev-parse', '--verify', '--quiet', 'HEAD^{commit}'], { cwd: folder }))) {
    return unavailable(`The repository in ${folder} has no commit yet.`);
  }
  const porcelain = await git(['status', '--porcelain=v1', '-z', '--untracked-files=all'], { cwd: folder });
  const files = [];
  const fields = porcelain.split('\0');
  for (let i = 0; i < fields.length; i += 1) {
    const line = fields[i];
    if (line === '') continue;
    files.push(line);
    if (line[0] === 'R' || line[0] === 'C') i += 1; // the rename's source follows
  }
  let comparison = target;
  if (comparison === null) {
    comparison = null;
    for (const candidate of ['@{upstream}', record.workspaceBase ? `refs/heads/${record.workspaceBase}` : null, 'refs/heads/main', 'refs/heads/master']) {
      if (candidate && candidate !== `refs/heads/${record.workspaceBranch}` && (await gitSucceeds(['rev-parse', '--verify', '--quiet', '--end-of-options', `${candidate}^{commit}`], { cwd: folder }))) {
        comparison = candidate;
        break;
      }
    }
  }
  const status = { status: 'checked', checkedAt: now, changedFiles: files.length, files, detail: '' };
  if (comparison) {
    status.target = comparison;
    status.branchCommits = Number((await git(['rev-list', '--count', `${comparison}..HEAD`, '--'], { cwd: folder })).trim());
    status.detail = `${files.length === 0 ? 'No uncommitted files' : 'Uncommitted files'} in ${folder}; compared with ${comparison}.`;
  } else {
    status.detail = `No comparison branch found for ${folder}. Set an integration target.`;
  }
  return status;
}

async function verifyTarget(folder, target) {
  if (!(await gitSucceeds(['rev-parse', '--verify', '--quiet', '--end-of-options', `${target}^{commit}`], { cwd: folder }))) {
    throw new CoreError(`Git does not know "${target}" in this folder. Type a branch or reference such as refs/remotes/origin/main.`);
  }
}

// ---------------------------------------------------------- clean-up

function readPolicy(params) {
  const days = requireInteger(params, 'days', { min: MIN_DAYS, max: MAX_DAYS });
  const enabled = requireBoolean(params, 'enabled');
  const projects = params.projects;
  if (!isPlainObject(projects)) throw new CoreError('"projects" must be an object of project exceptions.');
  const read = {};
  for (const [id, exception] of Object.entries(projects)) {
    if (!isPlainObject(exception) || !['inherit', 'off', 'custom'].includes(exception.mode)) {
      throw new CoreError(`The clean-up of project ${id} must be "inherit", "off" or "custom".`);
    }
    if (!Number.isInteger(exception.days) || exception.days < MIN_DAYS || exception.days > MAX_DAYS) {
      throw new CoreError(`The clean-up interval of project ${id} must be 1 to 3,650 days.`);
    }
    read[id] = { mode: exception.mode, days: exception.days };
  }
  return { days, enabled, projects: read };
}

// The worktrees the policy would clean at `now`: eligible, inactive for their
// project's interval, and past the grace period where the global setting applies.
function dueForCleanup(core, ws, nowMs) {
  const policy = policyOf(ws);
  if (!policy.enabled) return [];
  const graceEnds = Date.parse(policy.enabledAt) + policy.days * DAY_MS;
  const due = [];
  for (const record of worktreeRecords(ws)) {
    if (!canClean(core, ws, record)) continue;
    const projectId = projectIdOf(ws, memberOf(ws, record));
    const exception = projectId ? policy.projects[projectId] : undefined;
    let days = policy.days;
    if (exception?.mode === 'off') continue;
    if (exception?.mode === 'custom') days = exception.days;
    else if (!(nowMs >= graceEnds)) continue;
    const lastUsed = Date.parse(record.lastUsedAt ?? record.updatedAt);
    if (Number.isFinite(lastUsed) && nowMs - lastUsed >= days * DAY_MS) due.push(record);
  }
  return due;
}

async function cleanMany(core, memberAndIds, cancelled) {
  const results = [];
  for (const { memberId, id } of memberAndIds) {
    if (cancelled()) {
      results.push({ conversationId: id, status: 'cancelled', freedBytes: 0 });
      continue;
    }
    const record = core.ws.state.teamConversations.find((candidate) => candidate.id === id);
    if (!record || !usesWorktree(record)) {
      results.push({ conversationId: id, status: 'missing', freedBytes: 0 });
      continue;
    }
    const refusal = cleanRefusal(core, core.ws, record);
    if (refusal) {
      results.push({ conversationId: id, status: 'kept', freedBytes: 0, detail: refusal });
      continue;
    }
    try {
      const freed = await archive(core, memberId ?? record.memberId, id);
      results.push({ conversationId: id, status: 'cleaned', freedBytes: freed });
    } catch (error) {
      results.push({ conversationId: id, status: 'failed', freedBytes: 0, detail: error.message });
    }
  }
  return results;
}

async function runCleanup(core) {
  const state = coreState(core);
  if (state.cleaning) return [];
  state.cleaning = true;
  try {
    const cancelled = cancelCheck(core);
    const due = dueForCleanup(core, core.ws, Date.parse(core.ws.now()));
    return await cleanMany(core, due.map((record) => ({ memberId: record.memberId, id: record.id })), cancelled);
  } finally {
    state.cleaning = false;
  }
}

// Settles what a core stopped mid-way left: a checkout whose folder is gone
// while its snapshot was made is archived; one still whole is in place.
function reconcile(core) {
  const ws = core.ws;
  perform(core, (change) => {
    for (const record of worktreeRecords(change.ws)) {
      const present = statOf(path.join(record.workspacePath ?? '', '.git')) !== null;
      if (record.worktreePending && !present) {
        delete record.worktreePending;
        record.worktreeDetail = 'The worktree could not be made before Kelm stopped. Start a new conversation.';
        store.put(change.ws, record);
      } else if (record.worktreePending && present) {
        delete record.worktreePending;
        store.put(change.ws, record);
      } else if (!record.workspaceRemoved && !present && record.archiving === true && typeof record.snapshotCommit === 'string') {
        delete record.archiving;
        record.workspaceRemoved = true;
        store.put(change.ws, record);
      } else if (!record.workspaceRemoved && present && record.archiving === true) {
        // Stopped before the checkout went: the checkout is the newest work.
        delete record.archiving;
        store.put(change.ws, record);
      } else if (record.workspaceRemoved && present && !record.workspaceMarkedRemoved) {
        record.workspaceRemoved = false;
        store.put(change.ws, record);
      }
    }
  });
  for (const source of new Set(worktreeRecords(ws).map((record) => record.workspaceSource).filter(Boolean))) {
    if (statOf(source)) git(['worktree', 'prune'], { cwd: source }).catch(() => {});
  }
}

// Called when the core starts: reconciles, then checks the policy every hour
// of the given timers, and the conversations' folders every few seconds.
function start(core, timers = realTimers) {
  core.ws.worktreeDispatcher = core;
  const state = coreState(core);
  state.timers = timers;
  reconcile(core);
  state.timer = timers.setInterval(() => {
    runCleanup(core).catch((error) => core.log?.(`Automatic worktree clean-up failed: ${error.message}`));
  }, HOUR_MS);
  state.folders = require('./team_dock.cjs').watchFolders(core, timers);
}

function stop(core) {
  const state = coreState(core);
  if (state.timer !== null) state.timers.clearInterval(state.timer);
  state.timer = null;
  require('./team_dock.cjs').unwatchFolders(state.folders);
  state.folders = null;
}

// ------------------------------------------------- the simulated member

// The simulated member works only in its own worktree: "edit" changes a
// tracked file, "add" writes a new one, "commit" commits what is there, and
// "ignored" (or ".env") writes a file Git ignores.
// The simulated member's edits still being written, by conversation id.
const editsInFlight = new Map();

function simulateEdits(record, text) {
  if (!usesWorktree(record) || isRemoved(record) || record.worktreePending) return;
  const folder = record.workspacePath;
  const words = text.toLowerCase();
  const work = async () => {
    if (!statOf(folder)) return;
    const stamp = new Date().toISOString();
    if (/\bedit\b/.test(words)) await fsp.appendFile(path.join(folder, 'README.md'), `\nEdited by the member at ${stamp}.\n`);
    if (/\badd\b/.test(words)) {
      await fsp.mkdir(path.join(folder, 'notes'), { recursive: true });
      await fsp.writeFile(path.join(folder, 'notes', `${record.id.slice(0, 8)}.md`), `# Notes\n\nAdded at ${stamp}.\n`);
    }
    if (/\bignored\b|\.env\b/.test(words)) await fsp.writeFile(path.join(folder, '.env'), 'API_TOKEN=local-only\n');
    if (/\bcommit\b/.test(words)) {
      await git(['add', '-A'], { cwd: folder });
      await gitSucceeds(['commit', '-q', '-m', `Member work at ${stamp}`], { cwd: folder });
    }
  };
  const id = record.id;
  const done = work()
    .catch(() => {})
    .finally(() => {
      if (editsInFlight.get(id) === done) editsInFlight.delete(id);
    });
  editsInFlight.set(id, done);
}

function sameGitStatus(a, b) {
  if (!a || !b) return false;
  const { checkedAt: _a, ...restA } = a;
  const { checkedAt: _b, ...restB } = b;
  return JSON.stringify(restA) === JSON.stringify(restB);
}

// A turn ended, and the member may have changed files in its folder: its Git status is checked again
// once its edits are written, so a header showing the conversation follows without the owner asking.
// The status is kept (and announced) only when it differs. Conversations in the member's own folder
// are checked only once the owner has seen their status.
function refreshGitAfterTurn(core, conversationId) {
  const find = () => core.ws.state.teamConversations.find((candidate) => candidate.id === conversationId);
  const record = find();
  if (!record || (!usesWorktree(record) && !record.git)) return Promise.resolve();
  return (async () => {
    await editsInFlight.get(conversationId);
    const now = find();
    if (!now || now.worktreePending || (usesWorktree(now) && isRemoved(now))) return;
    const memberRecord = memberOf(core.ws, now);
    if (!memberRecord) return;
    const status = await gitStatus(now, memberRecord, now.gitTarget ?? null, core.ws.now());
    perform(core, (change) => {
      const later = change.ws.state.teamConversations.find((candidate) => candidate.id === conversationId);
      if (!later || sameGitStatus(later.git, status)) return;
      later.git = status;
      store.put(change.ws, later);
    });
  })().catch((error) => core.log?.(`The Git status after a turn could not be checked: ${error && error.message ? error.message : error}`));
}

// ------------------------------------------------------------ methods

function pair(params) {
  return { memberId: requireId(params, 'memberId'), conversationId: requireId(params, 'conversationId') };
}

const methods = {
  'team.storage.list': (params, change) => {
    const ws = change.ws;
    const core = change.core;
    return {
      policy: policyOf(ws),
      projects: ws.state.projects.filter((project) => !project.deletedAt).map((project) => ({ id: project.id, name: project.name })),
      worktrees: worktreeRecords(ws).map((record) => listItem(core, ws, record)),
      recoveryPath: path.join(ws.dataDir, 'worktrees'),
    };
  },
  'team.storage.keep': (params, change) => {
    const { memberId, conversationId } = pair(params);
    const kept = requireBoolean(params, 'kept');
    const record = findWorktree(change.ws, memberId, conversationId);
    if (record.workspaceRemoved) throw new CoreError('This worktree is archived already.');
    if (isBusy(change.core, record)) throw new CoreError('This worktree is in use. Try again when it is idle.');
    record.kept = kept;
    store.put(change.ws, record);
    return {};
  },
  'team.storage.preview': async (params, change) => {
    const { memberId, conversationId } = pair(params);
    const core = change.core;
    const record = findWorktree(change.ws, memberId, conversationId);
    if (record.workspaceRemoved) throw new CoreError('This worktree is archived: there is no checkout to measure.');
    const folder = record.workspacePath;
    if (!statOf(folder)) {
      // Nothing is there to measure: a size from before the folder went describes nothing on disk now.
      perform(core, (later) => {
        const now = findWorktree(later.ws, memberId, conversationId);
        if (!Number.isInteger(now.checkoutBytes)) return;
        delete now.checkoutBytes;
        store.put(later.ws, now);
      });
      throw new CoreError(`The worktree folder ${folder} is missing or cannot be read.`);
    }
    const bytes = await measureFolder(folder, cancelCheck(core));
    const ignored = await ignoredFiles(folder);
    perform(core, (later) => {
      const now = findWorktree(later.ws, memberId, conversationId);
      now.checkoutBytes = bytes;
      now.ignoredFiles = ignored;
      store.put(later.ws, now);
    });
    return { checkoutBytes: bytes };
  },
  'team.storage.clean': async (params, change) => {
    const ids = requireArray(params, 'conversationIds');
    if (ids.length > CLEAN_LIMIT) throw new CoreError(`Clean at most ${CLEAN_LIMIT} worktrees at a time.`);
    if (!ids.every((id) => typeof id === 'string' && id !== '')) throw new CoreError('Each worktree to clean needs its conversation id.');
    return { results: await cleanMany(change.core, ids.map((id) => ({ memberId: null, id })), cancelCheck(change.core)) };
  },
  'team.storage.cancel': (params, change) => {
    coreState(change.core).cancels += 1;
    return {};
  },
  'team.storage.configure': (params, change) => {
    const ws = change.ws;
    const current = policyOf(ws);
    const expected = requireInteger(params, 'expectedRevision', { min: 0 });
    if (expected !== current.revision) throw new CoreError('The storage settings were changed elsewhere. Close Storage and open it again.');
    const read = readPolicy(params);
    ws.state.worktreeStorage = {
      revision: current.revision + 1,
      enabled: read.enabled,
      days: read.days,
      enabledAt: read.enabled && !current.enabled ? ws.now() : current.enabledAt,
      projects: read.projects,
    };
    store.touch(ws);
    return {};
  },
  'team.workspace.inspect': async (params, change) => {
    const { memberId, conversationId } = pair(params);
    const record = findWorktree(change.ws, memberId, conversationId);
    const folder = record.workspacePath;
    const present = statOf(folder) !== null;
    const details = {
      path: folder,
      sourcePath: record.workspaceSource ?? '',
      branch: record.workspaceBranch,
      removed: record.workspaceRemoved === true,
      sizeComplete: Number.isInteger(record.checkoutBytes),
      removable: present && canClean(change.core, change.ws, record),
      canMarkRemoved: !present && record.workspaceRemoved !== true,
      tracked: 0,
      untracked: 0,
      ignored: 0,
      blockers: [],
    };
    if (Number.isInteger(record.checkoutBytes)) details.estimatedBytes = record.checkoutBytes;
    if (!present) {
      details.blockers.push(`The folder ${folder} is missing.`);
      return details;
    }
    details.tracked = countLines(await git(['ls-files', '-z'], { cwd: folder }));
    details.untracked = countLines(await git(['ls-files', '-z', '--others', '--exclude-standard'], { cwd: folder }));
    details.ignored = countLines(await git(['ls-files', '-z', '--others', '--ignored', '--exclude-standard'], { cwd: folder }));
    if (record.kept) details.blockers.push('The worktree is marked Keep.');
    if (store.isBusy(record.status)) details.blockers.push('The member is working here.');
    if (waitsForOwner(change.ws, record)) details.blockers.push('A question or approval waits for you.');
    const inside = await repositoriesInside(folder);
    if (inside.length > 0) {
      details.blockers.push(repositoriesRefusal(inside));
      details.removable = false;
    }
    return details;
  },
  'team.worktrees.initialize': async (params, change) => {
    const memberRecord = store.member(change.ws, requireId(params, 'memberId'));
    const expected = requireInteger(params, 'expectedRevision', { min: 0 });
    const confirmed = requireString(params, 'confirmedPath');
    if (expected !== memberRecord.revision) throw new CoreError('This member was changed elsewhere since you opened it. Close this and try again with the current version.');
    if (confirmed !== memberRecord.repositoryPath) throw new CoreError('The member’s folder changed since you checked it. Check again before creating a repository.');
    const before = await inspectFolder(memberRecord.repositoryPath);
    if (before.status !== 'missing') throw new CoreError(`Kelm creates a repository only in a folder without one. ${before.detail}`);
    await git(['init', '--', memberRecord.repositoryPath], { cwd: memberRecord.repositoryPath });
    return inspectFolder(memberRecord.repositoryPath);
  },
};

module.exports = {
  methods,
  prepare,
  simulateEdits,
  refreshGitAfterTurn,
  start,
  stop,
  archive,
  restore,
  gitStatus,
  verifyTarget,
  inspectFolder,
  runCleanup,
  dueForCleanup,
  reconcile,
  git,
  gitProgram,
  gitEnvironment,
  measureFolder,
  usesWorktree,
  isArchiving,
  HOUR_MS,
};
