'use strict';
const { describe, it, startCore, tempDir, removeDir, projectFixture, createEntry } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const lockFile = (dataDir) => path.join(dataDir, 'workspace.lock');

describe('one core a data folder', () => {
  it('stops a second core with a message and leaves the first core and its files alone', async (t) => {
    const dataDir = tempDir();
    try {
      const first = startCore(t, { dataDir });
      const { features } = await projectFixture(first);
      // A snapshot rewrite the first core has in progress.
      const temp = path.join(dataDir, `workspace.json.tmp-${first.child.pid}`);
      fs.writeFileSync(temp, '{"half":');

      const second = startCore(t, { dataDir });
      const answered = await second.call('system.snapshot').then(() => true, () => false);
      if (answered) second.kill();
      assert.equal(answered, false, 'the second core does not serve the folder');
      assert.equal((await second.exited).code, 1);
      assert.match(second.stderr, new RegExp(`already open with the data folder .+ \\(core process ${first.child.pid}\\)\\. Quit the other copy`));
      assert.ok(fs.existsSync(temp), 'the other core’s temporary file is still there');

      fs.rmSync(temp);
      await createEntry(first, features, 'Still saved');
      await first.stop();
      assert.ok(!fs.existsSync(lockFile(dataDir)), 'a clean exit frees the folder');
    } finally {
      removeDir(dataDir);
    }
  });

  it('takes over a lock whose core is gone', async (t) => {
    const boot = fs.readFileSync('/proc/sys/kernel/random/boot_id', 'utf8').trim();
    const exited = spawnSync(process.execPath, ['-e', '']).pid;
    const cases = [
      ['a process that has ended', `${exited}\n${boot}\n`],
      ['a process of an earlier boot, whose id is in use now', `${process.pid}\nan-earlier-boot\n`],
      ['a lock that names no process', 'garbage'],
    ];
    for (const [name, content] of cases) {
      const dataDir = tempDir();
      try {
        fs.writeFileSync(lockFile(dataDir), content);
        const core = startCore(t, { dataDir });
        await core.snapshot();
        assert.equal(fs.readFileSync(lockFile(dataDir), 'utf8').split('\n')[0], String(core.child.pid), name);
        assert.deepEqual(await core.stop(), { code: 0, signal: null }, name);
      } finally {
        removeDir(dataDir);
      }
    }
  });
});
