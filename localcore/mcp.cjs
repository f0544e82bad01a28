'use strict';
// The tool server over standard input and output, for an agent that starts a program: one JSON-RPC
// message a line in, one reply a line out. It holds no tools of its own; each message goes to the
// running core through the socket in its data folder (KELM_DATA_DIR, as the core's), with the
// connection's token from KELM_TOKEN, and the core's answer comes back as it is.

const http = require('node:http');
const { defaultDataDir } = require('./lib/storage.cjs');
const { socketPath } = require('./lib/mcp_http.cjs');
const { LineSplitter } = require('./lib/protocol.cjs');

const NOT_RUNNING = 'Kelm is not running, or MCP over stdio is off in its agent access settings. Open Kelm and try again.';

function bridge({ env = process.env, stdin = process.stdin, stdout = process.stdout } = {}) {
  const socket = socketPath(defaultDataDir(env));
  const token = env.KELM_TOKEN ?? '';
  let pending = Promise.resolve();

  const answer = (message) => stdout.write(`${JSON.stringify(message)}\n`);
  const failure = (id, text) => answer({ jsonrpc: '2.0', id, error: { code: -32000, message: text } });

  const forward = (line) =>
    new Promise((resolve) => {
      let message;
      try {
        message = JSON.parse(line);
      } catch {
        answer({ jsonrpc: '2.0', id: null, error: { code: -32700, message: 'Parse error' } });
        resolve();
        return;
      }
      // A notification gets no answer, whatever the core makes of it.
      const id = message && typeof message === 'object' && 'id' in message ? message.id : undefined;
      const request = http.request(
        { socketPath: socket, path: '/mcp', method: 'POST', headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' } },
        (response) => {
          const chunks = [];
          response.on('data', (chunk) => chunks.push(chunk));
          response.on('end', () => {
            if (id !== undefined) {
              let body;
              try {
                body = JSON.parse(Buffer.concat(chunks).toString('utf8'));
              } catch {
                body = null;
              }
              if (body && body.jsonrpc === '2.0') answer(body);
              else failure(id, body?.error ?? `Kelm answered with status ${response.statusCode}.`);
            }
            resolve();
          });
        },
      );
      request.on('error', () => {
        if (id !== undefined) failure(id, NOT_RUNNING);
        resolve();
      });
      request.end(line);
    });

  // One message at a time, so the replies keep the order of the requests.
  const splitter = new LineSplitter((line) => {
    if (line.trim() === '') return;
    pending = pending.then(() => forward(line));
  });
  stdin.on('data', (chunk) => splitter.push(chunk));
  stdin.on('end', () => {
    splitter.end();
    pending.then(() => process.exit(0));
  });
}

if (require.main === module) bridge();

module.exports = { bridge };
