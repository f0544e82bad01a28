'use strict';
// The tool server over HTTP: runs while agent access and "MCP HTTP" are both on, on the configured port
// but always on loopback, whatever host is asked for (its `error` says so). Every request needs the
// bearer token of a live agent connection; its tools (mcp_tools.cjs) act within that connection's reach.

const fs = require('node:fs');
const http = require('node:http');
const { credentialForToken } = require('./agent_connections.cjs');
const { jsonAnswer, readBody } = require('./http_json.cjs');
const { CoreError, isPlainObject } = require('./protocol.cjs');
const { toolsFor, checkArguments, ToolArgumentError } = require('./mcp_tools.cjs');
const { MAX_BODY_BYTES, socketFolder, socketPath, prepareSocketFolder, removeSocket, clearDeadSockets, rpcError } = require('./mcp_wire.cjs');

const LOOPBACK = '127.0.0.1';
// Batches are part of this version, and both transports take them.
const PROTOCOL_VERSION = '2025-03-26';

// The token of an "Authorization: Bearer ..." header; the scheme is matched in any case.
function bearerToken(header) {
  const match = /^bearer[ \t]+(\S+)[ \t]*$/i.exec(header ?? '');
  return match ? match[1] : '';
}

// An Origin naming this machine's loopback: 127.0.0.0/8, ::1 or localhost, over http or https.
function isLoopbackOrigin(origin) {
  let url;
  try {
    url = new URL(origin);
  } catch {
    return false;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return false;
  const host = url.hostname;
  return host === 'localhost' || host === '[::1]' || /^127(\.\d{1,3}){3}$/.test(host);
}

// How long a refused connection stays open, unread, for its client to take the answer. Closing it at
// once would reset it while the client still writes its body, and a reset can take the answer with it.
const LINGER_MS = 3000;

// Answers from the headers alone and closes the connection without reading a byte of the body: the
// answer is written on the socket itself, so that the server does not go on to read the body away.
function refuse(response, status, body, headers = {}) {
  const { socket } = response;
  const text = JSON.stringify(body);
  const head = [
    `HTTP/1.1 ${status} ${http.STATUS_CODES[status]}`,
    'content-type: application/json',
    `content-length: ${Buffer.byteLength(text)}`,
    'connection: close',
    ...Object.entries(headers).map(([name, value]) => `${name}: ${value}`),
  ];
  socket.pause();
  socket.end(`${head.join('\r\n')}\r\n\r\n${text}`);
  setTimeout(() => socket.destroy(), LINGER_MS).unref();
}

class McpHttp {
  constructor(dispatcher) {
    this.dispatcher = dispatcher;
    this.server = null;
    this.port = null;
    this.generation = 0;
    this.socket = null;
    this.socketFile = null;
    this.httpStatus = undefined;
    // Why the stdio socket is not listening though it is wanted; shown with the HTTP server's status,
    // which is what Agent connections reads.
    this.socketError = null;
  }

  get ws() {
    return this.dispatcher.ws;
  }

  setStatus(status) {
    this.httpStatus = status;
    this.publish();
  }

  publish() {
    if (this.httpStatus === undefined) return;
    const status = { ...this.httpStatus };
    const errors = [status.error, this.socketError].filter(Boolean);
    if (errors.length > 0) status.error = errors.join(' ');
    const before = this.ws.mcpHttp === undefined ? undefined : JSON.stringify(this.ws.mcpHttp);
    this.ws.mcpHttp = status;
    // The state at start is no news; later ones make the application look again.
    if (before !== undefined && JSON.stringify(status) !== before) this.dispatcher.emit('changed');
  }

  // Brings the listeners in line with the settings; called after each change of them.
  sync() {
    this.syncSocket();
    const { agentAccess, mcp } = this.ws.state;
    const wanted = agentAccess && mcp.httpEnabled ? mcp.http.port : null;
    const note = mcp.http.host === LOOPBACK || mcp.http.host === 'localhost'
      ? undefined
      : `The stand-in core listens on ${LOOPBACK} only, not on ${mcp.http.host}: agents on other computers cannot reach it.`;
    if (wanted === this.port && this.server) {
      const status = { running: true, urls: [`http://${LOOPBACK}:${this.port}/mcp`] };
      if (note) status.error = note;
      this.setStatus(status);
      return;
    }
    this.stopHttp();
    if (wanted === null) {
      this.setStatus({ running: false, urls: [] });
      return;
    }
    const generation = ++this.generation;
    const server = http.createServer((request, response) => this.serve(request, response));
    server.unref();
    server.once('error', (error) => {
      if (generation !== this.generation) return;
      this.server = null;
      this.port = null;
      const reason = error.code === 'EADDRINUSE' ? `Port ${wanted} is in use. Choose another port.` : `The HTTP server could not start: ${error.message}`;
      this.setStatus({ running: false, urls: [], error: reason });
    });
    server.listen(wanted, LOOPBACK, () => {
      if (generation !== this.generation) return;
      this.server = server;
      this.port = wanted;
      const status = { running: true, urls: [`http://${LOOPBACK}:${wanted}/mcp`] };
      if (note) status.error = note;
      this.setStatus(status);
    });
    this.pending = server;
  }

  syncSocket() {
    const { agentAccess, mcp } = this.ws.state;
    const wanted = Boolean(agentAccess && mcp.stdioEnabled && this.ws.dataDir);
    if (!wanted) {
      this.closeSocket();
      this.setSocketError(null);
      return;
    }
    // A socket that failed is tried again with the next change of the settings.
    if (this.socket !== null) return;
    const file = socketPath(this.ws.dataDir);
    const server = http.createServer((request, response) => this.serve(request, response));
    server.unref();
    const failed = (error) => {
      if (this.socket !== server) return;
      this.socket = null;
      this.socketFile = null;
      this.dispatcher.log?.(`The MCP stdio socket could not start: ${error.message}`);
      this.setSocketError(`The MCP stdio socket could not start: ${error.message}. Agents cannot connect over stdio.`);
    };
    server.once('error', failed);
    server.once('listening', () => {
      this.setSocketError(null);
      clearDeadSockets(socketFolder(), file).then(
        (removed) => removed.forEach((dead) => this.dispatcher.log?.(`Removed the MCP stdio socket of a core that is gone: ${dead}`)),
        (error) => this.dispatcher.log?.(`Dead MCP stdio sockets could not be cleared: ${error.message}`),
      );
    });
    this.socket = server;
    this.socketFile = file;
    try {
      prepareSocketFolder(file);
      // The socket is named after this core's folder, which its lock keeps to it: one left there is a
      // dead core's.
      fs.rmSync(file, { force: true });
    } catch (error) {
      failed(error);
      return;
    }
    server.listen(file);
  }

  setSocketError(text) {
    if (this.socketError === text) return;
    this.socketError = text;
    this.publish();
  }

  closeSocket() {
    if (!this.socket) return;
    this.socket.close();
    this.socket = null;
    removeSocket(this.socketFile);
    this.socketFile = null;
  }

  stop() {
    this.closeSocket();
    this.stopHttp();
  }

  stopHttp() {
    this.generation += 1;
    for (const server of [this.server, this.pending]) if (server) server.close();
    this.server = null;
    this.pending = null;
    this.port = null;
  }

  serve(request, response) {
    const answer = jsonAnswer(response);
    const url = new URL(request.url, `http://${LOOPBACK}`);
    if (url.pathname !== '/mcp') return answer(404, { error: 'Not found.' });
    if (request.method !== 'POST') {
      response.setHeader('allow', 'POST');
      return answer(405, { error: 'POST JSON-RPC to /mcp.' });
    }
    // A web page in the person's browser may post here too (a rebound name resolving to this address):
    // only a client that sends no Origin, or a loopback one, is served.
    if (request.headers.origin !== undefined && !isLoopbackOrigin(request.headers.origin)) {
      return refuse(response, 403, { error: 'Requests from web pages are not served.' });
    }
    // Everything that can refuse from the headers does so before a byte of the body is read.
    const token = bearerToken(request.headers.authorization);
    const refusal = this.refusal(token);
    if (refusal) return refuse(response, ...refusal);
    const length = Number(request.headers['content-length']);
    if (length > MAX_BODY_BYTES) return refuse(response, 413, { error: 'The request is too large.' });
    readBody(request, MAX_BODY_BYTES, (text, tooLarge) => {
      // Looked up again when the request is whole, so a revocation in between counts.
      const late = this.refusal(token);
      if (late) {
        const [status, body, headers = {}] = late;
        for (const [name, value] of Object.entries(headers)) response.setHeader(name, value);
        return answer(status, body);
      }
      const credential = credentialForToken(this.ws, token);
      if (tooLarge) return answer(413, { error: 'The request is too large.' });
      let message;
      try {
        message = JSON.parse(text);
      } catch {
        return answer(400, rpcError(null, -32700, 'Parse error'));
      }
      const reply = this.receive(credential, message);
      if (reply === null) {
        // Notifications and answers of the client's own are taken and not answered.
        response.writeHead(202);
        response.end();
        return;
      }
      answer(200, reply);
    });
  }

  // Why a request with this token is not served, as [status, body, headers]; null when it is.
  refusal(token) {
    if (!this.ws.state.agentAccess) return [403, { error: 'Agent access is turned off in Kelm.' }];
    if (credentialForToken(this.ws, token)) return null;
    return [401, { error: 'Unknown or revoked connection token.' }, { 'www-authenticate': token === '' ? 'Bearer' : 'Bearer error="invalid_token"' }];
  }

  // One message or a batch of them; null when nothing needs an answer.
  receive(credential, message) {
    if (!Array.isArray(message)) return this.respond(credential, message);
    if (message.length === 0) return rpcError(null, -32600, 'Invalid Request: the batch is empty.');
    const replies = message.map((item) => this.respond(credential, item)).filter((reply) => reply !== null);
    return replies.length > 0 ? replies : null;
  }

  respond(credential, message) {
    if (!isPlainObject(message)) return rpcError(null, -32600, 'Invalid Request');
    const isRequest = Object.hasOwn(message, 'id');
    if (!Object.hasOwn(message, 'method')) {
      // The client's answer to a request of the server's: this server sends none, so there is nothing to match.
      return Object.hasOwn(message, 'result') || Object.hasOwn(message, 'error') ? null : rpcError(null, -32600, 'Invalid Request');
    }
    const validId = typeof message.id === 'string' || (typeof message.id === 'number' && Number.isFinite(message.id));
    if (message.jsonrpc !== '2.0' || typeof message.method !== 'string' || (isRequest && !validId)) {
      return rpcError(validId ? message.id : null, -32600, 'Invalid Request');
    }
    // Notifications (initialized, cancelled, ...) change nothing here and get no answer.
    if (!isRequest) return null;
    const { id } = message;
    const ok = (result) => ({ jsonrpc: '2.0', id, result });
    switch (message.method) {
      case 'initialize':
        return ok({ protocolVersion: PROTOCOL_VERSION, serverInfo: { name: 'corvanta-kelm', version: '1' }, capabilities: { tools: {} } });
      case 'ping':
        return ok({});
      case 'tools/list':
        return ok({ tools: toolsFor(credential).map(({ capability, run, ...tool }) => tool) });
      case 'tools/call':
        return this.call(credential, id, message.params);
      default:
        return rpcError(id, -32601, 'Method not found');
    }
  }

  call(credential, id, params) {
    if (!isPlainObject(params) || typeof params.name !== 'string') return rpcError(id, -32602, 'Invalid params: "name" must name a tool.');
    const tool = toolsFor(credential).find((candidate) => candidate.name === params.name);
    if (!tool) return rpcError(id, -32602, `This connection may not use "${params.name}".`);
    const content = (text, isError) => ({ jsonrpc: '2.0', id, result: { content: [{ type: 'text', text }], ...(isError ? { isError } : {}) } });
    try {
      const args = checkArguments(tool, params.arguments);
      return content(JSON.stringify(tool.run(this.context(credential), args)), false);
    } catch (error) {
      if (error instanceof ToolArgumentError) return rpcError(id, -32602, error.message);
      // A refusal is the tool's answer, for the agent to read and act on.
      if (error instanceof CoreError) return content(error.message, true);
      this.dispatcher.log?.(`Internal error in the tool ${tool.name}: ${error && error.stack ? error.stack : error}`);
      return rpcError(id, -32603, `Internal error in ${tool.name}: ${error && error.message ? error.message : error}`);
    }
  }

  // What a tool works with: the workspace, the connection, and the core's own methods, run as a change of
  // the core's own logged under the connection's name.
  context(credential) {
    const { dispatcher } = this;
    return {
      ws: this.ws,
      credential,
      method: (name) => dispatcher.methods.get(name),
      change: (work) =>
        dispatcher.perform((change) => {
          change.byAgent = true;
          change.maker = { origin: 'agent', creatorId: credential.id };
          change.activity = (projectId, entityId, kind, text) => {
            change.ws.addActivity({ projectId, entityId, kind, text, actor: credential.name, createdAt: change.now });
            change.ws.markChanged();
          };
          return work(change);
        }),
    };
  }
}

module.exports = { McpHttp };
