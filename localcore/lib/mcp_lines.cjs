'use strict';
// The stdio adapter's input: one JSON-RPC message a line, each at most `maxLineBytes`. A longer line is
// not kept; its bytes pass through a scanner that remembers only the top-level "id" of the object it
// holds, so that the refusal reaches the request that is waiting for it. Clients write the id where
// their serializer puts it: some first, the official SDK last, after the parameters.

const NEWLINE = 0x0a;
const QUOTE = 0x22;
const BACKSLASH = 0x5c;
// An id longer than this is no id a client waits under; the refusal then goes out with null.
const MAX_ID_BYTES = 1024;

// Follows a JSON text byte by byte (UTF-8 never puts a byte below 0x80 inside a multi-byte character, so
// the structural characters can be found in the bytes) and keeps the value of the last top-level "id"
// member while it is a string or a finite number.
class TopLevelIdScanner {
  constructor() {
    this.depth = 0;
    this.isObject = false;
    this.inString = false;
    this.escaped = false;
    this.expectKey = false;
    this.token = null; // bytes of the top-level key or value being read, up to MAX_ID_BYTES
    this.tokenIsKey = false;
    this.key = null;
    this.id = undefined;
  }

  // The id to answer under: undefined for an object without one (a notification, which nobody waits on),
  // null when none can be read.
  get answerId() {
    return this.isObject ? this.id : null;
  }

  push(bytes) {
    for (const byte of bytes) this.step(byte);
  }

  step(byte) {
    if (this.inString) {
      this.keep(byte);
      if (this.escaped) this.escaped = false;
      else if (byte === BACKSLASH) this.escaped = true;
      else if (byte === QUOTE) {
        this.inString = false;
        this.endToken();
      }
      return;
    }
    if (byte === QUOTE) {
      this.inString = true;
      this.startToken();
      this.keep(byte);
      return;
    }
    if (byte === 0x7b || byte === 0x5b) {
      // { or [
      if (this.depth === 0) this.isObject = byte === 0x7b;
      this.endToken();
      if (this.depth === 1 && this.isObject && !this.expectKey && this.key === 'id') this.id = null;
      this.depth += 1;
      if (this.depth === 1) this.expectKey = true;
      return;
    }
    if (byte === 0x7d || byte === 0x5d) {
      this.endToken();
      this.depth -= 1;
      return;
    }
    if (this.depth !== 1 || !this.isObject) return;
    if (byte === 0x3a) {
      // :
      this.endToken();
      this.expectKey = false;
    } else if (byte === 0x2c) {
      // ,
      this.endToken();
      this.expectKey = true;
    } else if (byte === 0x20 || byte === 0x09 || byte === 0x0d) {
      this.endToken();
    } else {
      // A number, true, false or null at the top level.
      if (this.token === null) this.startToken();
      this.keep(byte);
    }
  }

  startToken() {
    this.token = this.depth === 1 && this.isObject ? [] : null;
    this.tokenIsKey = this.expectKey;
  }

  keep(byte) {
    if (!this.token) return;
    if (this.token.length < MAX_ID_BYTES) this.token.push(byte);
    else this.token = undefined; // too long to be an id
  }

  endToken() {
    const { token } = this;
    this.token = null;
    if (token === null) return;
    const value = token === undefined ? undefined : parse(token);
    if (this.tokenIsKey) {
      this.key = value;
      return;
    }
    if (this.key !== 'id') return;
    this.id = typeof value === 'string' || (typeof value === 'number' && Number.isFinite(value)) ? value : null;
  }
}

function parse(bytes) {
  try {
    return JSON.parse(Buffer.from(bytes).toString('utf8'));
  } catch {
    return undefined;
  }
}

class McpLineReader {
  // `onLine(text)` for each line within the bound; `onOverflow(id)` when a longer one ends, with the id
  // of the request it held (TopLevelIdScanner.answerId).
  constructor(onLine, onOverflow, maxLineBytes) {
    this.onLine = onLine;
    this.onOverflow = onOverflow;
    this.maxLineBytes = maxLineBytes;
    this.parts = [];
    this.size = 0;
    this.scanner = null;
  }

  push(chunk) {
    let start = 0;
    while (start < chunk.length) {
      const newline = chunk.indexOf(NEWLINE, start);
      const end = newline === -1 ? chunk.length : newline;
      this.add(chunk.subarray(start, end));
      if (newline === -1) break;
      this.finishLine();
      start = newline + 1;
    }
  }

  // End of input: a last line without its newline is still a message.
  end() {
    if (this.size > 0 || this.scanner) this.finishLine();
  }

  add(piece) {
    if (piece.length === 0) return;
    this.size += piece.length;
    if (this.scanner) {
      this.scanner.push(piece);
      return;
    }
    if (this.size <= this.maxLineBytes) {
      // Copied: the caller may reuse its buffer.
      this.parts.push(Buffer.from(piece));
      return;
    }
    this.scanner = new TopLevelIdScanner();
    for (const part of this.parts) this.scanner.push(part);
    this.scanner.push(piece);
    this.parts = [];
  }

  finishLine() {
    const { scanner, parts } = this;
    this.parts = [];
    this.size = 0;
    this.scanner = null;
    if (scanner) this.onOverflow(scanner.answerId);
    else this.onLine(Buffer.concat(parts).toString('utf8'));
  }
}

module.exports = { McpLineReader, TopLevelIdScanner };
