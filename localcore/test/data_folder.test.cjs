'use strict';
const { describe, it, startCore, tempDir, removeDir } = require('../test-support/harness.cjs');
const { defaultDataDir } = require('../lib/storage.cjs');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

// A home with a throwaway XDG_DATA_HOME beside it; `workspaces` says which folders already hold one.
function layout({ standard = false, xdg = false } = {}) {
  const root = tempDir();
  const home = path.join(root, 'home');
  const xdgHome = path.join(root, 'xdg');
  const standardDir = path.join(home, '.local', 'share', 'corvanta-kelm');
  const xdgDir = path.join(xdgHome, 'corvanta-kelm');
  for (const [dir, holds] of [[standardDir, standard], [xdgDir, xdg]]) {
    fs.mkdirSync(dir, { recursive: true });
    if (holds) fs.writeFileSync(path.join(dir, 'workspace.json'), '{}');
  }
  return { root, home, xdgHome, standardDir, xdgDir };
}

describe('the data folder', () => {
  it('follows KELM_DATA_DIR, then XDG_DATA_HOME, keeping a workspace already kept in ~/.local/share', () => {
    const cases = [
      { name: 'KELM_DATA_DIR wins', env: (l) => ({ HOME: l.home, XDG_DATA_HOME: l.xdgHome, KELM_DATA_DIR: path.join(l.root, 'dev') }), expect: (l) => path.join(l.root, 'dev') },
      { name: 'no XDG_DATA_HOME', env: (l) => ({ HOME: l.home }), expect: (l) => l.standardDir },
      { name: 'empty XDG_DATA_HOME', env: (l) => ({ HOME: l.home, XDG_DATA_HOME: '' }), expect: (l) => l.standardDir },
      { name: 'relative XDG_DATA_HOME is ignored', env: (l) => ({ HOME: l.home, XDG_DATA_HOME: 'share' }), expect: (l) => l.standardDir },
      { name: 'XDG_DATA_HOME on a new machine', env: (l) => ({ HOME: l.home, XDG_DATA_HOME: l.xdgHome }), expect: (l) => l.xdgDir },
      { name: 'a workspace at the old place stays in use', existing: { standard: true }, env: (l) => ({ HOME: l.home, XDG_DATA_HOME: l.xdgHome }), expect: (l) => l.standardDir },
      { name: 'a workspace under XDG_DATA_HOME wins over the old one', existing: { standard: true, xdg: true }, env: (l) => ({ HOME: l.home, XDG_DATA_HOME: l.xdgHome }), expect: (l) => l.xdgDir },
      { name: 'XDG_DATA_HOME naming ~/.local/share', existing: { standard: true }, env: (l) => ({ HOME: l.home, XDG_DATA_HOME: path.join(l.home, '.local', 'share') }), expect: (l) => l.standardDir },
    ];
    for (const c of cases) {
      const l = layout(c.existing);
      try {
        assert.equal(defaultDataDir(c.env(l)), c.expect(l), c.name);
      } finally {
        removeDir(l.root);
      }
    }
  });

  it('is where a core started without KELM_DATA_DIR keeps its workspace', async (t) => {
    const l = layout();
    try {
      const core = startCore(t, { dataDir: l.xdgDir, env: { HOME: l.home, XDG_DATA_HOME: l.xdgHome, KELM_DATA_DIR: '' } });
      await core.ok('project.create', { name: 'Where it lives', timezone: 'UTC' });
      await core.stop();
      assert.match(fs.readFileSync(path.join(l.xdgDir, 'workspace.json'), 'utf8'), /Where it lives/);
      assert.deepEqual(fs.readdirSync(l.standardDir), [], 'nothing was written to ~/.local/share');
    } finally {
      removeDir(l.root);
    }
  });
});
