'use strict';
// The line protocol: one JSON object a line in each direction. Requests carry
// "id", "method" and "params"; every request gets exactly one reply echoing
// its id, and events are objects with an "event" member.

const { randomUUID } = require('node:crypto');
const { parseJson } = require('./text.cjs');

const PROTOCOL_VERSION = 1;

// A refusal meant for the owner: its message is shown as it is.
class CoreError extends Error {
  constructor(message) {
    super(message);
    this.name = 'CoreError';
  }
}

// A line longer than this can only be garbage or an attack on our memory; it
// is dropped and answered with an error once its end arrives.
const MAX_LINE_BYTES = 64 * 1024 * 1024;
const NEWLINE = 0x0a;

// Splits a byte stream into lines without decoding partial UTF-8 sequences.
class LineSplitter {
  constructor(onLine, { onOverflow = () => {}, maxLineBytes = MAX_LINE_BYTES } = {}) {
    this.onLine = onLine;
    this.onOverflow = onOverflow;
    this.maxLineBytes = maxLineBytes;
    this.parts = [];
    this.size = 0;
    this.discarding = false;
  }

  push(chunk) {
    let start = 0;
    for (;;) {
      const newline = chunk.indexOf(NEWLINE, start);
      if (newline === -1) break;
      const piece = chunk.subarray(start, newline);
      start = newline + 1;
      if (this.discarding) {
        this.discarding = false;
        this.reset();
        this.onOverflow();
        continue;
      }
      const line = this.parts.length ? Buffer.concat([...this.parts, piece]) : piece;
      this.reset();
      this.onLine(line.toString('utf8'));
    }
    if (start < chunk.length && !this.discarding) {
      const rest = chunk.subarray(start);
      this.size += rest.length;
      if (this.size > this.maxLineBytes) {
        this.discarding = true;
        this.reset();
      } else {
        // Copy: the caller may reuse its buffer.
        this.parts.push(Buffer.from(rest));
      }
    }
  }

  // End of input: a last line without its newline is still a request.
  end() {
    if (this.discarding) {
      this.discarding = false;
      this.reset();
      this.onOverflow();
      return;
    }
    if (this.size > 0) {
      const line = Buffer.concat(this.parts);
      this.reset();
      this.onLine(line.toString('utf8'));
    }
  }

  reset() {
    this.parts = [];
    this.size = 0;
  }
}

function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// From a line that is not JSON, try to recover the id so the sender is not
// left waiting for a reply that never comes.
function salvageId(line) {
  const match = /"id"\s*:\s*"((?:[^"\\]|\\.){1,200})"/.exec(line);
  if (!match) return null;
  try {
    return JSON.parse(`"${match[1]}"`);
  } catch {
    return null;
  }
}

// Returns { id, method, params } for a well-formed request, { id, error } for
// a line that deserves an error reply, or null for a blank line.
function readRequest(line) {
  if (line.trim() === '') return null;
  let value;
  try {
    // Half a character in a request would be stored and refused by every later reader.
    value = parseJson(line);
  } catch {
    return { id: salvageId(line), error: 'Kelm could not read a request: the line is not valid JSON.' };
  }
  if (!isPlainObject(value)) {
    return { id: null, error: 'Kelm could not read a request: a request must be a JSON object.' };
  }
  const id = typeof value.id === 'string' || typeof value.id === 'number' ? value.id : null;
  if (id === null) {
    return { id: null, error: 'Kelm could not read a request: it has no "id".' };
  }
  if (value.version !== undefined && value.version !== PROTOCOL_VERSION) {
    return {
      id,
      error: `This core speaks protocol version ${PROTOCOL_VERSION}, but the request asked for version ${JSON.stringify(value.version)}. Update Kelm so both sides match.`,
    };
  }
  if (typeof value.method !== 'string' || value.method === '') {
    return { id, error: 'Kelm could not read a request: it has no "method".' };
  }
  let params = value.params;
  if (params === undefined || params === null) params = {};
  if (!isPlainObject(params)) {
    return { id, error: `The parameters of "${value.method}" must be a JSON object.` };
  }
  // A repeat of a request whose answer the sender never got names that request's id as its key.
  if (value.key !== undefined && typeof value.key !== 'string') {
    return { id, error: 'Kelm could not read a request: its "key" must be text.' };
  }
  const request = { id, method: value.method, params };
  if (typeof value.key === 'string') request.key = value.key;
  return request;
}

