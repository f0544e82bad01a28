'use strict';
const { describe, it, startCore, tempDir, removeDir, projectFixture, createEntry } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');

const lockFile = (dataDir) => path.join(dataDir, 'workspace.lock');

// Field 22 of /proc/PID/stat: when the process started, in ticks after boot.
function startTime(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  return stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19];
}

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

  it('keeps a lock whose process still runs, written with or without its start time', async (t) => {
    const boot = fs.readFileSync('/proc/sys/kernel/random/boot_id', 'utf8').trim();
    const cases = [
      ['with the start time', `${process.pid}\n${boot}\n${startTime(process.pid)}\n`],
      ['an older lock without one', `${process.pid}\n${boot}\n`],
    ];
    for (const [name, content] of cases) {
      const dataDir = tempDir();
      try {
        fs.writeFileSync(lockFile(dataDir), content);
        const core = startCore(t, { dataDir });
        assert.equal((await core.exited).code, 1, name);
        assert.match(core.stderr, new RegExp(`\\(core process ${process.pid}\\)`), name);
        assert.equal(fs.readFileSync(lockFile(dataDir), 'utf8'), content, name);
      } finally {
        removeDir(dataDir);
      }
    }
  });

  it('takes over a lock whose core is gone', async (t) => {
    const boot = fs.readFileSync('/proc/sys/kernel/random/boot_id', 'utf8').trim();
    const exited = spawnSync(process.execPath, ['-e', '']).pid;
    const cases = [
      ['a process that has ended', `${exited}\n${boot}\n`],
      ['a process of an earlier boot, whose id is in use now', `${process.pid}\nan-earlier-boot\n`],
      ['a lock that names no process', 'garbage'],
      ['a process id reused by a process started at another time', `${process.pid}\n${boot}\n1\n`],
      ['a process id of an earlier boot, with a start time', `${process.pid}\nan-earlier-boot\n${startTime(process.pid)}\n`],
      ['an older lock of a process that has ended', `${exited}\n${boot}\n`],
    ];
    for (const [name, content] of cases) {
      const dataDir = tempDir();
      try {
        fs.writeFileSync(lockFile(dataDir), content);
        const core = startCore(t, { dataDir });
        await core.snapshot();
        const [pid, lockBoot, start] = fs.readFileSync(lockFile(dataDir), 'utf8').split('\n');
        assert.deepEqual([pid, lockBoot, start], [String(core.child.pid), boot, startTime(core.child.pid)], name);
        assert.deepEqual(await core.stop(), { code: 0, signal: null }, name);
      } finally {
        removeDir(dataDir);
      }
    }
  });

  it('ends a stopped holder whose application is gone and takes the folder, and keeps one whose application runs', async (t) => {
    const boot = fs.readFileSync('/proc/sys/kernel/random/boot_id', 'utf8').trim();
    const alive = (pid) => {
      try {
        return !/^\S+ \(.*\) Z/.test(fs.readFileSync(`/proc/${pid}/stat`, 'utf8'));
      } catch {
        return false;
      }
    };
    // A holder left behind by an application that ended: its parent, the shell, is gone.
    const shell = spawnSync('sh', ['-c', 'sleep 300 >/dev/null 2>&1 & echo $!'], { encoding: 'utf8' });
    const orphan = Number(shell.stdout.trim());
    // A holder whose application is this test: it still runs.
    const kept = spawn('sleep', ['300'], { stdio: 'ignore' });
    try {
      process.kill(orphan, 'SIGSTOP');
      const cases = [
        ['a stopped holder whose application is gone', orphan, shell.pid, '1', true],
        ['a holder whose application runs', kept.pid, process.pid, startTime(process.pid), false],
      ];
      for (const [name, holder, parent, parentStart, takenOver] of cases) {
        const dataDir = tempDir();
        try {
          const content = `${holder}\n${boot}\n${startTime(holder)}\n${parent}\n${parentStart}\n`;
          fs.writeFileSync(lockFile(dataDir), content);
          const core = startCore(t, { dataDir });
          if (takenOver) {
            await core.snapshot();
            assert.equal(alive(holder), false, `${name}: the holder still runs`);
            const [pid, , , lockParent, lockParentStart] = fs.readFileSync(lockFile(dataDir), 'utf8').split('\n');
            assert.deepEqual(
              [pid, lockParent, lockParentStart],
              [String(core.child.pid), String(process.pid), startTime(process.pid)],
              `${name}: the lock names the new core and the process that started it`,
            );
            assert.deepEqual(await core.stop(), { code: 0, signal: null }, name);
          } else {
            assert.equal((await core.exited).code, 1, name);
            assert.match(core.stderr, new RegExp(`\\(core process ${holder}\\)\\. Quit the other copy`), name);
            assert.equal(alive(holder), true, `${name}: the holder was ended`);
            assert.equal(fs.readFileSync(lockFile(dataDir), 'utf8'), content, name);
          }
        } finally {
          removeDir(dataDir);
        }
      }
    } finally {
      for (const pid of [orphan, kept.pid]) {
        try {
          process.kill(pid, 'SIGKILL');
        } catch {
          // ended already
        }
      }
    }
  });

  it('leaves no file of its own behind when the disk is full', () => {
    const { FolderLock } = require('../lib/lock.cjs');
    const dataDir = tempDir();
    try {
      // The lock's first name is a way into /dev/full: writing it fails as on a full disk.
      fs.symlinkSync('/dev/full', `${lockFile(dataDir)}.${process.pid}`);
      assert.throws(() => new FolderLock(dataDir).acquire(), { code: 'ENOSPC' });
      assert.deepEqual(fs.readdirSync(dataDir), [], 'the lock left a file in the data folder');
    } finally {
      removeDir(dataDir);
    }
  });
});
