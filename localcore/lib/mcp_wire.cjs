'use strict';
// What the tool server and its stdio adapter (mcp.cjs) agree on, kept apart so that the adapter loads
// none of the core.

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

// Where the adapter reaches the running core's tools while "MCP stdio" is on: a socket in the data
// folder, which only its owner can open.
const SOCKET_NAME = 'mcp.sock';
const MAX_BODY_BYTES = 1024 * 1024;
// A Unix socket's path holds 107 bytes; a longer one is cut, and the socket made somewhere else.
const MAX_SOCKET_PATH_BYTES = 107;

// Where sockets go for data folders too deep to hold one: a folder of this user's alone. It is fixed
// rather than read from TMPDIR or XDG_RUNTIME_DIR, which the application's core and an agent's adapter
// need not share.
function shortSocketFolder() {
  return path.join('/tmp', `kelm-${process.getuid()}`);
}

// The socket of the core keeping `dataDir`: in the folder when its path fits, otherwise in the short
// folder under a name drawn from the data folder's full path, which the adapter derives the same way.
function socketPath(dataDir) {
  const folder = path.resolve(dataDir);
  const inFolder = path.join(folder, SOCKET_NAME);
  if (Buffer.byteLength(inFolder) <= MAX_SOCKET_PATH_BYTES) return inFolder;
  const key = crypto.createHash('sha256').update(folder).digest('hex').slice(0, 32);
  return path.join(shortSocketFolder(), `${key}.sock`);
}

// Makes the folder a socket goes in when it is the short one, and makes sure only this user can reach
// into it: a folder in /tmp that someone else made, or opened to others, is refused.
function prepareSocketFolder(file) {
  const folder = path.dirname(file);
  if (folder !== shortSocketFolder()) return;
  try {
    fs.mkdirSync(folder, { mode: 0o700 });
  } catch (error) {
    if (error.code !== 'EEXIST') throw error;
  }
  const stat = fs.lstatSync(folder);
  if (!stat.isDirectory() || stat.uid !== process.getuid() || (stat.mode & 0o077) !== 0) {
    throw new Error(`${folder} is not a private folder of this user`);
  }
}

// Removes the socket, and the short folder with it once no other core keeps a socket there.
function removeSocket(file) {
  fs.rmSync(file, { force: true });
  const folder = path.dirname(file);
  if (folder !== shortSocketFolder()) return;
  try {
    fs.rmdirSync(folder);
  } catch {
    // Another core's socket is still there, or the folder is gone already.
  }
}

function rpcError(id, code, message) {
  return { jsonrpc: '2.0', id, error: { code, message } };
}

module.exports = { MAX_BODY_BYTES, MAX_SOCKET_PATH_BYTES, socketPath, prepareSocketFolder, removeSocket, rpcError };
