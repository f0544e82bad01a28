'use strict';
const { describe, it, startCore, tempDir, removeDir, writeWorkspace } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { randomUUID } = require('node:crypto');
const { records, checkRecord } = require('../test-support/records.cjs');

const NOW = '2025-06-02T09:00:00.000Z';

describe('records damaged on disk', () => {
  it('repairs what it can and sets aside what has no id, so the snapshot decodes', async (t) => {
    const dataDir = tempDir();
    try {
      const projectId = randomUUID();
      const collectionId = randomUUID();
      const entry = (extra) => ({
        id: randomUUID(), collectionId, position: 0, title: 'Fine', notes: '', origin: 'human', creatorId: 'owner',
        suggestion: 'accepted', placement: 'backlog', isTask: false, revision: 1, createdAt: NOW, updatedAt: NOW, ...extra,
      });
      const numberTitle = entry({ title: 42, position: '3' });
      const noNotes = entry({ notes: undefined, isTask: 'yes', parentId: 7, deletedAt: { when: 'yesterday' } });
      const noId = entry({ id: null, title: 'Lost' });
      writeWorkspace(dataDir, {
        format: 1,
        projects: [{ id: projectId, name: 'Damaged', createdAt: NOW, revision: 1 }],
        collections: [{ id: collectionId, projectId, name: 'Features', position: 0, dailyLimit: '2', noDailyLimit: false, revision: 1 }],
        entries: [numberTitle, noNotes, noId],
        steps: [{ id: randomUUID(), collectionId, position: 0, title: 'Check', instructions: '', fields: [{ id: 'f', label: 3 }, { label: 'no id' }] }],
        credentials: [{ id: randomUUID(), name: 'Token', createdAt: NOW, updatedAt: NOW, accessMode: 'some', projectIds: [projectId, 5, null], capabilities: [], revision: 1 }],
        activity: [{ id: 'first', projectId, entityId: projectId, kind: 'x', actor: 'owner', text: 'x', createdAt: NOW }],
      });

      const core = startCore(t, { dataDir });
      const snapshot = checkRecord(records.Snapshot, await core.snapshot(projectId));
      const byId = new Map(snapshot.entries.map((record) => [record.id, record]));
      const cases = [
        ['a title stored as a number', byId.get(numberTitle.id).title, '42'],
        ['a position stored as text', byId.get(numberTitle.id).position, 3],
        ['missing notes', byId.get(noNotes.id).notes, ''],
        ['a flag that is not true or false', byId.get(noNotes.id).isTask, false],
        ['a parent id stored as a number', byId.get(noNotes.id).parentId, '7'],
        ['an unusable optional value', byId.get(noNotes.id).deletedAt, undefined],
        ['a project without a time zone', typeof snapshot.projects[0].timezone, 'string'],
        ['a count stored as text', snapshot.collections[0].dailyLimit, 2],
        ['a missing collection setting', snapshot.collections[0].roadmapMode, 'list'],
        ['a field label stored as a number, and a field without an id', snapshot.steps[0].fields, [{ id: 'f', label: '3', type: 'text', required: false, options: [] }]],
        ['an unknown access mode', snapshot.credentials[0].accessMode, 'selected'],
        ['a list with items of the wrong kind', snapshot.credentials[0].projectIds, [projectId, '5']],
      ];
      for (const [name, actual, expected] of cases) assert.deepEqual(actual, expected, name);
      assert.ok(!byId.has(null) && snapshot.entries.length === 2, 'the entry without an id is left out');
      assert.deepEqual(snapshot.activity.filter((record) => record.id === 'first'), []);
      await core.stop();

      assert.match(core.stderr, /repaired damaged records in .*workspace\.json: .*entries: [^;]*title converted, [^;]*notes missing/);
      assert.match(core.stderr, /set aside 2 records of .* without an id/);
      const aside = fs.readdirSync(dataDir).filter((name) => name.startsWith('workspace.json.set-aside-'));
      assert.equal(aside.length, 1);
      const kept = JSON.parse(fs.readFileSync(path.join(dataDir, aside[0]), 'utf8'));
      assert.deepEqual([kept.entries.map((record) => record.title), kept.activity.map((record) => record.id)], [['Lost'], ['first']]);

      // The repaired workspace was saved: nothing is repaired twice.
      const again = startCore(t, { dataDir });
      await again.snapshot();
      await again.stop();
      assert.equal(again.ownStderr, '');
    } finally {
      removeDir(dataDir);
    }
  });
});
