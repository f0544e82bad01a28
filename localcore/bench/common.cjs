'use strict';
// Shared by the benchmarks: a data folder holding a large workspace, a core
// started on it as the application starts one, and a client that times a
// request to the last byte of its reply (decoding the reply is the
// application's cost, not the core's).

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { randomUUID } = require('node:crypto');
const { largeWorkspace } = require('../test-support/large.cjs');

const CORE = path.join(__dirname, '..', 'core.cjs');

// Benchmarks need a real disk: a temporary folder in memory makes fsync free.
function benchDir() {
  const base = process.env.KELM_BENCH_DIR || os.tmpdir();
  return fs.mkdtempSync(path.join(base, 'kelm-bench-'));
}

function prepare(options) {
  const dir = benchDir();
  const fixture = largeWorkspace(options);
  fs.writeFileSync(path.join(dir, 'workspace.json'), JSON.stringify(fixture.state));
  return { dir, ...fixture };
}

class TimedCore {
  constructor(dir) {
    this.child = spawn(process.execPath, [CORE], { env: { KELM_DATA_DIR: dir, HOME: dir }, stdio: ['pipe', 'pipe', 'inherit'] });
    this.chunks = [];
    this.waiting = null;
    this.child.stdout.on('data', (chunk) => this.receive(chunk));
  }

  // Replies come in order, one request at a time; event lines are skipped.
  receive(chunk) {
    const at = process.hrtime.bigint();
    let start = 0;
    for (let newline = chunk.indexOf(0x0a); newline !== -1; newline = chunk.indexOf(0x0a, start)) {
      this.chunks.push(chunk.subarray(start, newline));
      start = newline + 1;
      const line = Buffer.concat(this.chunks);
      this.chunks = [];
      if (line.subarray(0, 9).toString() === '{"event":') continue;
      const waiting = this.waiting;
      this.waiting = null;
      waiting({ line, at });
    }
    if (start < chunk.length) this.chunks.push(Buffer.from(chunk.subarray(start)));
  }

  // Resolves with the reply's bytes and the milliseconds to its last byte.
  timed(method, params = {}) {
    return new Promise((resolve) => {
      const sent = process.hrtime.bigint();
      this.waiting = ({ line, at }) => resolve({ line, ms: Number(at - sent) / 1e6 });
      this.child.stdin.write(`${JSON.stringify({ version: 1, id: randomUUID(), method, params })}\n`);
    });
  }

  async call(method, params = {}) {
    const { line } = await this.timed(method, params);
    const reply = JSON.parse(line.toString('utf8'));
    if (!reply.ok) throw new Error(`${method}: ${reply.error.message}`);
    return reply.result;
  }

  stop() {
    return new Promise((resolve) => {
      this.child.on('exit', resolve);
      this.child.stdin.end();
    });
  }
}

// Runs `body` on a fresh large workspace with a core started on it, then
// stops the core and removes the folder.
function benchmark(body, options) {
  const fixture = prepare(options);
  const core = new TimedCore(fixture.dir);
  body({ core, ...fixture })
    .finally(async () => {
      await core.stop();
      fs.rmSync(fixture.dir, { recursive: true, force: true });
    })
    .catch((error) => {
      console.error(error);
      process.exitCode = 1;
    });
}

function time(run) {
  const start = process.hrtime.bigint();
  run();
  return Number(process.hrtime.bigint() - start) / 1e6;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function percentile(values, share) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * share))];
}

function report(name, measured, floorName, floor, target) {
  const ratio = measured / floor;
  console.log(
    `${name}: ${measured.toFixed(3)} ms  |  ${floorName}: ${floor.toFixed(3)} ms  |  ratio ${ratio.toFixed(2)} (target ${target})`,
  );
  return ratio;
}

module.exports = { benchmark, TimedCore, time, median, percentile, report };
