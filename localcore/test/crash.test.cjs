'use strict';
const { describe, it, startCore, tempDir, removeDir, projectFixture, writeWorkspace } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { randomUUID } = require('node:crypto');
const { largeWorkspace } = require('../test-support/large.cjs');
const { records, checkRecord } = require('../test-support/records.cjs');

const BURST = 150;

// Sends the requests in one write and kills the core with SIGKILL as soon as
// `killAfter` of them have been acknowledged, while the rest are in flight.
// Returns the successful replies in the order they came.
async function burstAndKill(core, requests, killAfter) {
  const acknowledged = [];
  let killed = false;
  const waits = requests.map(
    (request) =>
      new Promise((resolve) => {
        core.pending.set(request.id, {
          resolve: (reply) => {
            assert.equal(reply.ok, true, JSON.stringify(reply));
            acknowledged.push(reply);
            if (acknowledged.length >= killAfter && !killed) {
              killed = true;
              core.child.kill('SIGKILL');
            }
            resolve();
          },
          reject: resolve,
        });
      }),
  );
  core.sendRaw(`${requests.map((request) => JSON.stringify({ version: 1, ...request })).join('\n')}\n`);
  const { signal } = await core.exited;
  await Promise.all(waits);
  assert.ok(killed);
  assert.equal(signal, 'SIGKILL');
  assert.ok(acknowledged.length >= killAfter);
  return acknowledged;
}

// Both files parse as they are, before any restart repairs anything: the
// snapshot whole, the journal line by line. A kill can cut the write of the
// last line short (the kernel stops a write between pages for it); that line
// was never acknowledged, and the reader drops it, which the restart checks.
function assertFilesParse(dataDir) {
  const onDisk = JSON.parse(fs.readFileSync(path.join(dataDir, 'workspace.json'), 'utf8'));
  assert.ok(Array.isArray(onDisk.entries));
  const journal = fs.readFileSync(path.join(dataDir, 'workspace.journal'), 'utf8');
  const lines = journal.split('\n').slice(0, -1);
  lines.forEach((line, index) => assert.doesNotThrow(() => JSON.parse(line), `journal line ${index + 1} is whole`));
}

describe('killing the core during a burst of writes', () => {
  it('loses no acknowledged change and never leaves an unreadable file', async (t) => {
    const dataDir = tempDir();
    try {
      const setup = startCore(t, { dataDir });
      const { project, features } = await projectFixture(setup);
      let noted = await setup.ok('entry.create', { collectionId: features.id, title: 'Noted', parentId: null, placement: 'backlog' });
      await setup.stop();
      const everCreated = new Set();

      for (const killAfter of [5, 40, 120]) {
        const core = startCore(t, { dataDir });
        const requests = [];
        for (let index = 0; index < BURST; index += 1) {
          const revision = noted.revision + index;
          requests.push(
            { id: `C${index}`, method: 'entry.create', params: { id: randomUUID(), collectionId: features.id, title: `Burst ${index}`, parentId: null, beforeId: null, placement: 'backlog' } },
            { id: `U${index}`, method: 'entry.update', params: { id: noted.id, expectedRevision: revision, title: noted.title, notes: `at ${revision + 1}` } },
          );
        }
        const replies = await burstAndKill(core, requests, killAfter);
        const acknowledged = {
          created: replies.filter((reply) => reply.id.startsWith('C')).map((reply) => reply.result.id),
          notes: replies.filter((reply) => reply.id.startsWith('U')).map((reply) => reply.result).at(-1),
        };
        assertFilesParse(dataDir);

        const restarted = startCore(t, { dataDir });
        const snapshot = checkRecord(records.Snapshot, await restarted.snapshot(project.id));
        const ids = new Set(snapshot.entries.map((entry) => entry.id));
        for (const id of [...everCreated, ...acknowledged.created]) assert.ok(ids.has(id), `acknowledged entry ${id} is missing`);
        for (const id of acknowledged.created) everCreated.add(id);

        noted = snapshot.entries.find((entry) => entry.id === noted.id);
        if (acknowledged.notes) {
          assert.ok(noted.revision >= acknowledged.notes.revision, 'an acknowledged update is kept');
        }
        assert.equal(noted.notes, noted.revision === 1 ? '' : `at ${noted.revision}`, 'notes and revision were written together');
        await restarted.stop();
      }
    } finally {
      removeDir(dataDir);
    }
  });
});

describe('killing the core during a burst of renames in a 20,000-entry workspace', () => {
  it('loses no acknowledged rename and leaves both files readable', async (t) => {
    const dataDir = tempDir();
    try {
      const { state, project } = largeWorkspace({ entries: 20000 });
      writeWorkspace(dataDir, state);
      const targets = state.entries.slice(-500);
      const requests = targets.map((entry, index) => ({
        id: `R${index}`,
        method: 'entry.rename',
        params: { id: entry.id, expectedTitle: entry.title, title: `Renamed ${index}` },
      }));
      const replies = await burstAndKill(startCore(t, { dataDir }), requests, 250);
      assertFilesParse(dataDir);

      const restarted = startCore(t, { dataDir });
      const titles = new Map((await restarted.snapshot(project.id)).entries.map((entry) => [entry.id, entry.title]));
      for (const reply of replies) assert.equal(titles.get(reply.result.id), reply.result.title);
      targets.forEach((entry, index) => {
        assert.ok([entry.title, `Renamed ${index}`].includes(titles.get(entry.id)), 'an unacknowledged rename is whole or absent');
      });
      await restarted.stop();
    } finally {
      removeDir(dataDir);
    }
  });
});
