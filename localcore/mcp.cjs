'use strict';
// The tool server over standard input and output, for an agent that starts a program: one JSON-RPC
// message (or batch) a line in, one reply a line out. It holds no tools of its own; each message goes to
// the running core through the socket named after its data folder (KELM_DATA_DIR, as the core's; see
// socketPath()), with the connection's token from KELM_TOKEN, and the core's answer comes back as it is.

const http = require('node:http');
const { defaultDataDir } = require('./lib/storage.cjs');
const { MAX_BODY_BYTES, socketPath, rpcError } = require('./lib/mcp_wire.cjs');
const { McpLineReader } = require('./lib/mcp_lines.cjs');

const NOT_RUNNING = 'Kelm is not running, or MCP over stdio is off in its agent access settings. Open Kelm and try again.';
const TOO_LONG = `The request is larger than ${MAX_BODY_BYTES / (1024 * 1024)} MiB, more than Kelm takes. Send a smaller one.`;

// The ids a message asks to be answered under: a request's own, or those of the requests in a batch.
function requestIds(message) {
  const asked = (item) => item !== null && typeof item === 'object' && !Array.isArray(item) && Object.hasOwn(item, 'id');
  if (Array.isArray(message)) return message.filter(asked).map((item) => item.id);
  return asked(message) ? [message.id] : [];
}

function bridge({ env = process.env, stdin = process.stdin, stdout = process.stdout } = {}) {
  const socket = socketPath(defaultDataDir(env));
  const token = env.KELM_TOKEN ?? '';
  let pending = Promise.resolve();

  const answer = (message) => stdout.write(`${JSON.stringify(message)}\n`);

  // When the core cannot answer, each request still gets an answer of its own, in the shape it was asked.
  const fail = (message, text) => {
    const failures = requestIds(message).map((id) => rpcError(id, -32000, text));
    if (failures.length === 0) return;
    answer(Array.isArray(message) ? failures : failures[0]);
  };

  const forward = (line) =>
    new Promise((resolve) => {
      let message;
      try {
        message = JSON.parse(line);
      } catch {
        answer(rpcError(null, -32700, 'Parse error'));
        resolve();
        return;
      }
      let response = null;
      let settled = false;
      const settle = (deliver) => {
        if (settled) return;
        settled = true;
        deliver();
        resolve();
      };
      const request = http.request(
        { socketPath: socket, path: '/mcp', method: 'POST', headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' } },
        (received) => {
          response = received;
          const chunks = [];
          received.on('data', (chunk) => chunks.push(chunk));
          received.on('end', () =>
            settle(() => {
              // 202: notifications only, which get no answer.
              if (received.statusCode === 202) return;
              let body;
              try {
                body = JSON.parse(Buffer.concat(chunks).toString('utf8'));
              } catch {
                body = null;
              }
              if (Array.isArray(body) || body?.jsonrpc === '2.0') answer(body);
              else fail(message, body?.error ?? `Kelm answered with status ${received.statusCode}.`);
            }),
          );
          // Cut off before its end: the core went away mid-answer.
          received.on('close', () => settle(() => fail(message, NOT_RUNNING)));
        },
      );
      // A refusal from the headers may close the socket while the line is still being written: the
      // answer that came first is the one to pass on.
      request.on('error', () => {
        if (!response) settle(() => fail(message, NOT_RUNNING));
      });
      request.end(line);
    });

  // One message at a time, so the replies keep the order of the requests. A line past what the core
  // takes is refused here, under the id of its request, without being kept; a notification that long
  // goes unanswered, as any other; the next line is served as usual.
  const splitter = new McpLineReader(
    (line) => {
      if (line.trim() === '') return;
      pending = pending.then(() => forward(line));
    },
    (id) => {
      if (id === undefined) return;
      pending = pending.then(() => answer(rpcError(id, -32600, TOO_LONG)));
    },
    MAX_BODY_BYTES,
  );
  stdin.on('data', (chunk) => splitter.push(chunk));
  stdin.on('end', () => {
    splitter.end();
    pending.then(() => process.exit(0));
  });
}

if (require.main === module) bridge();

module.exports = { bridge };
