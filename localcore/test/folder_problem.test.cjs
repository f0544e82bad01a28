'use strict';
const { describe, it, startCore, tempDir, removeDir, coreInProcess } = require('../test-support/harness.cjs');
const { folderProblem } = require('../lib/folder_problem.cjs');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

// What a person must never be shown: the system's codes or its call names.
const RAW = /\bE[A-Z]{2,}\b|\(\d+\)|\bopen '|\bwrite '/;

describe('a data folder that cannot be written', () => {
  it('is told by cause, naming the folder and what to do, with no system codes', () => {
    const folder = '/data/kelm';
    const cases = [
      { code: 'ENOSPC', says: /disk that holds Kelm's data folder \/data\/kelm is full\. Free some space, then try again\./ },
      { code: 'EDQUOT', says: /is full\. Free some space/ },
      { code: 'EROFS', says: /cannot write to its data folder \/data\/kelm: the disk it is on is read-only\. Make it writable/ },
      { code: 'EACCES', says: /not allowed to write to its data folder \/data\/kelm\. Give your account write access/ },
      { code: 'EPERM', says: /not allowed to write to its data folder/ },
      { code: 'ENOTDIR', says: /data folder \/data\/kelm cannot be made: a file stands in its place/ },
      { code: 'EIO', says: /could not write to its data folder \/data\/kelm\. Check that it exists and can be written, then try again\./ },
    ];
    for (const c of cases) {
      const error = Object.assign(new Error(`${c.code}: ${c.code}: something, open '${folder}/x'`), { code: c.code });
      const text = folderProblem(error, folder, 'try again');
      assert.match(text, c.says, c.code);
      assert.doesNotMatch(text, RAW, c.code);
    }
  });

  it('refuses a change on a full disk in plain words and keeps none of it', (t) => {
    const dataDir = tempDir();
    try {
      const core = coreInProcess(dataDir);
      t.mock.method(fs, 'writeSync', () => {
        throw Object.assign(new Error('ENOSPC: no space left on device, write'), { code: 'ENOSPC' });
      });
      const reply = core.call('project.create', { name: 'Lost', timezone: 'UTC' });
      assert.equal(reply.ok, false);
      assert.match(reply.error.message, new RegExp(`^Kelm could not save the change\\. The disk that holds Kelm's data folder ${dataDir} is full\\.`));
      assert.doesNotMatch(reply.error.message, RAW);
      t.mock.restoreAll();
      assert.deepEqual(core.ok('system.snapshot', {}).projects, []);
      core.workspace.close();
    } finally {
      removeDir(dataDir);
    }
  });

  it('stops a core that cannot open it with one plain line naming the folder', async (t) => {
    const root = tempDir();
    try {
      // A file where the folder's parent should be: no one, root included, can make the folder.
      fs.writeFileSync(path.join(root, 'taken'), '');
      const dataDir = path.join(root, 'taken', 'kelm');
      const core = startCore(t, { dataDir });
      const { code } = await core.exited;
      assert.equal(code, 1);
      const lines = core.stderr.trim().split('\n');
      assert.equal(lines.length, 1, core.stderr);
      assert.match(lines[0], new RegExp(`^Kelm's data folder ${dataDir} cannot be made: a file stands in its place\\. Move that file away, then open Kelm again\\.$`));
      assert.doesNotMatch(lines[0], RAW);
    } finally {
      removeDir(root);
    }
  });
});
