'use strict';
const { describe, it, before, after, CoreProcess, removeDir, projectFixture, createEntry } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { randomUUID } = require('node:crypto');
const { STALE_BUILD, NEEDS_REASON } = require('../lib/releases.cjs');

let core;
let fixture;
let login;
let export_;
let idea;
before(async () => {
  core = new CoreProcess();
  fixture = await projectFixture(core, 'Website');
  login = await createEntry(core, fixture.features, 'Fix the login');
  export_ = await createEntry(core, fixture.bugs, 'Export crash');
  idea = await createEntry(core, fixture.features, 'Just an idea');
  for (const entry of [login, export_]) await core.ok('entry.task', { id: entry.id, expectedRevision: entry.revision, isTask: true });
});
after(async () => {
  await core.stop();
  removeDir(core.dataDir);
});

function buildParams(extra = {}) {
  return {
    id: randomUUID().toUpperCase(),
    projectId: fixture.project.id,
    version: '1.4.0',
    buildNumber: '112',
    title: 'Spring build',
    channel: 'testing',
    status: 'available',
    date: '2025-03-14',
    sourceRevision: 'abc123',
    artifactUrl: '',
    publicNotesUrl: '',
    pullRequestUrls: [],
    internalNotes: '',
    tasks: [],
    correction: '',
    baselineBuildId: null,
    ...extra,
  };
}

const link = (entry, inclusion = 'included') => ({ entryId: entry.id, summary: `Changed ${entry.title}`, inclusion, changeType: 'changed' });

describe('release methods', () => {
  it('refuses an entry that is not a live task of the project', async () => {
    const message = await core.refusal('release.save', buildParams({ tasks: [link(idea)] }));
    assert.match(message, /not a task/);
    const missing = await core.refusal('release.save', buildParams({ tasks: [{ ...link(idea), entryId: randomUUID() }] }));
    assert.match(missing, /no longer in this project/);
  });

  it('records a build at revision 1, fills link titles and collections, and lists newest first', async () => {
    const first = await core.ok('release.save', buildParams({ tasks: [link(login), link(export_, 'planned')] }));
    assert.equal(first.revision, 1);
    assert.deepEqual(
      first.tasks.map((task) => [task.title, task.collectionName]),
      [
        ['Fix the login', fixture.features.name],
        ['Export crash', fixture.bugs.name],
      ],
    );
    const second = await core.ok('release.save', buildParams({ version: '1.5.0', tasks: [link(export_)] }));
    const listed = await core.ok('release.list', { projectId: fixture.project.id });
    assert.deepEqual(listed.builds.slice(0, 2).map((build) => build.id), [second.id, first.id]);
    assert.equal(listed.trackReleases, true);
    const forLogin = await core.ok('release.list', { projectId: fixture.project.id, entryId: login.id });
    assert.deepEqual(forLogin.builds.map((build) => build.id), [first.id]);
  });

  it('checks the revision and the reason of a correction, and keeps every revision', async () => {
    const stored = await core.ok('release.save', buildParams());
    assert.equal(await core.refusal('release.save', buildParams({ id: stored.id, correction: 'typo' })), STALE_BUILD);
    assert.equal(await core.refusal('release.save', buildParams({ id: stored.id, correction: 'typo', expectedRevision: 7 })), STALE_BUILD);
    assert.equal(await core.refusal('release.save', buildParams({ id: stored.id, correction: '  ', expectedRevision: 1 })), NEEDS_REASON);
    const corrected = await core.ok('release.save', buildParams({ id: stored.id, buildNumber: '113', correction: 'Wrong number', expectedRevision: 1 }));
    assert.equal(corrected.revision, 2);
    const { history } = await core.ok('release.history', { id: stored.id });
    assert.deepEqual(history.map((entry) => [entry.revision, entry.reason, JSON.parse(entry.body).buildNumber]), [
      [1, 'Recorded the build.', '112'],
      [2, 'Wrong number', '113'],
    ]);
    assert.match(history[0].createdAt, /\.\d{3}Z$/);
  });

  it('lets a draft be edited without a reason', async () => {
    const draft = await core.ok('release.save', buildParams({ status: 'draft' }));
    const edited = await core.ok('release.save', buildParams({ id: draft.id, status: 'draft', title: 'Renamed', expectedRevision: 1 }));
    assert.equal(edited.revision, 2);
    assert.equal('baselineBuildId' in edited, false);
  });

  it('refuses unknown builds and projects in plain words', async () => {
    assert.match(await core.refusal('release.history', { id: randomUUID() }), /no longer exists/);
    assert.match(await core.refusal('release.list', { projectId: randomUUID() }), /project no longer exists/);
  });

  it('switches release tracking at the current revision only, raising it', async () => {
    const before = (await core.snapshot(fixture.project.id)).projects.find((project) => project.id === fixture.project.id);
    const revision = before.revision ?? 1;
    assert.match(await core.refusal('project.releaseTracking', { id: before.id, expectedRevision: revision + 5, trackReleases: false }), /changed elsewhere/);
    await core.ok('project.releaseTracking', { id: before.id, expectedRevision: revision, trackReleases: false });
    const after = (await core.snapshot(fixture.project.id)).projects.find((project) => project.id === fixture.project.id);
    assert.equal(after.trackReleases, false);
    assert.equal(after.revision, revision + 1);
    assert.equal((await core.ok('release.list', { projectId: before.id })).trackReleases, false);
  });

  it('keeps builds and their history across a restart', async () => {
    const listed = await core.ok('release.list', { projectId: fixture.project.id });
    await core.stop();
    core = new CoreProcess({ dataDir: core.dataDir });
    const again = await core.ok('release.list', { projectId: fixture.project.id });
    assert.deepEqual(again, listed);
    const withHistory = listed.builds.find((build) => build.revision === 2);
    assert.equal((await core.ok('release.history', { id: withHistory.id })).history.length, 2);
  });
});
