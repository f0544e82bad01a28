'use strict';
// Integration connections that Team members may use: "team.integrations.list", "validate", "save",
// "assign", "remove" and "test". The core keeps the records; a connection's token stays with the
// application, which hands it over through the credential broker for one check at a time and never
// for keeps.

const { CoreError } = require('./protocol.cjs');
const { isUuid, requireId, requireString, requireBoolean, requireInteger, has } = require('./params.cjs');
const store = require('./team_store.cjs');
const { checkStdio, checkHttp, isLoopbackHost } = require('./tool_check.cjs');

const KEY = 'integrationConnections';
const NEEDS_TOKEN = 'Enter the agent token from Access.';
const STALE = 'This connection was changed elsewhere. Refresh the list and try again.';
const GONE = 'This connection no longer exists. Refresh the list.';
const MAX_ARGUMENT_BYTES = 64 * 1024 * 1024;

function find(ws, id) {
  const found = ws.state[KEY].find((record) => record.id === id);
  if (!found) throw new CoreError(GONE);
  return found;
}

function memberOf(ws, id) {
  const member = ws.state.teamMembers.find((record) => record.id === id);
  if (!member) return null;
  const project = member.projectId ? ws.project(member.projectId) : null;
  const result = { id: member.id, name: member.name, projectName: project ? project.name : 'Organization' };
  if (project) result.projectId = project.id;
  return result;
}

// The record as the application decodes it: members named as they are now, gone ones left out.
function publicConnection(ws, record) {
  const result = {
    id: record.id,
    name: record.name,
    provider: record.provider,
    endpoint: record.endpoint,
    credentialRef: record.credentialRef,
    revision: record.revision,
    allowInsecure: record.allowInsecure,
    members: record.memberIds.map((id) => memberOf(ws, id)).filter(Boolean),
    transport: record.transport,
  };
  if (record.appPath) result.appPath = record.appPath;
  if (record.profileId) result.profileId = record.profileId;
  if (Number.isInteger(record.maxArgumentBytes)) result.maxArgumentBytes = record.maxArgumentBytes;
  return result;
}

function parseEndpoint(text) {
  let url;
  try {
    url = new URL(text);
  } catch {
    throw new CoreError('Enter the MCP HTTP endpoint as a full URL, such as https://host/mcp.');
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') {
    throw new CoreError('The MCP HTTP endpoint must start with http:// or https://.');
  }
  return url;
}

// The fields of a connection as sent, checked; what `save` keeps.
function readConnection(params) {
  const id = requireId(params, 'id');
  if (!isUuid(id)) throw new CoreError('"id" must be a UUID.');
  const name = requireString(params, 'name');
  if (name.trim() === '') throw new CoreError('Enter a name for the connection.');
  const transport = requireString(params, 'transport');
  if (transport !== 'stdio' && transport !== 'http') throw new CoreError('Choose stdio or HTTP for the connection.');
  const credentialRef = requireString(params, 'credentialRef');
  if (!isUuid(credentialRef)) throw new CoreError(NEEDS_TOKEN);
  const endpoint = has(params, 'endpoint') ? requireString(params, 'endpoint') : '';
  const appPath = has(params, 'appPath') ? requireString(params, 'appPath') : '';
  const allowInsecure = has(params, 'allowInsecure') ? requireBoolean(params, 'allowInsecure') : false;
  const profileId = has(params, 'profileId') ? requireString(params, 'profileId') : '';
  const maxArgumentBytes = has(params, 'maxArgumentBytes')
    ? requireInteger(params, 'maxArgumentBytes', { min: 1, max: MAX_ARGUMENT_BYTES })
    : null;
  if (transport === 'http') {
    const url = parseEndpoint(endpoint);
    if (url.protocol === 'http:' && !isLoopbackHost(url.hostname) && !allowInsecure) {
      throw new CoreError('Plain HTTP to another computer sends the token unencrypted. Use HTTPS, or allow HTTP on a trusted network or VPN.');
    }
  } else if (!appPath.startsWith('/')) {
    throw new CoreError('Choose the Corvanta Access program for a stdio connection.');
  }
  return { id, name, transport, credentialRef, endpoint, appPath, allowInsecure, profileId, maxArgumentBytes };
}

function expectRevision(params, record) {
  const expected = requireInteger(params, 'expectedRevision');
  if (expected !== record.revision) throw new CoreError(STALE);
}

function list(params, change) {
  const { ws } = change;
  return { connections: ws.state[KEY].map((record) => publicConnection(ws, record)) };
}

function validate(params, change) {
  const fields = readConnection(params);
  const existing = change.ws.state[KEY].find((record) => record.id === fields.id);
  if (existing && has(params, 'expectedRevision')) expectRevision(params, existing);
  return {};
}

function save(params, change) {
  const { ws } = change;
  const fields = readConnection(params);
  const existing = ws.state[KEY].find((record) => record.id === fields.id);
  if (!existing) {
    if (has(params, 'expectedRevision')) throw new CoreError(GONE);
    const record = {
      ...fields,
      provider: 'corvanta',
      memberIds: [],
      revision: 1,
      createdAt: change.now,
      updatedAt: change.now,
    };
    if (record.maxArgumentBytes === null) delete record.maxArgumentBytes;
    store.create(ws, KEY, record);
    return { connection: publicConnection(ws, record) };
  }
  if (!has(params, 'expectedRevision')) throw new CoreError('A connection with this id exists already. Refresh the list.');
  expectRevision(params, existing);
  Object.assign(existing, fields);
  if (fields.maxArgumentBytes === null) delete existing.maxArgumentBytes;
  existing.revision += 1;
  existing.updatedAt = change.now;
  store.put(ws, existing);
  return { connection: publicConnection(ws, existing) };
}

function assign(params, change) {
  const { ws } = change;
  const record = find(ws, requireId(params, 'connectionId'));
  expectRevision(params, record);
  const memberId = requireId(params, 'memberId');
  const assigned = requireBoolean(params, 'assigned');
  if (assigned && !ws.state.teamMembers.some((member) => member.id === memberId)) {
    throw new CoreError('This Team member no longer exists.');
  }
  const has = record.memberIds.includes(memberId);
  if (has === assigned) return {};
  record.memberIds = assigned ? [...record.memberIds, memberId] : record.memberIds.filter((id) => id !== memberId);
  record.revision += 1;
  record.updatedAt = change.now;
  store.put(ws, record);
  return {};
}

function remove(params, change) {
  const { ws } = change;
  const record = find(ws, requireId(params, 'connectionId'));
  expectRevision(params, record);
  store.drop(ws, KEY, (other) => other.id === record.id);
  return {};
}

// Checks a connection with its token, fetched for this call only.
async function test(params, change) {
  const record = find(change.ws, requireId(params, 'connectionId'));
  const snapshot = { ...record };
  const token = await change.core.credentials.request(snapshot.credentialRef);
  if (token === null) {
    throw new CoreError('Kelm has no token for this connection. Edit it and enter the agent token again.');
  }
  if (snapshot.transport === 'stdio') return checkStdio(snapshot.appPath, token);
  return checkHttp(snapshot.endpoint, token);
}

module.exports = {
  KEY,
  publicConnection,
  methods: {
    'team.integrations.list': list,
    'team.integrations.validate': validate,
    'team.integrations.save': save,
    'team.integrations.assign': assign,
    'team.integrations.remove': remove,
    'team.integrations.test': test,
  },
};
