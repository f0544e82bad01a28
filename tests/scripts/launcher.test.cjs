// The desktop entry and icons a bundle carries, and app-install.sh, which installs them into a person's
// application list: an entry written for the bundle being installed, and links to its icons.
'use strict';

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '../..');
const layOut = path.join(root, 'scripts/launcher-entry.sh');
const install = path.join(root, 'scripts/app-install.sh');
const name = 'app.corvanta.kelm';
const sizes = [16, 32, 48, 64, 128, 256];

function run(command, args, env = {}) {
  return spawnSync(command, args, { encoding: 'utf8', env: { ...process.env, ...env }, timeout: 60000 });
}

// The keys of the [Desktop Entry] group, values unescaped as strings.
function readEntry(file) {
  const entry = {};
  let group = '';
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const header = line.match(/^\[(.*)\]$/);
    if (header) group = header[1];
    const pair = line.match(/^([A-Za-z0-9-]+)=(.*)$/);
    if (pair && group === 'Desktop Entry') {
      entry[pair[1]] = pair[2].replace(/\\(.)/g, (whole, c) => ({ s: ' ', n: '\n', t: '\t', r: '\r', '\\': '\\' })[c] ?? whole);
    }
  }
  return entry;
}

// The arguments of an Exec value (already unescaped as a string), as a launcher splits them: its double
// quotes and backslash escapes first, then its field codes, of which an entry for a program that takes
// no files may hold only "%%" (a per cent sign).
function execArguments(value) {
  const args = [];
  let at = 0;
  while (at < value.length) {
    if (value[at] === ' ') { at += 1; continue; }
    let arg = '';
    if (value[at] === '"') {
      at += 1;
      while (at < value.length && value[at] !== '"') {
        if (value[at] === '\\' && '"`$\\'.includes(value[at + 1])) at += 1;
        arg += value[at];
        at += 1;
      }
      assert.equal(value[at], '"', `an unclosed quote in ${value}`);
      at += 1;
    } else {
      while (at < value.length && value[at] !== ' ') {
        assert.ok(!'"\'\\><~|&;$*?#()`'.includes(value[at]), `a reserved character outside quotes in ${value}`);
        arg += value[at];
        at += 1;
      }
    }
    assert.ok(!/%[^%]|%$/.test(arg.replace(/%%/g, '')), `a field code or a lone % in ${arg}`);
    args.push(arg.replace(/%%/g, '%'));
  }
  return args;
}

// The command a launcher runs, without the env that starts a program whose path GLib cannot take as is.
function launched(args) {
  return args[0] === '/usr/bin/env' ? args.slice(1) : args;
}

// Whether GLib, which GNOME's launchers use, takes an entry (it drops one whose program it cannot find).
// Read with its Python binding, without launching anything.
function glibTakes(file) {
  const script = [
    'import sys, gi',
    "gi.require_version('Gio', '2.0')",
    'from gi.repository import Gio',
    'try:',
    '    info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])',
    'except TypeError:',
    '    info = None',
    "print('taken' if info else 'dropped')",
  ].join('\n');
  const loaded = run('/usr/bin/python3', ['-c', script, file]);
  assert.equal(loaded.status, 0, `GLib's Python binding is not installed (python3-gi): ${loaded.stderr}`);
  return loaded.stdout.trim() === 'taken';
}

// A bundle with a program and its launcher files, under `parent`.
function bundleIn(parent) {
  const bundle = path.join(parent, 'Corvanta Kelm.app');
  fs.mkdirSync(path.join(bundle, 'Contents/MacOS'), { recursive: true });
  fs.writeFileSync(path.join(bundle, 'Contents/MacOS/kelm'), '#!/bin/sh\n', { mode: 0o755 });
  const laid = run('bash', [layOut, bundle]);
  assert.equal(laid.status, 0, laid.stderr);
  return bundle;
}

