'use strict';
// Entries trashed together whose parent links run in a circle (damaged data)
// come back reachable: the circle is cut and the outline holds no loop.
const { describe, it, tempDir, removeDir, writeWorkspace, coreInProcess } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { randomUUID } = require('node:crypto');

const NOW = '2025-06-02T09:00:00.000Z';

// Follows parent links from each entry; fails on a loop or a missing parent.
function assertReachable(entries, name) {
  const byId = new Map(entries.map((entry) => [entry.id, entry]));
  for (const entry of entries) {
    const seen = new Set();
    for (let at = entry; at.parentId !== undefined; at = byId.get(at.parentId)) {
      assert.ok(!seen.has(at.id), `${name}: ${entry.title} sits under a loop`);
      seen.add(at.id);
      assert.ok(byId.has(at.parentId), `${name}: ${entry.title} hangs under a missing parent`);
    }
  }
}

describe('entry.restore over parents that run in a circle', () => {
  const cases = [
    { name: 'two entries, each the other’s parent, restored by the first', parents: { A: 'B', B: 'A' }, restore: 'A', cut: 'A' },
    { name: 'the same, restored by the second', parents: { A: 'B', B: 'A' }, restore: 'B', cut: 'B' },
    { name: 'an entry that is its own parent', parents: { A: 'A' }, restore: 'A', cut: 'A' },
    { name: 'a child below a circle, restored by the child', parents: { A: 'B', B: 'A', C: 'A' }, restore: 'C', cut: 'A' },
    { name: 'a circle trashed without a batch', parents: { A: 'B', B: 'A' }, restore: 'A', cut: 'A', batch: null },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const dataDir = tempDir();
      let core;
      try {
        const projectId = randomUUID();
        const collectionId = randomUUID();
        const ids = Object.fromEntries(Object.keys(c.parents).map((key) => [key, randomUUID()]));
        const batch = c.batch === null ? undefined : randomUUID();
        const record = (id, title, extra) => ({
          id, collectionId, position: 0, title, notes: '', origin: 'human', creatorId: 'owner', suggestion: 'accepted',
          placement: 'backlog', isTask: false, revision: 1, createdAt: NOW, updatedAt: NOW, ...extra,
        });
        const live = record(randomUUID(), 'Live', {});
        const trashed = Object.entries(c.parents).map(([key, parent], index) =>
          record(ids[key], key, { parentId: ids[parent], position: index, deletedAt: NOW, ...(batch ? { trashBatch: batch } : {}) }));
        writeWorkspace(dataDir, {
          format: 1,
          projects: [{ id: projectId, name: 'Circles', timezone: 'UTC', createdAt: NOW, revision: 1 }],
          collections: [{ id: collectionId, projectId, name: 'Features', position: 0, dailyLimit: 2, noDailyLimit: false, revision: 1 }],
          entries: [live, ...trashed],
        });
        core = coreInProcess(dataDir);
        core.ok('entry.restore', { id: ids[c.restore], expectedRevision: 1 });
        const entries = core.ok('system.snapshot', { projectId }).entries.filter((entry) => entry.collectionId === collectionId);
        const byTitle = new Map(entries.map((entry) => [entry.title, entry]));
        for (const key of Object.keys(c.parents)) assert.equal(byTitle.get(key).deletedAt, undefined, `${key} is back`);
        assertReachable(entries, c.name);
        assert.equal(byTitle.get(c.cut).parentId, undefined, 'the circle is cut here, to the top level');
        const topLevel = entries.filter((entry) => entry.parentId === undefined).sort((a, b) => a.position - b.position);
        assert.deepEqual(topLevel.map((entry) => entry.title), ['Live', c.cut], 'it comes back last');
      } finally {
        core?.workspace.close();
        removeDir(dataDir);
      }
    });
  }
});
