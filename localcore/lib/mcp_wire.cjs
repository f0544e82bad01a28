'use strict';
// What the tool server and its stdio adapter (mcp.cjs) agree on, kept apart so that the adapter loads
// none of the core.

const crypto = require('node:crypto');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');

// Where the adapter reaches the running core's tools while "MCP stdio" is on: a socket in the data
// folder, which only its owner can open.
const SOCKET_NAME = 'mcp.sock';
const MAX_BODY_BYTES = 1024 * 1024;
// A Unix socket's path holds 107 bytes; a longer one is cut, and the socket made somewhere else.
const MAX_SOCKET_PATH_BYTES = 107;

// The per-user runtime folder of a Linux session: what logind makes and names in XDG_RUNTIME_DIR. It is
// found from the user id rather than read from the variable, which an agent's client does not pass to the
// adapter it starts (nor the application to its core), so that both always arrive at the same place.
function userRuntimeFolder() {
  return `/run/user/${process.getuid()}`;
}

// Whether `folder` is a folder of this user's that nobody else can enter.
function isPrivateFolder(folder) {
  let stat;
  try {
    stat = fs.lstatSync(folder);
  } catch {
    return false;
  }
  return stat.isDirectory() && stat.uid === process.getuid() && (stat.mode & 0o077) === 0;
}

// Where sockets go for data folders too deep to hold one: "kelm" in the runtime folder, which is private
// and emptied at log-out, or, without one, a folder in /tmp of this user's alone. KELM_SOCKET_DIR, when
// absolute, names another folder (tests give each run a private one, so that no test reads, makes or
// clears sockets of the cores a person runs); it too must be this user's alone.
function socketFolder(runtime) {
  const chosen = process.env.KELM_SOCKET_DIR;
  if (runtime === undefined && chosen && path.isAbsolute(chosen)) return path.normalize(chosen);
  const folder = runtime ?? userRuntimeFolder();
  if (isPrivateFolder(folder)) return path.join(folder, 'kelm');
  return path.join('/tmp', `kelm-${process.getuid()}`);
}

// The socket of the core keeping `dataDir`: in the folder when its path fits, otherwise in the socket
// folder under a name drawn from the data folder's full path, which the adapter derives the same way.
function socketPath(dataDir, runtime) {
  const folder = path.resolve(dataDir);
  const inFolder = path.join(folder, SOCKET_NAME);
  if (Buffer.byteLength(inFolder) <= MAX_SOCKET_PATH_BYTES) return inFolder;
  const key = crypto.createHash('sha256').update(folder).digest('hex').slice(0, 32);
  return path.join(socketFolder(runtime), `${key}.sock`);
}

// Whether `file` sits in a socket folder (rather than in its data folder).
function inSocketFolder(file) {
  return path.basename(file) !== SOCKET_NAME;
}

// Makes the folder a socket goes in when it is the shared one, and makes sure only this user can reach
// into it: a folder in /tmp that someone else made, or opened to others, is refused.
function prepareSocketFolder(file) {
  if (!inSocketFolder(file)) return;
  const folder = path.dirname(file);
  try {
    fs.mkdirSync(folder, { mode: 0o700 });
  } catch (error) {
    if (error.code !== 'EEXIST') throw error;
  }
  if (!isPrivateFolder(folder)) throw new Error(`${folder} is not a private folder of this user`);
}

// Removes the socket, and the socket folder with it once no other core keeps a socket there.
function removeSocket(file) {
  fs.rmSync(file, { force: true });
  if (!inSocketFolder(file)) return;
  try {
    fs.rmdirSync(path.dirname(file));
  } catch {
    // Another core's socket is still there, or the folder is gone already.
  }
}

// Whether nothing listens on the socket `file`: a refused connection. Any other failure leaves it be.
function refuses(file) {
  return new Promise((resolve) => {
    const probe = net.connect({ path: file });
    probe.once('connect', () => {
      probe.destroy();
      resolve(false);
    });
    probe.once('error', (error) => resolve(error.code === 'ECONNREFUSED'));
  });
}

// A core that was killed leaves its socket behind, under a name no later core may ever take again.
// Removes each one in `folder` but `keep` that nothing listens on. It is asked twice, a moment apart,
// since a core binds its socket an instant before it listens; and it is removed only while it is still
// the file that refused, so that a socket a core just made in its place stays.
async function clearDeadSockets(folder, keep, { pause = 200 } = {}) {
  if (!isPrivateFolder(folder)) return [];
  const dead = [];
  for (const name of fs.readdirSync(folder)) {
    const file = path.join(folder, name);
    if (file === keep || !name.endsWith('.sock')) continue;
    const before = statOf(file);
    if (!before?.isSocket() || !(await refuses(file))) continue;
    await new Promise((resolve) => setTimeout(resolve, pause));
    if (!(await refuses(file))) continue;
    const after = statOf(file);
    if (!after || after.ino !== before.ino || after.ctimeMs !== before.ctimeMs) continue;
    fs.rmSync(file, { force: true });
    dead.push(file);
  }
  return dead;
}

function statOf(file) {
  try {
    return fs.lstatSync(file);
  } catch {
    return null;
  }
}

function rpcError(id, code, message) {
  return { jsonrpc: '2.0', id, error: { code, message } };
}

module.exports = {
  MAX_BODY_BYTES,
  userRuntimeFolder,
  MAX_SOCKET_PATH_BYTES,
  socketFolder,
  socketPath,
  prepareSocketFolder,
  removeSocket,
  clearDeadSockets,
  rpcError,
};
