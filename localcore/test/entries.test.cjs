'use strict';
const { describe, it, useProjectCore, createEntry, startCore, tempDir, removeDir, writeWorkspace } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { randomUUID } = require('node:crypto');
const { records, checkRecord } = require('../test-support/records.cjs');

let core;
let fixture;
useProjectCore((started, project) => {
  core = started;
  fixture = project;
});

function add(title, { collection = fixture.features, ...placing } = {}) {
  return createEntry(core, collection, title, placing);
}

async function entriesById() {
  const snapshot = await core.snapshot(fixture.project.id);
  return new Map(snapshot.entries.map((entry) => [entry.id, entry]));
}

describe('entry.create', () => {
  it('appends last or before a sibling and renumbers the group, raising moved siblings', async () => {
    const a = await add('A');
    const b = await add('B');
    checkRecord(records.Entry, a);
    assert.deepEqual([a.position, b.position], [0, 1]);
    const c = await add('C', { beforeId: b.id, placement: 'roadmap' });
    const now = await entriesById();
    assert.deepEqual([now.get(a.id).position, now.get(c.id).position, now.get(b.id).position], [0, 1, 2]);
    assert.equal(now.get(a.id).revision, 1, 'an entry that did not move keeps its revision');
    assert.equal(now.get(b.id).revision, b.revision + 1);
    assert.equal(c.origin, 'human');
    assert.equal(c.creatorId, 'owner');
    assert.equal(c.suggestion, 'accepted');
  });

  it('returns the existing entry when a create is sent again, changing nothing', async () => {
    const params = { id: randomUUID(), collectionId: fixture.features.id, title: 'Retry', parentId: null, beforeId: null, placement: 'backlog' };
    const first = await core.ok('entry.create', params);
    const seq = (await core.snapshot()).seq;
    const again = await core.ok('entry.create', params);
    assert.deepEqual(again, first);
    assert.equal((await core.snapshot()).seq, seq);
    const elsewhere = await core.refusal('entry.create', { ...params, collectionId: fixture.bugs.id });
    assert.match(elsewhere, /already exists in another collection/);
  });

  it('takes the new-entry sheet form without an id and keeps the notes', async () => {
    const parent = await add('Parent');
    const child = await core.ok('entry.create', {
      collectionId: fixture.features.id,
      parentId: parent.id,
      placement: 'backlog',
      title: '  Child with spaces  ',
      notes: 'From a transcript.',
    });
    assert.equal(typeof child.id, 'string');
    assert.equal(child.parentId, parent.id);
    assert.equal(child.title, 'Child with spaces');
    assert.equal(child.notes, 'From a transcript.');
  });

  it('refuses what cannot be created', async () => {
    const trashed = await add('Gone');
    await core.ok('entry.trash', { id: trashed.id, expectedRevision: trashed.revision });
    const base = { collectionId: fixture.features.id, title: 'X', placement: 'backlog' };
    const cases = [
      [{ ...base, title: '   ' }, /Enter a title/],
      [{ ...base, placement: 'icebox' }, /"backlog" or "roadmap"/],
      [{ ...base, collectionId: randomUUID() }, /no longer exists/],
      [{ ...base, parentId: trashed.id }, /in the trash/],
      [{ ...base, parentId: randomUUID() }, /not in this collection/],
      [{ ...base, id: 'not-a-uuid' }, /must be a UUID/],
    ];
    for (const [params, message] of cases) assert.match(await core.refusal('entry.create', params), message);
  });
});

describe('entry.rename and entry.update', () => {
  it('renames against the expected title and returns the stored entry', async () => {
    const entry = await add('Draft');
    const renamed = await core.ok('entry.rename', { id: entry.id, expectedTitle: 'Draft', title: 'Final' });
    assert.equal(renamed.title, 'Final');
    assert.equal(renamed.revision, entry.revision + 1);
    checkRecord(records.Entry, renamed);
  });

  it('accepts a rename to the current title as already done, and refuses a stale one', async () => {
    const entry = await add('Once');
    await core.ok('entry.rename', { id: entry.id, expectedTitle: 'Once', title: 'Twice' });
    const seq = (await core.snapshot()).seq;
    const retried = await core.ok('entry.rename', { id: entry.id, expectedTitle: 'Once', title: 'Twice' });
    assert.equal(retried.title, 'Twice');
    assert.equal((await core.snapshot()).seq, seq);
    const stale = await core.refusal('entry.rename', { id: entry.id, expectedTitle: 'Once', title: 'Thrice' });
    assert.match(stale, /renamed elsewhere to “Twice”/);
  });

  it('updates title and notes once per revision', async () => {
    const entry = await add('Notes');
    const updated = await core.ok('entry.update', { id: entry.id, expectedRevision: entry.revision, title: 'Notes', notes: 'Line 1\nLine 2' });
    assert.equal(updated.revision, entry.revision + 1);
    assert.equal(updated.notes, 'Line 1\nLine 2');
    const stale = await core.refusal('entry.update', { id: entry.id, expectedRevision: entry.revision, title: 'Notes', notes: 'Other' });
    assert.match(stale, /changed elsewhere\. Refresh/);
  });
});

