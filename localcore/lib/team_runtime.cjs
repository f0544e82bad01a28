'use strict';
// The Codex installation the members run on. Two stand-in installations
// live beside this file, a current one and an old one; a check reads the
// version written in them and never runs anything. Any other path is only
// looked at: it needs attention.

const fs = require('node:fs');
const path = require('node:path');
const { CoreError, isPlainObject } = require('./protocol.cjs');
const { requireString } = require('./params.cjs');
const store = require('./team_store.cjs');
const dictations = require('./dictation.cjs');

const STANDINS = [path.join(__dirname, 'codex-standin', 'codex'), path.join(__dirname, 'codex-standin', 'codex-0.20')];
const MINIMUM = [0, 40, 0];

function versionOf(text) {
  const match = /^version (\d+)\.(\d+)\.(\d+)$/m.exec(text);
  return match ? match.slice(1, 4).map(Number) : null;
}

function older(version, than) {
  for (let i = 0; i < 3; i += 1) if (version[i] !== than[i]) return version[i] < than[i];
  return false;
}

function configured(ws) {
  return isPlainObject(ws.state.teamRuntime) && typeof ws.state.teamRuntime.executable === 'string' ? ws.state.teamRuntime.executable : '';
}

// What a check of `executable` finds; "" is automatic detection, which finds the current stand-in.
function check(executable) {
  const chosen = executable === '' ? STANDINS[0] : executable;
  if (STANDINS.includes(chosen)) {
    const version = versionOf(fs.readFileSync(chosen, 'utf8'));
    if (!version) return { path: chosen, status: 'unreadable', detail: 'This installation does not say which version it is. Reinstall Codex.' };
    const text = version.join('.');
    if (older(version, MINIMUM)) {
      return { path: chosen, status: 'outdated', version: text, detail: `Codex ${text} is older than ${MINIMUM.join('.')}, the oldest release Kelm works with. Update Codex or choose a newer installation.` };
    }
    return { path: chosen, status: 'ready', version: text, detail: 'Codex is installed and ready. Agents start with it.' };
  }
  if (!path.isAbsolute(chosen)) return { path: chosen, status: 'invalid', detail: 'Give the full path of the Codex executable, starting with “/”.' };
  let stat = null;
  try {
    stat = fs.statSync(chosen);
  } catch {
    return { path: chosen, status: 'missing', detail: 'Nothing is installed at this path.' };
  }
  if (!stat.isFile()) return { path: chosen, status: 'invalid', detail: `This path is ${kindOf(stat)}, not an executable.` };
  return { path: chosen, status: 'unverified', detail: 'Kelm could not confirm that this file is Codex. Choose a detected installation, or use automatic detection.' };
}

function kindOf(stat) {
  if (stat.isDirectory()) return 'a folder';
  if (stat.isCharacterDevice() || stat.isBlockDevice()) return 'a device';
  if (stat.isFIFO()) return 'a named pipe';
  if (stat.isSocket()) return 'a socket';
  return 'not a regular file';
}

// "team.connect" starts nothing on an installation that is no longer ready.
function requireReady(ws) {
  const executable = configured(ws);
  if (executable === '') return;
  const result = check(executable);
  if (result.status !== 'ready') throw new CoreError(`The Codex installation at ${executable} is not ready: ${result.detail} Open Codex setup to choose another one.`);
}

function methodsFor({ simulator }) {
  return {
    'team.runtime.inspect': (params, change) => {
      simulator(change);
      return { configured: configured(change.ws), candidates: [...STANDINS] };
    },
    'team.runtime.check': (params, change) => {
      simulator(change);
      return check(requireString(params, 'executable'));
    },
    'team.runtime.configure': (params, change) => {
      simulator(change);
      const ws = change.ws;
      const executable = requireString(params, 'executable');
      if (ws.state.teamConversations.some((conversation) => store.isBusy(conversation.status))) {
        throw new CoreError('An agent is working. Wait for its reply or stop it, then apply the installation.');
      }
      // A dictation is brokered by the running installation until it is finished or cancelled.
      if (dictations.running(change.core)) throw new CoreError('A dictation is still running. Finish or cancel it, then apply the installation.');
      const pending = require('./team_accounts.cjs').signingIn(ws);
      if (pending) throw new CoreError(`The sign-in of ${pending.name} is still pending. Finish or cancel it first.`);
      // The sheet applies only a checked installation; one that stops being ready later fails at connect.
      ws.state.teamRuntime = { executable };
      store.touch(ws);
      return {};
    },
  };
}

module.exports = { methodsFor, check, requireReady, configured, STANDINS };
