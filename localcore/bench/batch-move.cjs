'use strict';
// Moving 3,000 of 20,000 entries in one "entry.batch", then trashing them in
// one batch and restoring them in one "entry.restore", each timed to the
// acknowledged reply; the target is 300 ms each. Each round moves the
// children of sixteen other entries under one entry, before one of its
// children.
//
//   node localcore/bench/batch-move.cjs [rounds]

const { benchmark, median, report } = require('./common.cjs');

const TARGET_MS = 300;

benchmark(async ({ core, project, tops }) => {
  const rounds = Number(process.argv[2]) || 5;
  const times = { move: [], trash: [], restore: [] };
  let moved = 0;
  const timed = async (kind, method, params) => {
    const { line, ms } = await core.timed(method, params);
    const reply = JSON.parse(line.toString('utf8'));
    if (!reply.ok) throw new Error(`${method}: ${reply.error.message}`);
    times[kind].push(ms);
    return reply.result;
  };
  const revisions = async (ids) => {
    const { entries } = await core.call('system.snapshot', { projectId: project.id });
    const byId = new Map(entries.map((entry) => [entry.id, entry]));
    return ids.map((id) => ({ id, expectedRevision: byId.get(id).revision }));
  };
  for (let round = 0; round < rounds; round += 1) {
    const snapshot = await core.call('system.snapshot', { projectId: project.id });
    const target = tops[round];
    const sources = new Set(tops.slice(10 + round * 16, 26 + round * 16).map((top) => top.id));
    const picked = snapshot.entries.filter((entry) => sources.has(entry.parentId)).slice(0, 3000);
    const beforeId = snapshot.entries.find((entry) => entry.parentId === target.id && entry.position === 100).id;
    const result = await timed('move', 'entry.batch', {
      action: 'move',
      entries: picked.map((entry) => ({ id: entry.id, expectedRevision: entry.revision })),
      parentId: target.id,
      beforeId,
      placement: 'roadmap',
    });
    moved = result.count;
    const ids = picked.map((entry) => entry.id);
    await timed('trash', 'entry.batch', { action: 'trash', entries: await revisions(ids) });
    const [last] = await revisions(ids.slice(-1));
    await timed('restore', 'entry.restore', { id: last.id, expectedRevision: last.expectedRevision });
  }
  console.log(`${moved} entries a batch, ${rounds} rounds: move ${times.move.map((ms) => ms.toFixed(1)).join(', ')} ms`);
  report('batch move of 3,000, median', median(times.move), 'target', TARGET_MS, 'below 1');
  report('batch trash of 3,000, median', median(times.trash), 'target', TARGET_MS, 'below 1');
  report('restore of 3,000 trashed together, median', median(times.restore), 'target', TARGET_MS, 'below 1');
});
