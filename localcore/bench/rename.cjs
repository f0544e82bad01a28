'use strict';
// A rename in a 20,000-entry workspace, timed to its acknowledged reply,
// beside its floor: appending one line of the same length to a file in the
// same folder and flushing it to disk. Measured alternately, so both see the
// same disk.
//
//   node localcore/bench/rename.cjs [renames]

const fs = require('node:fs');
const path = require('node:path');
const { benchmark, time, median, percentile, report } = require('./common.cjs');

benchmark(async ({ core, dir, state }) => {
  const rounds = Number(process.argv[2]) || 300;
  await core.call('system.snapshot');
  const children = state.entries.filter((entry) => entry.parentId);
  let next = 0;
  const rename = async () => {
    const entry = children[next % children.length];
    next += 1;
    const title = `${entry.title} (${next})`;
    const { line, ms } = await core.timed('entry.rename', { id: entry.id, expectedTitle: entry.title, title });
    if (!line.includes('"ok":true')) throw new Error(line.toString());
    entry.title = title;
    return ms;
  };

  const warmUp = 20;
  for (let index = 0; index < warmUp; index += 1) await rename();
  const lineBytes = Math.round(fs.statSync(path.join(dir, 'workspace.journal')).size / warmUp);
  const floorLine = Buffer.from(`${'x'.repeat(lineBytes - 1)}\n`);
  const fd = fs.openSync(path.join(dir, 'floor.log'), 'a');

  const renames = [];
  const appends = [];
  for (let index = 0; index < rounds; index += 1) {
    renames.push(await rename());
    appends.push(
      time(() => {
        fs.writeSync(fd, floorLine);
        fs.fsyncSync(fd);
      }),
    );
  }
  fs.closeSync(fd);

  const snapshotMb = (fs.statSync(path.join(dir, 'workspace.json')).size / 1e6).toFixed(1);
  console.log(`${state.entries.length} entries, workspace.json ${snapshotMb} MB, journal lines of ${lineBytes} bytes, ${rounds} rounds`);
  report('rename, median', median(renames), "fsync'd append, median", median(appends), 'within 3x');
  report('rename, 90th percentile', percentile(renames, 0.9), "fsync'd append, 90th percentile", percentile(appends, 0.9), 'within 3x');
});
