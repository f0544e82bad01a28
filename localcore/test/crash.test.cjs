'use strict';
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { randomUUID } = require('node:crypto');
const { CoreProcess, tempDir, removeDir, projectFixture } = require('../test-support/harness.cjs');
const { records, checkRecord } = require('../test-support/records.cjs');

const BURST = 150;

// Sends a burst of writes in one go and kills the core with SIGKILL as soon
// as `killAfter` of them have been acknowledged, while the rest are in flight.
async function burstAndKill(core, { collectionId, noted, killAfter }) {
  const acknowledged = { created: [], notes: null, count: 0 };
  let count = 0;
  let killed = false;
  const lines = [];
  const waits = [];
  for (let index = 0; index < BURST; index += 1) {
    const id = randomUUID();
    const create = { version: 1, id: `C${index}`, method: 'entry.create', params: { id, collectionId, title: `Burst ${index}`, parentId: null, beforeId: null, placement: 'backlog' } };
    const revision = noted.revision + index;
    const update = { version: 1, id: `U${index}`, method: 'entry.update', params: { id: noted.id, expectedRevision: revision, title: noted.title, notes: `at ${revision + 1}` } };
    lines.push(JSON.stringify(create), JSON.stringify(update));
    for (const [request, onAck] of [
      [create, () => acknowledged.created.push(id)],
      [update, (reply) => (acknowledged.notes = { revision: reply.result.revision, notes: reply.result.notes })],
    ]) {
      waits.push(
        new Promise((resolve) => {
          core.pending.set(request.id, {
            resolve: (reply) => {
              assert.equal(reply.ok, true, JSON.stringify(reply));
              onAck(reply);
              count += 1;
              acknowledged.count = count;
              if (count >= killAfter && !killed) {
                killed = true;
                core.child.kill('SIGKILL');
              }
              resolve();
            },
            reject: resolve,
          });
        }),
      );
    }
  }
  core.sendRaw(`${lines.join('\n')}\n`);
  const { signal } = await core.exited;
  await Promise.all(waits);
  assert.ok(killed);
  assert.equal(signal, 'SIGKILL');
  return acknowledged;
}

describe('killing the core during a burst of writes', () => {
  it('loses no acknowledged change and never leaves an unreadable file', async () => {
    const dataDir = tempDir();
    try {
      const setup = new CoreProcess({ dataDir });
      const { project, features } = await projectFixture(setup);
      let noted = await setup.ok('entry.create', { collectionId: features.id, title: 'Noted', parentId: null, placement: 'backlog' });
      await setup.stop();
      const everCreated = new Set();

      for (const killAfter of [5, 40, 120]) {
        const core = new CoreProcess({ dataDir });
        const acknowledged = await burstAndKill(core, { collectionId: features.id, noted, killAfter });
        assert.ok(acknowledged.count >= killAfter);

        // The file on disk is whole as it is, before any restart repairs anything.
        const onDisk = JSON.parse(fs.readFileSync(path.join(dataDir, 'workspace.json'), 'utf8'));
        assert.ok(Array.isArray(onDisk.entries));

        const restarted = new CoreProcess({ dataDir });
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