function pngSize(file) {
  const bytes = fs.readFileSync(file);
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG', `${file} is no PNG`);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

function validate(file) {
  const validated = run('desktop-file-validate', [file]);
  assert.equal(validated.error, undefined, 'desktop-file-validate is not installed (desktop-file-utils)');
  assert.equal(validated.status, 0, validated.stdout + validated.stderr);
  assert.equal(validated.stdout + validated.stderr, '', 'no warnings either');
  assert.ok(glibTakes(file), `GLib drops ${file}, so GNOME shows no launcher for it:\n${fs.readFileSync(file, 'utf8')}`);
}

// Copies a bundle as cp -a does, links (the runtime's) kept as links.
function copyBundle(from, to) {
  fs.mkdirSync(path.dirname(to), { recursive: true });
  const copied = run('cp', ['-a', from, to]);
  assert.equal(copied.status, 0, copied.stderr);
  return to;
}

// Installs `bundle` into a throwaway XDG_DATA_HOME and returns the installed entry's Exec arguments.
function installedExec(bundle, data) {
  const installed = run('bash', [install, bundle], { XDG_DATA_HOME: data });
  assert.equal(installed.status, 0, installed.stderr);
  const file = path.join(data, `applications/${name}.desktop`);
  validate(file);
  const entry = readEntry(file);
  assert.ok(fs.existsSync(entry.TryExec), `TryExec names ${entry.TryExec}, which is gone: the launcher is hidden`);
  return launched(execArguments(entry.Exec));
}

function checkEntry(bundle) {
  const file = path.join(bundle, 'Contents/Resources/kelm.desktop');
  validate(file);
  const entry = readEntry(file);
  const program = path.join(bundle, 'Contents/MacOS/kelm');
  assert.deepEqual(launched(execArguments(entry.Exec)), [program]);
  assert.equal(entry.TryExec, program);
  assert.equal(entry.Name, 'Corvanta Kelm');
  assert.equal(entry.Type, 'Application');
  assert.equal(entry.Icon, name);
  // The class Qt gives the main window on X11 is the application name.
  assert.equal(entry.StartupWMClass, 'Corvanta Kelm');
  return entry;
}

describe('the desktop entry of a bundle', () => {
  let scratch;
  before(() => { scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kelm-launcher-')); });
  after(() => fs.rmSync(scratch, { recursive: true, force: true }));

  const folders = [
    ['plain', 'apps'],
    ['with spaces', 'my apps'],
    ['with quotes, a dollar, a per cent and a backslash', 'we"ird \'x\' $HOME %f \\ ok'],
    ['with shell characters', 'a;b&c|d>e<f*g?h#i(j)k`l~m'],
    ['with non-ASCII letters', 'Ünïcødé'],
    ['with per cent signs alone', '100% done'],
    ['with what reads as field codes', '%f %U %% %'],
  ];
  for (const [label, folder] of folders) {
    it(`starts the program of a bundle in a folder ${label}`, () => {
      const parent = path.join(scratch, label.replace(/\W+/g, '-'), folder);
      fs.mkdirSync(parent, { recursive: true });
      checkEntry(bundleIn(parent));
    });
  }

  it('refuses a bundle path that no entry can hold', () => {
    const bundle = path.join(scratch, 'line\nbreak', 'Corvanta Kelm.app');
    fs.mkdirSync(path.join(bundle, 'Contents/MacOS'), { recursive: true });
    const laid = run('bash', [layOut, bundle]);
    assert.notEqual(laid.status, 0);
    assert.match(laid.stderr, /line break/);
    assert.ok(!fs.existsSync(path.join(bundle, 'Contents/Resources/kelm.desktop')));
  });

  it('carries the icon as SVG and as a PNG of each usual size', () => {
    const bundle = bundleIn(path.join(scratch, 'icons'));
    const icons = path.join(bundle, 'Contents/Resources/icons/hicolor');
    assert.match(fs.readFileSync(path.join(icons, `scalable/apps/${name}.svg`), 'utf8'), /<svg/);
    for (const size of sizes) {
      assert.deepEqual(pngSize(path.join(icons, `${size}x${size}/apps/${name}.png`)), [size, size]);
    }
  });
});

describe('app-install', () => {
  let scratch;
  before(() => { scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kelm-install-')); });
  after(() => fs.rmSync(scratch, { recursive: true, force: true }));

  function checkInstalled(bundle, data, output) {
    const resources = path.join(bundle, 'Contents/Resources');
    const entry = path.join(data, `applications/${name}.desktop`);
    assert.ok(!fs.lstatSync(entry).isSymbolicLink(), 'the installed entry is its own file, written for this bundle');
    validate(entry);
    const installed = readEntry(entry);
    const program = path.join(bundle, 'Contents/MacOS/kelm');
    assert.deepEqual(launched(execArguments(installed.Exec)), [program]);
    assert.equal(installed.TryExec, program);
    assert.deepEqual({ ...installed, Exec: '', TryExec: '' }, { ...readEntry(path.join(resources, 'kelm.desktop')), Exec: '', TryExec: '' },
      'the rest of the entry is the bundle\'s own');
    assert.ok(output.includes(entry), output);
    for (const size of [...sizes.map((s) => `${s}x${s}`), 'scalable']) {
      const file = `${name}.${size === 'scalable' ? 'svg' : 'png'}`;
      const icon = path.join(data, `icons/hicolor/${size}/apps/${file}`);
      assert.equal(fs.realpathSync(icon), fs.realpathSync(path.join(resources, `icons/hicolor/${size}/apps/${file}`)));
      assert.ok(output.includes(icon), `${icon} is named in\n${output}`);
    }
  }

  it('links the entry and icons into XDG_DATA_HOME, again without harm', () => {
    const bundle = bundleIn(path.join(scratch, 'built here'));
    const home = path.join(scratch, 'home-a');
    const data = path.join(scratch, 'data');
    for (let time = 0; time < 2; ++time) {
      const installed = run('bash', [install, bundle], { HOME: home, XDG_DATA_HOME: data });
      assert.equal(installed.status, 0, installed.stderr);
      checkInstalled(bundle, data, installed.stdout);
    }
    assert.ok(!fs.existsSync(home), 'nothing written outside the data folder');
  });

  it('starts the copy it installed once the bundle it was copied from is gone', () => {
    const original = bundleIn(path.join(scratch, 'built'));
    // The program says where it runs from, as the bundle's program finds its bundle.
    fs.writeFileSync(path.join(original, 'Contents/MacOS/kelm'), '#!/bin/sh\necho "$0 $*"\n', { mode: 0o755 });
    const copy = copyBundle(original, path.join(scratch, 'moved here', 'Corvanta Kelm.app'));
    const data = path.join(scratch, 'data-copy');
    const [program, ...rest] = installedExec(copy, data);
    fs.rmSync(path.dirname(original), { recursive: true, force: true });
    assert.deepEqual(rest, []);
    const started = run(program, ['--kelm-startup-check']);
    assert.equal(started.status, 0, `the launcher's program ${program} did not start: ${started.stderr}`);
    assert.equal(started.stdout, `${path.join(copy, 'Contents/MacOS/kelm')} --kelm-startup-check\n`);
  });

  it('installs a bundle whose path holds per cent signs with a command that starts it', () => {
    const original = bundleIn(path.join(scratch, '100% sure', '%f'));
    fs.writeFileSync(path.join(original, 'Contents/MacOS/kelm'), '#!/bin/sh\necho "$0 $*"\n', { mode: 0o755 });
    const data = path.join(scratch, 'data-per-cent');
    const installed = run('bash', [install, original], { XDG_DATA_HOME: data });
    assert.equal(installed.status, 0, installed.stderr);
    const file = path.join(data, `applications/${name}.desktop`);
    validate(file);
    const [command, ...args] = execArguments(readEntry(file).Exec);
    const started = run(command, [...args, '--kelm-startup-check']);
    assert.equal(started.status, 0, `the launcher's command ${command} ${args} did not start: ${started.stderr}`);
    assert.equal(started.stdout, `${path.join(original, 'Contents/MacOS/kelm')} --kelm-startup-check\n`);
  });

  it('replaces an entry that an earlier install linked into the bundle', () => {
    const bundle = bundleIn(path.join(scratch, 'linked before'));
    const data = path.join(scratch, 'data-linked');
    fs.mkdirSync(path.join(data, 'applications'), { recursive: true });
    const link = path.join(data, `applications/${name}.desktop`);
    fs.symlinkSync(path.join(bundle, 'Contents/Resources/kelm.desktop'), link);
    const before = fs.readFileSync(path.join(bundle, 'Contents/Resources/kelm.desktop'), 'utf8');
    const installed = run('bash', [install, bundle], { XDG_DATA_HOME: data });
    assert.equal(installed.status, 0, installed.stderr);
    checkInstalled(bundle, data, installed.stdout);
    assert.equal(fs.readFileSync(path.join(bundle, 'Contents/Resources/kelm.desktop'), 'utf8'), before,
      'the bundle\'s own entry is left as it was');
  });

  it('uses ~/.local/share without XDG_DATA_HOME', () => {
    const bundle = bundleIn(path.join(scratch, 'elsewhere'));
    const home = path.join(scratch, 'home-b');
    const env = { ...process.env, HOME: home };
    delete env.XDG_DATA_HOME;
    const installed = spawnSync('bash', [install, bundle], { encoding: 'utf8', env, timeout: 60000 });
    assert.equal(installed.status, 0, installed.stderr);
    checkInstalled(bundle, path.join(home, '.local/share'), installed.stdout);
  });

  it('says so when there is no laid-out bundle', () => {
    const data = path.join(scratch, 'data-none');
    const installed = run('bash', [install, path.join(scratch, 'missing/Corvanta Kelm.app')], { XDG_DATA_HOME: data });
    assert.notEqual(installed.status, 0);
    assert.match(installed.stderr, /no laid-out bundle .*npm run app:build/);
    assert.ok(!fs.existsSync(data));
  });
});

describe('the bundle the build lays out', () => {
  const bundle = process.env.KELM_BUNDLE || process.env.KELM_TEST_BUNDLE;
  function checkLaidOut() {
    assert.ok(bundle, 'KELM_BUNDLE names no bundle; run through CTest after npm test has laid it out');
    assert.ok(fs.existsSync(path.join(bundle, 'Contents/MacOS/kelm')), `no laid-out bundle at ${bundle}; run npm test`);
  }

  it('holds a valid desktop entry for its program', () => {
    checkLaidOut();
    checkEntry(bundle);
  });

  it('copied elsewhere and installed, starts from its launcher once the copy it came from is gone', () => {
    checkLaidOut();
    const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kelm-copied-'));
    try {
      const first = copyBundle(bundle, path.join(scratch, 'first', 'Corvanta Kelm.app'));
      const second = copyBundle(first, path.join(scratch, 'second place', 'Corvanta Kelm.app'));
      const [program, ...rest] = installedExec(second, path.join(scratch, 'data'));
      fs.rmSync(path.dirname(first), { recursive: true, force: true });
      assert.equal(program, path.join(second, 'Contents/MacOS/kelm'));
      const started = run(program, [...rest, '--kelm-startup-check']);
      assert.equal(started.status, 0, started.stderr);
      assert.equal(started.stdout, 'kelm-native-startup-ok\n');
    } finally {
      fs.rmSync(scratch, { recursive: true, force: true });
    }
  });
});
