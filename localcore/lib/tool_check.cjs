'use strict';
// Checks a tool server by listing its tools: a local program started with --mcp that speaks JSON-RPC a
// line on its standard streams, or an HTTP endpoint on this computer. Nothing leaves the machine.

const http = require('node:http');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { CoreError } = require('./protocol.cjs');

const CHECK_TIMEOUT_MS = 10 * 1000;
const MAX_REPLY_BYTES = 4 * 1024 * 1024;

function isLoopbackHost(host) {
  const bare = host.replace(/^\[|\]$/g, '');
  return bare === 'localhost' || bare === '::1' || /^127(\.\d{1,3}){3}$/.test(bare);
}

function toolsOf(result) {
  const tools = Array.isArray(result?.tools) ? result.tools.length : 0;
  return { tools, hasMore: typeof result?.nextCursor === 'string' && result.nextCursor !== '' };
}

// Starts `program --mcp` with the token in its environment, asks for its tools and stops it. The program
// gets no PATH of ours beyond the folder of this runtime, so a script can name node in its first line.
function checkStdio(program, token) {
  if (typeof program !== 'string' || !path.isAbsolute(program)) {
    return Promise.reject(new CoreError('Choose the Corvanta Access program for this connection.'));
  }
  return new Promise((resolve, reject) => {
    let settled = false;
    let buffer = '';
    let child;
    const finish = (error, value) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      if (child && child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
      if (error) reject(error);
      else resolve(value);
    };
    const timer = setTimeout(() => finish(new CoreError('Access did not answer in time. Check that it is running and try again.')), CHECK_TIMEOUT_MS);
    try {
      child = spawn(program, ['--mcp'], {
        env: { PATH: path.dirname(process.execPath), HOME: process.env.HOME ?? '', XDG_DATA_HOME: process.env.XDG_DATA_HOME ?? '', CORVANTA_ACCESS_HOME: process.env.CORVANTA_ACCESS_HOME ?? '', CORVANTA_ACCESS_TOKEN: token },
        stdio: ['pipe', 'pipe', 'ignore'],
      });
    } catch (error) {
      finish(new CoreError(`Could not start Access at ${program}: ${error.message}`));
      return;
    }
    child.on('error', (error) => finish(new CoreError(`Could not start Access at ${program}: ${error.message}`)));
    child.on('exit', () => finish(new CoreError('Access stopped before it listed its tools.')));
    child.stdin.on('error', () => {});
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (text) => {
      buffer += text;
      if (buffer.length > MAX_REPLY_BYTES) return finish(new CoreError('Access sent more than a tool list.'));
      let newline;
      while ((newline = buffer.indexOf('\n')) !== -1) {
        const line = buffer.slice(0, newline);
        buffer = buffer.slice(newline + 1);
        let message;
        try {
          message = JSON.parse(line);
        } catch {
          continue;
        }
        if (message.id !== 2) continue;
        if (message.error) return finish(new CoreError(`Access refused the connection: ${message.error.message ?? 'unknown error'}`));
        return finish(null, toolsOf(message.result));
      }
    });
    child.stdin.write(`${JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'initialize', params: { clientInfo: { name: 'corvanta-kelm' } } })}\n`);
    child.stdin.write(`${JSON.stringify({ jsonrpc: '2.0', id: 2, method: 'tools/list', params: {} })}\n`);
  });
}

// Lists the tools of an endpoint on this computer with the token as a bearer token.
function checkHttp(endpoint, token) {
  let url;
  try {
    url = new URL(endpoint);
  } catch {
    return Promise.reject(new CoreError('The connection’s endpoint is not a URL. Edit it and try again.'));
  }
  if (url.protocol !== 'http:' || !isLoopbackHost(url.hostname)) {
    return Promise.reject(new CoreError('The stand-in core checks only plain HTTP endpoints on this computer.'));
  }
  const body = JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'tools/list', params: {} });
  return new Promise((resolve, reject) => {
    const request = http.request(
      url,
      {
        method: 'POST',
        headers: { 'content-type': 'application/json', authorization: `Bearer ${token}`, 'content-length': Buffer.byteLength(body) },
        timeout: CHECK_TIMEOUT_MS,
      },
      (response) => {
        const chunks = [];
        let size = 0;
        response.on('data', (chunk) => {
          size += chunk.length;
          if (size > MAX_REPLY_BYTES) request.destroy(new Error('reply too large'));
          else chunks.push(chunk);
        });
        response.on('end', () => {
          let message;
          try {
            message = JSON.parse(Buffer.concat(chunks).toString('utf8'));
          } catch {
            message = null;
          }
          if (response.statusCode === 401 || response.statusCode === 403) {
            reject(new CoreError(`The tool server refused the token (${response.statusCode}).`));
          } else if (response.statusCode !== 200 || !message) {
            reject(new CoreError(`The tool server answered with status ${response.statusCode}.`));
          } else if (message.error) {
            reject(new CoreError(`The tool server refused the request: ${message.error.message ?? 'unknown error'}`));
          } else {
            resolve(toolsOf(message.result));
          }
        });
      },
    );
    request.on('timeout', () => request.destroy(new Error('timed out')));
    request.on('error', (error) => reject(new CoreError(`Could not reach ${url.origin}: ${error.message}.`)));
    request.end(body);
  });
}

module.exports = { checkStdio, checkHttp, isLoopbackHost };
