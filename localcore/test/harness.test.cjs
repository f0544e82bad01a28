'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { describe, it, tempDir, removeDir } = require('../test-support/harness.cjs');

const FIXTURE = path.join(__dirname, '..', 'test-support', 'fixtures', 'stray-cores.cjs');
// Far beyond what the fixture needs; only a runner that hangs reaches it.
const HANG_MS = 60000;

// Gone, or a zombie nobody has reaped yet: either way it runs no more.
function running(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}

describe('the test harness', () => {
  it('stops the cores of a failing, throwing or timed-out test, and the runner ends', async () => {
    const dir = tempDir();
    const pids = path.join(dir, 'pids');
    fs.writeFileSync(pids, '');
    // Without the outer runner's variables the child is a runner of its own.
    const { NODE_TEST_CONTEXT, ...env } = process.env;
    const runner = spawn(process.execPath, ['--test', FIXTURE], {
      env: { ...env, KELM_STRAY_PIDS: pids, KELM_TEST_TIMEOUT_MS: '3000' },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let output = '';
    runner.stdout.on('data', (text) => {
      output += text;
    });
    runner.stderr.on('data', (text) => {
      output += text;
    });
    let timer;
    try {
      const ended = await new Promise((resolve) => {
        timer = setTimeout(() => resolve(null), HANG_MS);
        runner.on('exit', (code) => resolve({ code }));
      });
      assert.notEqual(ended, null, `the runner hung:\n${output}`);
      assert.notEqual(ended.code, 0, 'the failures are reported');
      assert.match(output, /# fail 2\n# cancelled 1\n/);
      assert.match(output, /timed out after 3000ms/);
      const started = fs.readFileSync(pids, 'utf8').split('\n').filter(Boolean).map(Number);
      assert.equal(started.length, 4, output);
      assert.deepEqual(started.filter(running), [], 'no core outlives its tests');
    } finally {
      clearTimeout(timer);
      runner.kill('SIGKILL');
      for (const pid of fs.readFileSync(pids, 'utf8').split('\n').filter(Boolean).map(Number)) {
        try {
          process.kill(pid, 'SIGKILL');
        } catch {
          // Already gone.
        }
      }
      removeDir(dir);
    }
  });
});
