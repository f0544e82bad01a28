'use strict';
// One core a data folder. The lock file holds the owner's process id, the
// boot it runs in and the process's start time; it appears whole or not at
// all because it is written under another name first and then linked into
// place, which fails when the lock already exists. A lock whose process is
// gone is taken over, and so is one of an earlier boot or whose process id
// now belongs to a process started at another time: process ids are reused.
// A lock written without a start time is judged by its process id alone.
// The lock also names the process that started the core (its application)
// and that one's start time. A core whose application is gone serves nobody
// and never lets go by itself when it was stopped: the next core ends it and
// takes the folder, so that nobody is asked to quit a copy that does not exist.

const fs = require('node:fs');
const path = require('node:path');

const LOCK_NAME = 'workspace.lock';

class FolderLockedError extends Error {
  constructor(dir, pid) {
    super(
      `Kelm is already open with the data folder ${dir} (core process ${pid}). Quit the other copy of Kelm, then try again.`,
    );
    this.name = 'FolderLockedError';
  }
}

function bootId() {
  try {
    return fs.readFileSync('/proc/sys/kernel/random/boot_id', 'utf8').trim();
  } catch {
    return '';
  }
}

// Fields 3 and on of /proc/PID/stat; null when it cannot be read (the
// process is gone, or there is no /proc).
function statFields(pid) {
  let stat;
  try {
    stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  } catch {
    return null;
  }
  // The command name, field 2, is in parentheses and may hold spaces.
  return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
}

// The start time of a process, in clock ticks after boot (field 22 of
// /proc/PID/stat), as text; '' when it cannot be read.
function startTime(pid) {
  return statFields(pid)?.[22 - 3] ?? '';
}

// A process that has ended and waits only to be reaped (field 3 is Z).
function ended(pid) {
  return statFields(pid)?.[0] === 'Z';
}

// { pid, boot, start } from a lock file; null when it is gone; pid null when
// it holds no process id.
function readHolder(file) {
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (error) {
    if (error.code === 'ENOENT') return null;
    throw error;
  }
  const [pidText = '', boot = '', start = '', parentText = '', parentStart = ''] = text.split('\n');
  const id = (value) => {
    const number = Number(value);
    return Number.isSafeInteger(number) && number > 0 ? number : null;
  };
  const ticks = (value) => (/^\d+$/.test(value) ? value : '');
  return { pid: id(pidText), boot, start: ticks(start), parent: id(parentText), parentStart: ticks(parentStart) };
}

function isRunning(holder, boot) {
  if (!holder || holder.pid === null || holder.pid === process.pid) return false;
  if (ended(holder.pid)) return false;
  if (holder.boot !== '' && boot !== '' && holder.boot !== boot) return false;
  if (holder.start !== '' && holder.boot !== '' && holder.boot === boot) {
    const now = startTime(holder.pid);
    // Without /proc only the process id is left to go by.
    if (now !== '' || fs.existsSync('/proc/self/stat')) return now === holder.start;
  }
  try {
    process.kill(holder.pid, 0);
    return true;
  } catch (error) {
    return error.code === 'EPERM';
  }
}

// Whether a running holder's application is gone: the lock names it, in this
// boot, and no process of that id and start time is left.
function isOrphaned(holder, boot) {
  if (holder.parent === null || holder.parentStart === '' || holder.boot === '' || holder.boot !== boot) return false;
  return startTime(holder.parent) !== holder.parentStart || ended(holder.parent);
}

// Ends a holder whose application is gone: a kill ends a stopped process
// too. Waits until the system says it has ended, for at most a few seconds.
function endOrphan(holder) {
  try {
    process.kill(holder.pid, 'SIGKILL');
  } catch (error) {
    if (error.code !== 'ESRCH') return false;
  }
  const pause = new Int32Array(new SharedArrayBuffer(4));
  for (let waited = 0; waited < 5000; waited += 10) {
    if (startTime(holder.pid) !== holder.start || ended(holder.pid)) return true;
    Atomics.wait(pause, 0, 0, 10);
  }
  return false;
}

class FolderLock {
  constructor(dir) {
    this.dir = dir;
    this.file = path.join(dir, LOCK_NAME);
    this.held = false;
  }

  acquire() {
    const boot = bootId();
    const mine = `${this.file}.${process.pid}`;
    try {
      // Inside the clean-up: a full disk fails the write after the file was made.
      const parent = process.ppid;
      fs.writeFileSync(mine, `${process.pid}\n${boot}\n${startTime(process.pid)}\n${parent}\n${startTime(parent)}\n`, {
        mode: 0o600,
      });
      for (let attempt = 0; attempt < 5; attempt += 1) {
        try {
          fs.linkSync(mine, this.file);
          this.held = true;
          return;
        } catch (error) {
          if (error.code !== 'EEXIST') throw error;
        }
        const holder = readHolder(this.file);
        if (isRunning(holder, boot) && !(isOrphaned(holder, boot) && endOrphan(holder)))
          throw new FolderLockedError(this.dir, holder.pid);
        this.takeOverStale(boot);
      }
      throw new Error(`Kelm could not take the lock ${this.file}: other programs keep changing it.`);
    } finally {
      fs.rmSync(mine, { force: true });
    }
  }

  // Moves the stale lock out of the way first and looks again at what was
  // moved: a core starting at the same moment may have replaced it already,
  // and its fresh lock goes back.
  takeOverStale(boot) {
    const moved = `${this.file}.stale-${process.pid}`;
    try {
      fs.renameSync(this.file, moved);
    } catch (error) {
      if (error.code === 'ENOENT') return;
      throw error;
    }
    const holder = readHolder(moved);
    if (isRunning(holder, boot)) {
      try {
        fs.linkSync(moved, this.file);
      } catch {
        // Someone holds the folder again; the next attempt finds out who.
      }
    }
    fs.rmSync(moved, { force: true });
  }

  release() {
    if (!this.held) return;
    this.held = false;
    const holder = readHolder(this.file);
    if (holder && holder.pid === process.pid) fs.rmSync(this.file, { force: true });
  }
}

module.exports = { FolderLock, FolderLockedError };