describe('entry.planning', () => {
  it('sets and clears the milestone flag and the target date', async () => {
    const entry = await add('Launch');
    const planned = await core.ok('entry.planning', { id: entry.id, expectedRevision: entry.revision, milestone: true, targetDate: '2025-06-30' });
    assert.equal(planned.milestone, 1);
    assert.equal(planned.targetDate, '2025-06-30');
    const cleared = await core.ok('entry.planning', { id: entry.id, expectedRevision: planned.revision, milestone: false, targetDate: null });
    assert.equal(cleared.milestone, undefined);
    assert.equal(cleared.targetDate, undefined);
  });

  it('refuses a target that is not a real calendar day', async () => {
    const entry = await add('Dated');
    for (const targetDate of ['2025-02-30', '2025-2-3', 'soon', '2025-06-30T00:00:00Z', '']) {
      const message = await core.refusal('entry.planning', { id: entry.id, expectedRevision: entry.revision, milestone: false, targetDate });
      assert.match(message, /calendar day/, targetDate);
    }
  });
});

describe('entry.task and entry.accept', () => {
  it('marks and unmarks a task', async () => {
    const entry = await add('Build it', { placement: 'roadmap' });
    const marked = await core.ok('entry.task', { id: entry.id, expectedRevision: entry.revision, isTask: true });
    assert.equal(marked.isTask, true);
    const unmarked = await core.ok('entry.task', { id: entry.id, expectedRevision: marked.revision, isTask: false });
    assert.equal(unmarked.isTask, false);
  });

  it('refuses tasks inside tasks and branches that span both lists', async () => {
    const parent = await add('Epic', { placement: 'roadmap' });
    const child = await add('Story', { parentId: parent.id, placement: 'roadmap' });
    const other = await add('Elsewhere', { parentId: parent.id, placement: 'roadmap' });
    const markedChild = await core.ok('entry.task', { id: child.id, expectedRevision: child.revision, isTask: true });
    const now = await entriesById();
    assert.match(
      await core.refusal('entry.task', { id: parent.id, expectedRevision: now.get(parent.id).revision, isTask: true }),
      /contains the task “Story”/,
    );
    const grandchild = await add('Detail', { parentId: markedChild.id, placement: 'roadmap' });
    assert.match(
      await core.refusal('entry.task', { id: grandchild.id, expectedRevision: grandchild.revision, isTask: true }),
      /inside the task “Story”/,
    );
    await add('Backlog part', { parentId: other.id, placement: 'backlog' });
    const fresh = await entriesById();
    assert.match(
      await core.refusal('entry.task', { id: other.id, expectedRevision: fresh.get(other.id).revision, isTask: true }),
      /Backlog and part in the Roadmap/,
    );
  });

  it('accepts only a live entry at the revision the owner saw', async () => {
    const entry = await add('Ordinary');
    const same = await core.ok('entry.accept', { id: entry.id, expectedRevision: entry.revision });
    assert.equal(same.revision, entry.revision, 'an accepted entry stays as it is');
    assert.match(await core.refusal('entry.accept', { id: entry.id, expectedRevision: entry.revision + 5 }), /changed elsewhere/);
  });
});

