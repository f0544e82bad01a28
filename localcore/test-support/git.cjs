'use strict';
// Real Git repositories for the worktree tests, and calls whose replies come after Git has run.

const { execFileSync } = require('node:child_process');
const { randomUUID } = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { gitProgram, gitEnvironment } = require('../lib/worktrees.cjs');

function gitSync(cwd, ...args) {
  return execFileSync(gitProgram(), ['-c', 'core.hooksPath=/dev/null', ...args], { cwd, env: gitEnvironment(), encoding: 'utf8' });
}

// A repository in `folder` with the given files (name → text) committed once.
function makeRepository(folder, files = { 'README.md': '# Project\n', '.gitignore': '.env\nnode_modules/\n' }) {
  fs.mkdirSync(folder, { recursive: true });
  gitSync(folder, 'init', '-q', '-b', 'main');
  for (const [name, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(folder, name)), { recursive: true });
    fs.writeFileSync(path.join(folder, name), text);
  }
  gitSync(folder, 'add', '-A');
  gitSync(folder, 'commit', '-q', '-m', 'Start');
  return folder;
}

// Sends a request and waits for its reply, however long its Git calls take.
async function settle(t, method, params = {}) {
  const id = randomUUID();
  t.core.dispatcher.handleLine(JSON.stringify({ version: 1, id, method, params }));
  for (let tries = 0; tries < 3000; tries += 1) {
    const reply = t.lines.find((line) => line.id === id);
    if (reply) return reply;
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  throw new Error(`no reply to ${method}`);
}

async function settleOk(t, method, params = {}) {
  const reply = await settle(t, method, params);
  if (!reply.ok) throw new Error(`${method}: ${reply.error.message}`);
  return reply.result;
}

async function waitFor(predicate, what = 'the condition') {
  for (let tries = 0; tries < 3000; tries += 1) {
    if (predicate()) return;
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  throw new Error(`timed out waiting for ${what}`);
}

module.exports = { gitSync, makeRepository, settle, settleOk, waitFor };