// A list whose items are JSON already encoded as UTF-8: a reply carrying
// thousands of stored records splices their kept encodings in instead of
// encoding them all again. While a line is encoded, each list stands in as a
// token no text can hold, and is found again by it.
let encodingLists = null;

class EncodedList {
  constructor(items) {
    this.items = items;
    this.token = `\u0000${randomUUID()}\u0000`;
  }

  toJSON() {
    encodingLists?.push(this);
    return this.token;
  }
}

// The message as one line of UTF-8 bytes, made in one buffer: a snapshot's
// line runs to megabytes, and every extra copy or call per item shows.
function encodeLine(message) {
  const lists = [];
  encodingLists = lists;
  let text;
  try {
    text = JSON.stringify(message);
  } finally {
    encodingLists = null;
  }
  if (lists.length === 0) return Buffer.from(`${text}\n`, 'utf8');
  const pieces = [];
  let size = 0;
  let from = 0;
  for (const list of lists) {
    const token = JSON.stringify(list.token);
    const at = text.indexOf(token, from);
    const before = Buffer.from(text.slice(from, at), 'utf8');
    pieces.push(before, list);
    size += before.length + listSize(list.items);
    from = at + token.length;
  }
  const rest = Buffer.from(`${text.slice(from)}\n`, 'utf8');
  pieces.push(rest);
  size += rest.length;
  const bytes = borrowLine(size);
  let offset = 0;
  for (const piece of pieces) {
    if (piece instanceof EncodedList) {
      offset = joinItems(piece.items, bytes, offset);
    } else {
      bytes.set(piece, offset);
      offset += piece.length;
    }
  }
  return bytes;
}

// A snapshot's line is made in a buffer kept from one reply to the next:
// filling fresh megabytes for every reply costs several times more than
// filling memory already in use. The writer gives the line back
// (`returnLine`) once it is written; a line never given back is simply
// left to the collector.
const LENT_FROM = 1024 * 1024;
let spare = null;
const lent = new WeakMap();

function borrowLine(size) {
  if (size < LENT_FROM) return Buffer.allocUnsafe(size);
  let whole = spare;
  spare = null;
  if (whole === null || whole.length < size) whole = Buffer.allocUnsafeSlow(Math.ceil(size * 1.25));
  const line = whole.subarray(0, size);
  lent.set(line, whole);
  return line;
}

function returnLine(line) {
  const whole = lent.get(line);
  if (whole === undefined) return;
  lent.delete(line);
  if (spare === null || spare.length < whole.length) spare = whole;
}

function listSize(items) {
  let size = 2 + Math.max(0, items.length - 1);
  for (const item of items) size += item.length;
  return size;
}

const OPEN = 0x5b;
const COMMA = 0x2c;
const CLOSE = 0x5d;

// Writes the items as a JSON array into `bytes` at `offset`; returns the
// offset after it.
function joinItems(items, bytes, offset) {
  let at = offset;
  bytes[at++] = OPEN;
  for (let index = 0; index < items.length; index += 1) {
    if (index > 0) bytes[at++] = COMMA;
    const item = items[index];
    bytes.set(item, at);
    at += item.length;
  }
  bytes[at++] = CLOSE;
  return at;
}

function okReply(id, result) {
  return { id, ok: true, result: result === undefined ? {} : result };
}

function errorReply(id, message) {
  return { id, ok: false, error: { message: String(message) } };
}

function eventLine(name, members = {}) {
  return { ...members, event: name };
}

module.exports = {
  PROTOCOL_VERSION,
  CoreError,
  EncodedList,
  encodeLine,
  returnLine,
  LineSplitter,
  MAX_LINE_BYTES,
  isPlainObject,
  readRequest,
  okReply,
  errorReply,
  eventLine,
};
