'use strict';
// Agent connections: credentials with which outside agents reach the tool server ("credential.create",
// "credential.configure", "credential.revoke"), and the tool server's settings ("mcp.configure"). A
// connection's token is shown once, in the reply that creates it; the core keeps only its SHA-256.

const { createHash, randomBytes, randomUUID } = require('node:crypto');
const { CoreError, isPlainObject } = require('./protocol.cjs');
const { requireId, requireString, requireInteger, requireBoolean, requireArray, has } = require('./params.cjs');
const { CAPABILITIES } = require('./team_store.cjs');
const { releaseClaims } = require('./mcp_work.cjs');

const READ = 'project.read';
// The action under which a connection holds claims on the runs it carries out.
const EXECUTE = 'work.execute';

function hashToken(token) {
  return createHash('sha256').update(token, 'utf8').digest('hex');
}

function publicCredential(record) {
  const { tokenHash, ...rest } = record;
  return rest;
}

function definitions(ws) {
  return ws.state.capabilityDefinitions.length > 0 ? ws.state.capabilityDefinitions : CAPABILITIES;
}

function readAccess(ws, params) {
  const access = params.access;
  if (!isPlainObject(access)) throw new CoreError('The request is missing "access".');
  if (access.mode === 'all') return { accessMode: 'all', projectIds: [] };
  if (access.mode !== 'selected') throw new CoreError('Choose all projects or selected projects.');
  const ids = requireArray(access, 'projectIds');
  if (ids.some((id) => typeof id !== 'string')) throw new CoreError('"projectIds" must be a list of project ids.');
  const unique = [...new Set(ids)];
  if (unique.length === 0) throw new CoreError('Choose at least one project, or all current and future projects.');
  if (unique.some((id) => !ws.project(id))) throw new CoreError('A chosen project no longer exists. Refresh and choose again.');
  return { accessMode: 'selected', projectIds: unique.sort() };
}

function readCapabilities(ws, params) {
  const ids = requireArray(params, 'capabilities');
  if (ids.some((id) => typeof id !== 'string')) throw new CoreError('"capabilities" must be a list of action ids.');
  const known = new Set(definitions(ws).map((definition) => definition.id));
  const unique = [...new Set(ids)].sort();
  const unknown = unique.find((id) => !known.has(id));
  if (unknown !== undefined) throw new CoreError(`The action "${unknown}" is not offered.`);
  if (unique.length > 0 && !unique.includes(READ)) throw new CoreError('Other actions need the read action. Allow it too, or allow none.');
  return unique;
}

function activity(ws, change, credentialId, kind, text) {
  const id = ws.state.connectionActivity.reduce((high, record) => Math.max(high, record.id), 0) + 1;
  ws.insert('connectionActivity', { id, credentialId, kind, actor: 'owner', text, createdAt: change.now });
}

function find(ws, id) {
  const found = ws.state.credentials.find((record) => record.id === id);
  if (!found) throw new CoreError('This connection no longer exists. Close this dialog and refresh the connection list.');
  return found;
}

function create(params, change) {
  const { ws } = change;
  const name = requireString(params, 'name');
  if (name.trim() === '') throw new CoreError('Enter a name for the connection.');
  const { accessMode, projectIds } = readAccess(ws, params);
  const capabilities = readCapabilities(ws, params);
  const token = `kelm_${randomBytes(32).toString('base64url')}`;
  const record = {
    id: randomUUID(),
    name,
    createdAt: change.now,
    updatedAt: change.now,
    accessMode,
    projectIds,
    capabilities,
    revision: 1,
    tokenHash: hashToken(token),
  };
  ws.insert('credentials', record);
  change.created(record);
  activity(ws, change, record.id, 'created', `Connection “${name}” created.`);
  return { ...publicCredential(record), token };
}

function configure(params, change) {
  const { ws } = change;
  const record = find(ws, requireId(params, 'id'));
  if (record.revokedAt) throw new CoreError('This connection has been revoked. Create a new connection.');
  const expected = requireInteger(params, 'expectedRevision');
  if (expected !== record.revision) throw new CoreError('This connection was changed elsewhere. Reload its saved settings and try again.');
  const { accessMode, projectIds } = readAccess(ws, params);
  const capabilities = readCapabilities(ws, params);
  Object.assign(record, { accessMode, projectIds, capabilities });
  change.touch(record);
  if (!capabilities.includes(EXECUTE)) releaseClaims(ws, change, record.id);
  activity(ws, change, record.id, 'configured', `Connection “${record.name}” changed.`);
  return publicCredential(record);
}

// Revoking twice is harmless: the second time finds it revoked and leaves it so.
function revoke(params, change) {
  const { ws } = change;
  const record = find(ws, requireId(params, 'id'));
  if (!record.revokedAt) {
    record.revokedAt = change.now;
    change.touch(record);
    releaseClaims(ws, change, record.id);
    activity(ws, change, record.id, 'revoked', `Connection “${record.name}” revoked.`);
  }
  return publicCredential(record);
}

// One setting a call, so that a refused value never takes another with it.
function configureMcp(params, change) {
  const { ws } = change;
  const keys = ['stdioEnabled', 'httpEnabled', 'http'].filter((key) => has(params, key));
  if (keys.length !== 1) throw new CoreError('Change one MCP setting at a time: "stdioEnabled", "httpEnabled" or "http".');
  const mcp = { ...ws.state.mcp, http: { ...ws.state.mcp.http } };
  if (keys[0] === 'http') {
    if (!isPlainObject(params.http)) throw new CoreError('"http" must hold "host" and "port".');
    const host = requireString(params.http, 'host');
    if (host.trim() === '') throw new CoreError('Enter the address the HTTP server listens on.');
    if (/\s/.test(host)) throw new CoreError('The HTTP address must not contain spaces.');
    mcp.http = { host, port: requireInteger(params.http, 'port', { min: 1, max: 65535 }) };
  } else {
    mcp[keys[0]] = requireBoolean(params, keys[0]);
  }
  ws.state.mcp = mcp;
  ws.markChanged();
  ws.onSettle({ committed: () => change.core?.mcpHttp?.sync() });
  return { mcp };
}

// The live connection a token belongs to, if any.
function credentialForToken(ws, token) {
  if (typeof token !== 'string' || token === '') return null;
  const hash = hashToken(token);
  return ws.state.credentials.find((record) => record.tokenHash === hash && !record.revokedAt) ?? null;
}

module.exports = {
  publicCredential,
  credentialForToken,
  hashToken,
  methods: {
    'credential.create': create,
    'credential.configure': configure,
    'credential.revoke': revoke,
    'mcp.configure': configureMcp,
  },
};
