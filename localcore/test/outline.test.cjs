'use strict';
const { describe, it, startCore, tempDir, removeDir, writeWorkspace, projectFixture } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { randomUUID } = require('node:crypto');
const { largeWorkspace } = require('../test-support/large.cjs');
const { records, checkRecord } = require('../test-support/records.cjs');

const NOW = '2025-06-02T09:00:00.000Z';

function entry(collectionId, title, extra = {}) {
  return {
    id: randomUUID(), collectionId, position: 0, title, notes: '', origin: 'human', creatorId: 'owner', suggestion: 'accepted',
    placement: 'roadmap', isTask: false, revision: 1, createdAt: NOW, updatedAt: NOW, ...extra,
  };
}

describe('deep outlines', () => {
  it('loads a 10,000-level chain and parent links that form a cycle, and works on them', async (t) => {
    const dataDir = tempDir();
    try {
      const { state, project, collection } = largeWorkspace({ entries: 0, topLevel: 0 });
      const chain = [entry(collection.id, 'Level 0', { isTask: true })];
      for (let level = 1; level < 10000; level += 1) {
        chain.push(entry(collection.id, `Level ${level}`, { parentId: chain[level - 1].id }));
      }
      const [loopA, loopB, self] = [entry(collection.id, 'A'), entry(collection.id, 'B'), entry(collection.id, 'Self')];
      loopA.parentId = loopB.id;
      loopB.parentId = loopA.id;
      self.parentId = self.id;
      state.entries.push(...chain, loopA, loopB, self);
      writeWorkspace(dataDir, state);

      const core = startCore(t, { dataDir });
      const snapshot = checkRecord(records.Snapshot, await core.snapshot(project.id));
      assert.equal(snapshot.entries.length, 10003);
      assert.equal(snapshot.forecasts.length, 10000, 'the task forecasts its whole subtree');

      const top = chain[0];
      await core.ok('entry.batch', { action: 'trash', entries: chain.map((member) => ({ id: member.id, expectedRevision: 1 })) });
      const trashed = (await core.snapshot(project.id)).entries.filter((member) => member.deletedAt);
      assert.equal(trashed.length, 10000);
      await core.ok('entry.restore', { id: top.id, expectedRevision: 2 });
      await core.ok('entry.trash', { id: loopA.id, expectedRevision: 1 });
      const after = await core.snapshot(project.id);
      assert.equal(after.entries.filter((member) => member.deletedAt).length, 2, 'the cycle is trashed once, whole');
      await core.stop();
      assert.equal(core.ownStderr, '');
    } finally {
      removeDir(dataDir);
    }
  });

  it('still opens after three pastes of staircase text, each under the deepest line of the last', async (t) => {
    const core = startCore(t);
    try {
      const { project, features } = await projectFixture(core);
      const staircase = Array.from({ length: 2000 }, (_, depth) => `${' '.repeat(depth)}- Step ${depth}`).join('\n');
      let parentId = null;
      for (let paste = 0; paste < 3; paste += 1) {
        const { ids } = await core.ok('entry.paste', { collectionId: features.id, text: staircase, placement: 'roadmap', parentId });
        parentId = ids.at(-1);
      }
      const snapshot = checkRecord(records.Snapshot, await core.snapshot(project.id));
      assert.equal(snapshot.entries.length, 6000);
    } finally {
      await core.stop();
      removeDir(core.dataDir);
    }
  });
});

describe('large batches', () => {
  it('moves, trashes and restores 3,000 of 20,000 entries at a time', async (t) => {
    const dataDir = tempDir();
    try {
      const { state, project, tops } = largeWorkspace({ entries: 20000, topLevel: 100 });
      writeWorkspace(dataDir, state);
      const target = tops[0];
      const sources = new Set(tops.slice(10, 26).map((top) => top.id));
      const moving = state.entries.filter((member) => sources.has(member.parentId)).slice(0, 3000).reverse();
      const staying = state.entries.filter((member) => member.parentId === target.id);
      const core = startCore(t, { dataDir });
      const children = async () => {
        const entries = (await core.snapshot(project.id)).entries;
        return entries.filter((member) => member.parentId === target.id && !member.deletedAt).sort((a, b) => a.position - b.position);
      };

      const refs = moving.map((member) => ({ id: member.id, expectedRevision: 1 }));
      await core.ok('entry.batch', { action: 'move', entries: refs, parentId: target.id, beforeId: staying[100].id, placement: 'backlog' });
      let under = await children();
      const expected = [...staying.slice(0, 100), ...moving, ...staying.slice(100)].map((member) => member.id);
      assert.deepEqual(under.map((member) => member.id), expected, 'moved together, in the order given, before the named sibling');
      assert.deepEqual(under.map((member) => member.position), expected.map((_, position) => position));

      const byId = new Map(under.map((member) => [member.id, member]));
      await core.ok('entry.batch', { action: 'trash', entries: moving.map((member) => ({ id: member.id, expectedRevision: byId.get(member.id).revision })) });
      assert.deepEqual((await children()).map((member) => member.id), staying.map((member) => member.id));
      const last = moving.at(-1);
      await core.ok('entry.restore', { id: last.id, expectedRevision: byId.get(last.id).revision + 1 });
      under = await children();
      assert.deepEqual(under.map((member) => member.id), expected, 'restored to the places they left');
      await core.stop();
    } finally {
      removeDir(dataDir);
    }
  });
});
