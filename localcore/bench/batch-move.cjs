'use strict';
// Moving 3,000 of 20,000 entries in one "entry.batch", timed to the
// acknowledged reply; the target is 300 ms. Each round moves the children of
// sixteen other entries under one entry, before one of its children.
//
//   node localcore/bench/batch-move.cjs [rounds]

const { benchmark, median, report } = require('./common.cjs');

const TARGET_MS = 300;

benchmark(async ({ core, project, tops }) => {
  const rounds = Number(process.argv[2]) || 5;
  const times = [];
  let moved = 0;
  for (let round = 0; round < rounds; round += 1) {
    const snapshot = await core.call('system.snapshot', { projectId: project.id });
    const target = tops[round];
    const sources = new Set(tops.slice(10 + round * 16, 26 + round * 16).map((top) => top.id));
    const picked = snapshot.entries.filter((entry) => sources.has(entry.parentId)).slice(0, 3000);
    const beforeId = snapshot.entries.find((entry) => entry.parentId === target.id && entry.position === 100).id;
    const { line, ms } = await core.timed('entry.batch', {
      action: 'move',
      entries: picked.map((entry) => ({ id: entry.id, expectedRevision: entry.revision })),
      parentId: target.id,
      beforeId,
      placement: 'roadmap',
    });
    const reply = JSON.parse(line.toString('utf8'));
    if (!reply.ok) throw new Error(reply.error.message);
    moved = reply.result.count;
    times.push(ms);
  }
  console.log(`${moved} entries moved a round, ${rounds} rounds: ${times.map((ms) => ms.toFixed(1)).join(', ')} ms`);
  report('batch move of 3,000, median', median(times), 'target', TARGET_MS, 'below 1');
});