describe('entry.accept with suggestions inside', () => {
  it('accepts the live suggestions of the whole branch, each raised once', async (t) => {
    const dataDir = tempDir();
    const now = '2025-06-02T09:00:00.000Z';
    const projectId = randomUUID();
    const collectionId = randomUUID();
    const suggestion = (title, extra = {}) => ({
      id: randomUUID(), collectionId, position: 0, title, notes: '', origin: 'agent', creatorId: 'agent', suggestion: 'pending',
      placement: 'backlog', isTask: false, revision: 3, createdAt: now, updatedAt: now, ...extra,
    });
    const parent = suggestion('Parent');
    const child = suggestion('Child', { parentId: parent.id });
    const grandchild = suggestion('Grandchild', { parentId: child.id, placement: 'roadmap' });
    const binned = suggestion('Binned', { parentId: parent.id, deletedAt: now });
    const accepted = suggestion('Accepted', { parentId: parent.id, suggestion: 'accepted' });
    const holder = suggestion('Holder', { suggestion: 'accepted', position: 1 });
    const held = suggestion('Held', { parentId: holder.id });
    const outside = suggestion('Outside', { position: 2 });
    writeWorkspace(dataDir, {
      format: 1,
      projects: [{ id: projectId, name: 'Suggestions', timezone: 'UTC', createdAt: now, revision: 1 }],
      collections: [{ id: collectionId, projectId, name: 'Ideas', position: 0, dailyLimit: 1, noDailyLimit: false, roadmapMode: 'list', revision: 1 }],
      entries: [parent, child, grandchild, binned, accepted, holder, held, outside],
    });
    const fixtureCore = startCore(t, { dataDir });
    try {
      await fixtureCore.ok('entry.accept', { id: parent.id, expectedRevision: 3 });
      // An accepted entry still takes the suggestions inside it along.
      await fixtureCore.ok('entry.accept', { id: holder.id, expectedRevision: 3 });
      const after = new Map((await fixtureCore.snapshot(projectId)).entries.map((entry) => [entry.id, entry]));
      const state = (entry) => `${after.get(entry.id).suggestion}@${after.get(entry.id).revision}`;
      assert.deepEqual(
        [parent, child, grandchild, binned, accepted, holder, held, outside].map(state),
        ['accepted@4', 'accepted@4', 'accepted@4', 'pending@3', 'accepted@3', 'accepted@3', 'accepted@4', 'pending@3'],
      );
    } finally {
      await fixtureCore.stop();
      removeDir(dataDir);
    }
  });
});

describe('size limits', () => {
  it('refuses titles over 2,000 characters and notes over 1 MB, counting characters as people do', async () => {
    const entry = await add('Limits');
    const longest = '😀'.repeat(2000);
    const tooLong = 'x'.repeat(2001);
    const fits = await add(longest);
    assert.equal(fits.title, longest, 'an emoji counts once');
    const noted = await core.ok('entry.update', { id: entry.id, expectedRevision: entry.revision, title: 'Limits', notes: 'n'.repeat(1024 * 1024) });
    const refused = [
      ['entry.create', { collectionId: fixture.features.id, title: tooLong, placement: 'backlog' }, /title can be at most 2,000 characters; this one has 2,001/],
      ['entry.rename', { id: entry.id, expectedTitle: 'Limits', title: tooLong }, /title can be at most 2,000/],
      ['entry.update', { id: entry.id, expectedRevision: noted.revision, title: tooLong, notes: '' }, /title can be at most 2,000/],
      ['entry.update', { id: entry.id, expectedRevision: noted.revision, title: 'Limits', notes: 'n'.repeat(1024 * 1024 + 1) }, /Notes can be at most 1 MB; these are 1\.1 MB/],
      ['entry.create', { collectionId: fixture.features.id, title: 'x', notes: 'é'.repeat(600000), placement: 'backlog' }, /Notes can be at most 1 MB/],
      ['project.create', { name: tooLong, timezone: 'UTC' }, /name can be at most 2,000 characters/],
      ['collection.create', { projectId: fixture.project.id, name: tooLong }, /name can be at most 2,000 characters/],
    ];
    for (const [method, params, message] of refused) assert.match(await core.refusal(method, params), message, method);
  });
});

describe('entry.cleanup', () => {
  it('removes only untouched quick-add entries and ignores unknown ids', async () => {
    const untitled = () => add('Untitled entry');
    const plain = await untitled();
    const renamed = await untitled();
    await core.ok('entry.rename', { id: renamed.id, expectedTitle: 'Untitled entry', title: 'Named' });
    const noted = await untitled();
    await core.ok('entry.update', { id: noted.id, expectedRevision: noted.revision, title: 'Untitled entry', notes: 'kept' });
    const task = await untitled();
    await core.ok('entry.task', { id: task.id, expectedRevision: task.revision, isTask: true });
    const milestone = await untitled();
    await core.ok('entry.planning', { id: milestone.id, expectedRevision: milestone.revision, milestone: true, targetDate: null });
    const holder = await untitled();
    await add('Real child', { parentId: holder.id });
    const emptyHolder = await untitled();
    const emptyChild = await add('Untitled entry', { parentId: emptyHolder.id });

    const ids = [plain, renamed, noted, task, milestone, holder, emptyHolder, emptyChild].map((entry) => entry.id);
    const result = await core.ok('entry.cleanup', { entryIds: [...ids, randomUUID(), 7] });
    assert.deepEqual(new Set(result.removed), new Set([plain.id, emptyHolder.id, emptyChild.id]));
    const now = await entriesById();
    for (const kept of [renamed, noted, task, milestone, holder]) assert.ok(now.has(kept.id));
    for (const gone of result.removed) assert.ok(!now.has(gone));
  });
});
