'use strict';
// "system.snapshot" of a 20,000-entry workspace, timed to the last byte of
// its reply, beside its floor: JSON.stringify of the same stored state in
// this process. Measured alternately; each round renames an entry first, as
// the application refreshes after each change.
//
//   node localcore/bench/snapshot.cjs [rounds]

const { benchmark, time, median, report } = require('./common.cjs');
const { readStoredState } = require('../lib/workspace.cjs');

benchmark(async ({ core, dir, project, state: fixture }) => {
  const rounds = Number(process.argv[2]) || 15;
  const state = readStoredState(dir);
  const params = { projectId: project.id };
  const renamed = fixture.entries[fixture.entries.length - 1];
  let forecasts = 0;
  for (let index = 0; index < 3; index += 1) {
    forecasts = (await core.call('system.snapshot', params)).forecasts.length;
    JSON.stringify(state);
  }
  let bytes = 0;
  const snapshots = [];
  const floors = [];
  for (let index = 0; index < rounds; index += 1) {
    const title = `Renamed ${index}`;
    await core.call('entry.rename', { id: renamed.id, expectedTitle: renamed.title, title });
    renamed.title = title;
    const { line, ms } = await core.timed('system.snapshot', params);
    bytes = line.length;
    snapshots.push(ms);
    floors.push(time(() => JSON.stringify(state)));
  }
  console.log(`${state.entries.length} entries, ${forecasts} forecasts, reply ${(bytes / 1e6).toFixed(1)} MB, ${rounds} rounds`);
  report('system.snapshot to last byte, median', median(snapshots), 'JSON.stringify(state), median', median(floors), 'within 1.5x');
});
