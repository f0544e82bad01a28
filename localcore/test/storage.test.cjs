'use strict';
const { describe, it, startCore, tempDir, removeDir, projectFixture, readWorkspace } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { randomUUID } = require('node:crypto');
const { writeFileAtomic } = require('../lib/storage.cjs');
const { createCore } = require('../lib/runtime.cjs');

const withoutClock = ({ serverTime, velocity, ...rest }) => rest;

describe('atomic writes', () => {
  it('replaces the file whole and leaves no temporary file behind', () => {
    const dir = tempDir();
    try {
      const file = path.join(dir, 'doc.json');
      writeFileAtomic(file, '{"a":1}');
      writeFileAtomic(file, '{"a":2}');
      assert.equal(fs.readFileSync(file, 'utf8'), '{"a":2}');
      assert.deepEqual(fs.readdirSync(dir), ['doc.json']);
    } finally {
      removeDir(dir);
    }
  });
});

describe('persistence', () => {
  it('brings back every change after a restart and continues its counters', async (t) => {
    const dataDir = tempDir();
    try {
      const core = startCore(t, { dataDir });
      const { project, features } = await projectFixture(core);
      const entry = await core.ok('entry.create', { id: randomUUID(), collectionId: features.id, title: 'Kept', parentId: null, beforeId: null, placement: 'backlog' });
      await core.ok('entry.update', { id: entry.id, expectedRevision: entry.revision, title: 'Kept', notes: 'Across restarts' });
      await core.ok('access.set', { enabled: false });
      const before = await core.snapshot(project.id);
      await core.stop();

      const again = startCore(t, { dataDir });
      const after = await again.snapshot();
      assert.deepEqual(withoutClock(after), withoutClock(before));
      await again.ok('collection.create', { projectId: project.id, name: 'Later' });
      const later = await again.snapshot();
      assert.equal(later.seq, before.seq + 1);
      assert.equal(later.activity[0].id, before.activity[0].id + 1, 'activity ids are never reused');
      await again.stop();
    } finally {
      removeDir(dataDir);
    }
  });

  it('moves an unreadable data file aside with a message and starts empty', async (t) => {
    for (const content of ['{"projects": [', '[]', '{"entries": "not a list"}', '{"entries": [null]}']) {
      const dataDir = tempDir();
      try {
        fs.writeFileSync(path.join(dataDir, 'workspace.json'), content);
        const core = startCore(t, { dataDir });
        const snapshot = await core.snapshot();
        assert.deepEqual(snapshot.projects, []);
        await core.ok('project.create', { name: 'Fresh', timezone: 'UTC' });
        await core.stop();
        assert.match(core.stderr, /could not read its data file .*workspace\.json .*It was moved to /);
        const aside = fs.readdirSync(dataDir).filter((name) => name.startsWith('workspace.json.unreadable-'));
        assert.equal(aside.length, 1, content);
        assert.equal(fs.readFileSync(path.join(dataDir, aside[0]), 'utf8'), content, 'the old file is kept as it was');
        assert.equal(readWorkspace(dataDir).projects[0].name, 'Fresh');
      } finally {
        removeDir(dataDir);
      }
    }
  });

  it('refuses to start on data from a newer core and leaves it untouched', async (t) => {
    const dataDir = tempDir();
    try {
      const file = path.join(dataDir, 'workspace.json');
      fs.writeFileSync(file, '{"format": 99, "projects": []}');
      const core = startCore(t, { dataDir });
      const { code } = await core.exited;
      assert.equal(code, 1);
      assert.match(core.stderr, /newer version of Kelm/);
      assert.equal(fs.readFileSync(file, 'utf8'), '{"format": 99, "projects": []}');
    } finally {
      removeDir(dataDir);
    }
  });

  it('clears temporary files a killed core left behind', async (t) => {
    const dataDir = tempDir();
    try {
      fs.writeFileSync(path.join(dataDir, 'workspace.json.tmp-12345'), '{"half":');
      const core = startCore(t, { dataDir });
      await core.snapshot();
      await core.stop();
      assert.deepEqual(fs.readdirSync(dataDir).filter((name) => name.includes('.tmp-')), []);
    } finally {
      removeDir(dataDir);
    }
  });

  it('answers a change it could not save with an error and keeps none of it', (t) => {
    const dataDir = tempDir();
    try {
      const lines = [];
      const { dispatcher, workspace } = createCore({ dataDir, write: (text) => lines.push(JSON.parse(text)), log: () => {} });
      const request = (id, method, params) => dispatcher.handleLine(JSON.stringify({ version: 1, id, method, params }));
      // The disk fills up halfway through the change's line.
      const write = fs.writeSync;
      const full = t.mock.method(fs, 'writeSync', (fd, data, offset = 0, length = data.length - offset) => {
        write(fd, data, offset, Math.floor(length / 2));
        throw Object.assign(new Error('no space left on device'), { code: 'ENOSPC' });
      });
      request('1', 'project.create', { name: 'Lost', timezone: 'UTC' });
      assert.equal(lines.at(-1).ok, false);
      assert.match(lines.at(-1).error.message, /could not save the change\. The disk that holds Kelm's data folder .* is full/);
      assert.ok(!lines.some((line) => line.event === 'changed'));
      request('2', 'system.snapshot', {});
      assert.deepEqual(lines.at(-1).result.projects, []);

      full.mock.restore();
      request('3', 'project.create', { name: 'Saved', timezone: 'UTC' });
      assert.equal(lines.at(-2).ok, true);
      assert.deepEqual(lines.at(-1), { event: 'changed' });
      // The half-written line was cut off: the journal reads whole.
      assert.deepEqual(readWorkspace(dataDir).projects.map((project) => project.name), ['Saved']);
      workspace.close();
    } finally {
      removeDir(dataDir);
    }
  });
});
