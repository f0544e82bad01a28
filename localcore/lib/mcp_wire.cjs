'use strict';
// What the tool server and its stdio adapter (mcp.cjs) agree on, kept apart so that the adapter loads
// none of the core.

const path = require('node:path');

// Where the adapter reaches the running core's tools while "MCP stdio" is on: a socket in the data
// folder, which only its owner can open.
const SOCKET_NAME = 'mcp.sock';
const MAX_BODY_BYTES = 1024 * 1024;

function socketPath(dataDir) {
  return path.join(dataDir, SOCKET_NAME);
}

function rpcError(id, code, message) {
  return { jsonrpc: '2.0', id, error: { code, message } };
}

module.exports = { MAX_BODY_BYTES, socketPath, rpcError };
