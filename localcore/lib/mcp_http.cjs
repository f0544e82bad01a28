'use strict';
// The tool server over HTTP: runs while agent access and "MCP HTTP" are both on, on the configured port
// but always on loopback, whatever host is asked for (its `error` says so). Every request needs the
// bearer token of a live agent connection; the tools read the projects that connection may see.

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { credentialForToken } = require('./agent_connections.cjs');
const { jsonAnswer, readBody } = require('./http_json.cjs');

const LOOPBACK = '127.0.0.1';
// Where the stdio adapter (mcp.cjs beside core.cjs) reaches the same tools while "MCP stdio" is on: a
// socket in the data folder, which only its owner can open.
const SOCKET_NAME = 'mcp.sock';

function socketPath(dataDir) {
  return path.join(dataDir, SOCKET_NAME);
}
const MAX_BODY_BYTES = 1024 * 1024;

const TOOLS = [
  {
    name: 'list_projects',
    description: 'The projects this connection may read.',
    capability: 'project.read',
    inputSchema: { type: 'object', properties: {} },
  },
  {
    name: 'list_collections',
    description: 'The collections of one project.',
    capability: 'project.read',
    inputSchema: { type: 'object', properties: { projectId: { type: 'string' } }, required: ['projectId'] },
  },
];

class McpHttp {
  constructor(dispatcher) {
    this.dispatcher = dispatcher;
    this.server = null;
    this.port = null;
    this.generation = 0;
    this.socket = null;
  }

  get ws() {
    return this.dispatcher.ws;
  }

  setStatus(status) {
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
    if (wanted === (this.socket !== null)) return;
    if (!wanted) {
      this.closeSocket();
      return;
    }
    const file = socketPath(this.ws.dataDir);
    // The folder is this core's alone (its lock says so): a socket left there is a dead core's.
    fs.rmSync(file, { force: true });
    const server = http.createServer((request, response) => this.serve(request, response));
    server.unref();
    server.once('error', (error) => {
      if (this.socket !== server) return;
      this.socket = null;
      this.dispatcher.log?.(`The MCP stdio socket could not start: ${error.message}`);
    });
    server.listen(file);
    this.socket = server;
  }

  closeSocket() {
    if (!this.socket) return;
    this.socket.close();
    this.socket = null;
    fs.rmSync(socketPath(this.ws.dataDir), { force: true });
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
    if (request.method !== 'POST') return answer(405, { error: 'POST JSON-RPC to /mcp.' });
    const header = request.headers.authorization ?? '';
    const token = header.startsWith('Bearer ') ? header.slice(7) : '';
    readBody(request, MAX_BODY_BYTES, (text, tooLarge) => {
      // Looked up when the request is whole, so a revocation in between counts.
      if (!this.ws.state.agentAccess) return answer(403, { error: 'Agent access is turned off in Kelm.' });
      const credential = credentialForToken(this.ws, token);
      if (!credential) return answer(401, { error: 'Unknown or revoked connection token.' });
      if (tooLarge) return answer(413, { error: 'The request is too large.' });
      let message;
      try {
        message = JSON.parse(text);
      } catch {
        return answer(400, { jsonrpc: '2.0', id: null, error: { code: -32700, message: 'Parse error' } });
      }
      answer(200, this.respond(credential, message));
    });
  }

  respond(credential, message) {
    const id = message?.id ?? null;
    const ok = (result) => ({ jsonrpc: '2.0', id, result });
    const fail = (code, text) => ({ jsonrpc: '2.0', id, error: { code, message: text } });
    const allowed = TOOLS.filter((tool) => credential.capabilities.includes(tool.capability));
    switch (message?.method) {
      case 'initialize':
        return ok({ protocolVersion: '2025-03-26', serverInfo: { name: 'corvanta-kelm', version: '1' }, capabilities: { tools: {} } });
      case 'tools/list':
        return ok({ tools: allowed.map(({ capability, ...tool }) => tool) });
      case 'tools/call': {
        const name = message.params?.name;
        if (!allowed.some((tool) => tool.name === name)) return fail(-32602, `This connection may not use "${name}".`);
        const projects = this.ws.state.projects.filter((project) => credential.accessMode === 'all' || credential.projectIds.includes(project.id));
        if (name === 'list_projects') {
          return ok({ content: [{ type: 'text', text: JSON.stringify(projects.map(({ id, name: title }) => ({ id, name: title }))) }] });
        }
        const projectId = message.params?.arguments?.projectId;
        if (!projects.some((project) => project.id === projectId)) return fail(-32602, 'This connection may not read that project.');
        const collections = this.ws.state.collections.filter((collection) => collection.projectId === projectId && !collection.deletedAt);
        return ok({ content: [{ type: 'text', text: JSON.stringify(collections.map(({ id, name: title }) => ({ id, name: title }))) }] });
      }
      default:
        return fail(-32601, 'Method not found');
    }
  }
}

module.exports = { McpHttp, socketPath };
