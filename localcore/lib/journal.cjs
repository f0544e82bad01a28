'use strict';
// The journal: one line a change, appended and flushed to disk before the
// change is acknowledged. A line holds the records the change wrote, whole,
// the ids of those it removed and the settings it changed, so applying it
// again gives the same state. Each line carries the generation of the
// snapshot it follows; lines of an older generation are already in the
// snapshot (a compaction wrote the snapshot but was stopped before it could
// empty the journal) and are skipped.

const fs = require('node:fs');
const path = require('node:path');
const { fsyncDir } = require('./storage.cjs');
const { parseJson } = require('./text.cjs');

const JOURNAL_NAME = 'workspace.journal';

class Journal {
  constructor(file) {
    this.file = file;
    this.fd = null;
    this.size = 0;
    this.torn = false;
  }

  // Opens for appending after `validLength` bytes; anything after them (a
  // torn last line) is cut off so the next line starts clean.
  open(validLength) {
    const existed = fs.existsSync(this.file);
    this.fd = fs.openSync(this.file, 'a', 0o600);
    if (fs.fstatSync(this.fd).size !== validLength) {
      fs.ftruncateSync(this.fd, validLength);
      fs.fsyncSync(this.fd);
    }
    this.size = validLength;
    if (!existed) fsyncDir(path.dirname(this.file));
  }

  // Throws when the line could not be made durable; a partial write is cut
  // off again so that the journal still ends with a whole line.
  append(text) {
    const data = Buffer.from(`${text}\n`, 'utf8');
    if (this.torn) {
      fs.ftruncateSync(this.fd, this.size);
      this.torn = false;
    }
    try {
      let offset = 0;
      while (offset < data.length) offset += fs.writeSync(this.fd, data, offset, data.length - offset);
      fs.fsyncSync(this.fd);
    } catch (error) {
      try {
        fs.ftruncateSync(this.fd, this.size);
      } catch {
        // Cut off before the next line instead.
        this.torn = true;
      }
      throw error;
    }
    this.size += data.length;
  }

  // Empties the journal once a snapshot holds everything in it.
  reset() {
    fs.ftruncateSync(this.fd, 0);
    fs.fsyncSync(this.fd);
    this.size = 0;
  }

  close() {
    if (this.fd === null) return;
    fs.closeSync(this.fd);
    this.fd = null;
  }
}

// Reads the journal's lines. A last line without its newline, or one that
// does not parse, was being written when the core stopped: it was never
// acknowledged and is dropped. A damaged line before it is reported and
// skipped. `validLength` is where the whole lines end.
function readJournal(file) {
  let buffer;
  try {
    buffer = fs.readFileSync(file);
  } catch (error) {
    if (error.code === 'ENOENT') return { changes: [], validLength: 0, torn: false, damaged: [] };
    throw error;
  }
  const lines = [];
  let start = 0;
  while (start < buffer.length) {
    const newline = buffer.indexOf(0x0a, start);
    if (newline === -1) break;
    lines.push([start, newline]);
    start = newline + 1;
  }
  let validLength = start;
  let torn = start < buffer.length;
  const changes = [];
  const damaged = [];
  lines.forEach(([from, to], index) => {
    const change = parseChange(buffer.toString('utf8', from, to));
    if (change !== null) {
      changes.push(change);
    } else if (index === lines.length - 1) {
      torn = true;
      validLength = from;
    } else {
      damaged.push(index + 1);
    }
  });
  return { changes, validLength, torn, damaged };
}

function parseChange(text) {
  try {
    const value = parseJson(text);
    return value !== null && typeof value === 'object' && !Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

module.exports = { Journal, readJournal, JOURNAL_NAME };
