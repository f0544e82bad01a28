'use strict';
// Whole files in the data folder (the snapshot, records set aside). Every
// write goes to a temporary file that is flushed to disk and then renamed over
// the old one, and the folder itself is flushed so the rename survives a power
// cut: a reader (or a restart after kill -9) sees either the old or the new
// content, never a mix.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { parseJson } = require('./text.cjs');

const FOLDER_NAME = 'corvanta-kelm';

// Whether a folder holds a workspace: its snapshot or its journal.
function holdsWorkspace(dir) {
  return ['workspace.json', 'workspace.journal'].some((name) => fs.existsSync(path.join(dir, name)));
}

// KELM_DATA_DIR when set; otherwise corvanta-kelm under XDG_DATA_HOME (taken only when absolute, as a relative
// one names no fixed place) or ~/.local/share. A workspace already kept in ~/.local/share stays in use
// while the XDG_DATA_HOME folder holds none, so that setting the variable does not seem to lose it.
// The application works the folder out the same way to tell agents where it is
// (DevelopmentContext::coreDataDirectory); its test runs this one over each of its cases.
function defaultDataDir(env = process.env) {
  const configured = env.KELM_DATA_DIR;
  if (configured && configured.trim() !== '') return path.resolve(configured);
  const home = env.HOME && path.isAbsolute(env.HOME) ? env.HOME : os.homedir();
  const standard = path.join(home, '.local', 'share', FOLDER_NAME);
  const base = env.XDG_DATA_HOME;
  if (!base || !path.isAbsolute(base)) return standard;
  const chosen = path.join(base, FOLDER_NAME);
  if (chosen !== standard && !holdsWorkspace(chosen) && holdsWorkspace(standard)) return standard;
  return chosen;
}

function ensureDir(dir) {
  fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
}

function fsyncDir(dir) {
  let fd;
  try {
    fd = fs.openSync(dir, 'r');
    fs.fsyncSync(fd);
  } catch (error) {
    // Some file systems refuse to sync a directory; the rename itself is done.
    if (error.code !== 'EINVAL' && error.code !== 'EISDIR' && error.code !== 'EPERM') throw error;
  } finally {
    if (fd !== undefined) fs.closeSync(fd);
  }
}

function tempPathFor(file) {
  return `${file}.tmp-${process.pid}`;
}

function writeFileAtomic(file, text) {
  const tmp = tempPathFor(file);
  const data = Buffer.from(text, 'utf8');
  let fd;
  try {
    fd = fs.openSync(tmp, 'w', 0o600);
    let offset = 0;
    while (offset < data.length) offset += fs.writeSync(fd, data, offset, data.length - offset);
    fs.fsyncSync(fd);
    fs.closeSync(fd);
    fd = undefined;
    fs.renameSync(tmp, file);
  } catch (error) {
    if (fd !== undefined) {
      try {
        fs.closeSync(fd);
      } catch {
        // Already failing; the original error is the one to report.
      }
    }
    try {
      fs.unlinkSync(tmp);
    } catch {
      // Nothing to clean up.
    }
    throw error;
  }
  fsyncDir(path.dirname(file));
}

// Temporary files left by a process that was killed mid-write hold nothing
// that was acknowledged, so they can go.
function removeStaleTemps(file) {
  const dir = path.dirname(file);
  const prefix = `${path.basename(file)}.tmp-`;
  let names;
  try {
    names = fs.readdirSync(dir);
  } catch {
    return;
  }
  for (const name of names) {
    if (name.startsWith(prefix)) {
      try {
        fs.unlinkSync(path.join(dir, name));
      } catch {
        // Another process may own it; leave it.
      }
    }
  }
}

// Returns { missing: true }, { value } or { error } (text that does not parse).
function readJsonFile(file) {
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (error) {
    if (error.code === 'ENOENT') return { missing: true };
    throw error;
  }
  try {
    return { value: parseJson(text) };
  } catch (error) {
    return { error: error.message };
  }
}

// Keeps a file we cannot read for the owner to inspect instead of writing
// over it.
function moveAside(file, now = new Date()) {
  const stamp = now.toISOString().replace(/[:.]/g, '-');
  let target = `${file}.unreadable-${stamp}`;
  for (let n = 2; fs.existsSync(target); n += 1) target = `${file}.unreadable-${stamp}-${n}`;
  fs.renameSync(file, target);
  fsyncDir(path.dirname(file));
  return target;
}

module.exports = {
  defaultDataDir,
  ensureDir,
  fsyncDir,
  writeFileAtomic,
  removeStaleTemps,
  readJsonFile,
  moveAside,
};
