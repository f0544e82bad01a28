'use strict';
const { describe, it, startCore, tempDir, removeDir, after } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const path = require('node:path');
const http = require('node:http');
const fs = require('node:fs');
const { randomUUID } = require('node:crypto');
const { execFile } = require('node:child_process');

const { memberParams } = require('../test-support/team.cjs');
const ACCESS = path.join(__dirname, '..', 'access', 'access.cjs');

function runAccess(home, ...args) {
  return new Promise((resolve, reject) => {
    execFile(process.execPath, [ACCESS, ...args], { env: { CORVANTA_ACCESS_HOME: home }, timeout: 20000 }, (error, stdout, stderr) => {
      if (error) reject(new Error(`${error.message}: ${stderr}`));
      else resolve(stdout);
    });
  });
}

// Answers the core's token requests from `tokens` (reference → token) for as long as the core runs.
function answerTokens(core, tokens) {
  const seen = new Set();
  const timer = setInterval(() => {
    for (const event of core.events) {
      if (event.event !== 'integration.credential' || seen.has(event.requestId)) continue;
      seen.add(event.requestId);
      core.call('integration.credential.reply', { requestId: event.requestId, token: tokens.get(event.reference) ?? null });
    }
  }, 5);
  core.exited.then(() => clearInterval(timer));
  return () => clearInterval(timer);
}

async function waitForStatus(core, id, wanted) {
  for (let tries = 0; tries < 400; tries += 1) {
    const status = await core.ok('team.integrations.pairing.status', { id });
    if (status.status !== 'pending') {
      assert.equal(status.status, wanted, JSON.stringify(status));
      return status;
    }
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  throw new Error('the flow stayed pending');
}

function connectionParams(overrides = {}) {
  return {
    id: randomUUID(),
    name: 'Docs',
    transport: 'http',
    endpoint: 'https://tools.example.com/mcp',
    appPath: '/usr/bin/true',
    credentialRef: randomUUID(),
    allowInsecure: false,
    profileId: '',
    maxArgumentBytes: 65536,
    ...overrides,
  };
}

function post(url, token, body) {
  return new Promise((resolve, reject) => {
    const text = JSON.stringify(body);
    const request = http.request(url, { method: 'POST', headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' } }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, body: JSON.parse(Buffer.concat(chunks).toString('utf8') || '{}') }));
    });
    request.on('error', reject);
    request.end(text);
  });
}

describe('integration connections', () => {
  const accessHome = tempDir();
  after(() => removeDir(accessHome));

  it('saves, lists, assigns and removes with revisions checked and no token kept', async (t) => {
    const core = startCore(t, { env: { CORVANTA_ACCESS_HOME: accessHome } });
    const params = connectionParams();
    assert.deepEqual(await core.ok('team.integrations.validate', params), {});
    await core.ok('team.integrations.save', params);
    let [saved] = (await core.ok('team.integrations.list')).connections;
    assert.equal(saved.credentialRef, params.credentialRef);
    assert.equal(saved.revision, 1);
    assert.deepEqual(saved.members, []);

    const project = await core.ok('project.create', { name: 'Site', timezone: 'UTC' });
    const { memberId } = await core.ok('team.save', memberParams(project.id, { name: 'Ada' }));
    await core.ok('team.integrations.assign', { connectionId: params.id, expectedRevision: 1, memberId, assigned: true });
    [saved] = (await core.ok('team.integrations.list')).connections;
    assert.deepEqual(saved.members, [{ id: memberId, name: 'Ada', projectName: 'Site', projectId: project.id }]);
    assert.match(await core.refusal('team.integrations.assign', { connectionId: params.id, expectedRevision: 1, memberId, assigned: false }), /changed elsewhere/);
    const revision = saved.revision;
    assert.match(await core.refusal('team.integrations.save', { ...params, expectedRevision: revision + 5 }), /changed elsewhere/);
    assert.match(await core.refusal('team.integrations.save', params), /exists already/);
    await core.ok('team.integrations.save', { ...params, name: 'Docs 2', expectedRevision: revision });
    assert.match(await core.refusal('team.integrations.remove', { connectionId: params.id, expectedRevision: revision }), /changed elsewhere/);
    await core.ok('team.integrations.remove', { connectionId: params.id, expectedRevision: revision + 1 });
    assert.deepEqual((await core.ok('team.integrations.list')).connections, []);
    assert.ok(core.events.some((event) => event.event === 'team.changed'));
  });

  it('refuses what cannot be saved', async (t) => {
    const core = startCore(t, { env: { CORVANTA_ACCESS_HOME: accessHome } });
    const cases = [
      [{ credentialRef: '' }, /Enter the agent token from Access\./],
      [{ credentialRef: 'not-a-uuid' }, /Enter the agent token from Access\./],
      [{ endpoint: 'http://192.168.1.4:9000/mcp' }, /Plain HTTP to another computer/],
      [{ endpoint: 'ftp://example.com' }, /http:\/\/ or https:\/\//],
      [{ endpoint: 'no url' }, /full URL/],
      [{ name: '   ' }, /Enter a name/],
      [{ transport: 'pipe' }, /stdio or HTTP/],
      [{ transport: 'stdio', appPath: 'relative/access' }, /Access program/],
      [{ id: 'abc' }, /must be a UUID/],
    ];
    for (const [change, message] of cases) {
      assert.match(await core.refusal('team.integrations.validate', connectionParams(change)), message, JSON.stringify(change));
      assert.match(await core.refusal('team.integrations.save', connectionParams(change)), message);
    }
    // Plain HTTP is fine on this computer, or when allowed.
    await core.ok('team.integrations.validate', connectionParams({ endpoint: 'http://127.0.0.1:37373/mcp' }));
    await core.ok('team.integrations.validate', connectionParams({ endpoint: 'http://192.168.1.4:9000/mcp', allowInsecure: true }));
    assert.deepEqual((await core.ok('team.integrations.list')).connections, []);
  });

  it('pairs with the Access stand-in, tests over stdio with the token for that call only', async (t) => {
    const core = startCore(t, { env: { CORVANTA_ACCESS_HOME: accessHome } });
    const started = await core.ok('team.integrations.pairing.start', { appPath: ACCESS });
    assert.equal(started.appPath, ACCESS);
    assert.match(started.url, /^http:\/\/127\.0\.0\.1:\d+\/pair\/[0-9a-f-]+\?secret=/);
    const printed = await runAccess(accessHome, started.url, '--delay', '0');
    assert.ok(printed.includes(`Verification: ${started.verification}`));
    const done = await waitForStatus(core, started.id, 'complete');
    assert.ok(done.access_token && done.profile_id);
    // The token is handed out once.
    assert.equal((await core.ok('team.integrations.pairing.status', { id: started.id })).status, 'failed');

    const params = connectionParams({ transport: 'stdio', appPath: started.appPath, profileId: done.profile_id, endpoint: '' });
    await core.ok('team.integrations.save', params);
    const tokens = new Map([[params.credentialRef, done.access_token]]);
    answerTokens(core, tokens);
    assert.deepEqual(await core.ok('team.integrations.test', { connectionId: params.id }), { tools: 3, hasMore: false });
    tokens.set(params.credentialRef, 'cax_wrong');
    assert.match(await core.refusal('team.integrations.test', { connectionId: params.id }), /Unknown agent token/);
    tokens.delete(params.credentialRef);
    assert.match(await core.refusal('team.integrations.test', { connectionId: params.id }), /no token for this connection/);
    // A new token of the same profile works as well.
    tokens.set(params.credentialRef, (await runAccess(accessHome, '--new-token')).trim());
    assert.equal((await core.ok('team.integrations.test', { connectionId: params.id })).tools, 3);
    // No token is kept in the data folder.
    const files = fs.readdirSync(core.dataDir).map((name) => path.join(core.dataDir, name)).filter((file) => fs.statSync(file).isFile());
    for (const file of files) assert.ok(!fs.readFileSync(file, 'utf8').includes(done.access_token), file);
  });

  it('ends flows that are declined, cancelled twice, unknown or refused at start', async (t) => {
    const core = startCore(t, { env: { CORVANTA_ACCESS_HOME: accessHome } });
    const declined = await core.ok('team.integrations.pairing.start', { appPath: ACCESS });
    await runAccess(accessHome, declined.url, '--decline', '--delay', '0');
    assert.equal((await waitForStatus(core, declined.id, 'failed')).error, 'Access declined the pairing request.');

    const cancelled = await core.ok('team.integrations.pairing.start', { appPath: ACCESS });
    assert.deepEqual(await core.ok('team.integrations.pairing.cancel', { id: cancelled.id }), {});
    assert.deepEqual(await core.ok('team.integrations.pairing.cancel', { id: cancelled.id }), {});
    assert.equal((await core.ok('team.integrations.pairing.status', { id: cancelled.id })).status, 'failed');
    await assert.rejects(runAccess(accessHome, cancelled.url, '--delay', '0'), /No such pairing/);

    assert.match(await core.refusal('team.integrations.pairing.start', { appPath: '/Applications/Corvanta.app' }), /Access was not found/);
    assert.match(await core.refusal('team.integrations.pairing.start', { appPath: 'access.cjs' }), /Access was not found/);
  });

  it('expires a flow nobody answers', async (t) => {
    const core = startCore(t, { env: { CORVANTA_ACCESS_HOME: accessHome, KELM_PAIRING_TTL_MS: '1500' } });
    const started = await core.ok('team.integrations.pairing.start', { appPath: ACCESS });
    await runAccess(accessHome, started.url, '--ignore');
    await new Promise((resolve) => setTimeout(resolve, 1600));
    assert.deepEqual(await core.ok('team.integrations.pairing.status', { id: started.id }), { status: 'failed', error: 'Pairing expired. Start again.' });
  });
});

describe('agent connections and the HTTP tool server', () => {
  it('creates, configures and revokes connections, keeping only the token hash', async (t) => {
    const core = startCore(t);
    const project = await core.ok('project.create', { name: 'Site', timezone: 'UTC' });
    const created = await core.ok('credential.create', { name: ' Agent ', access: { mode: 'selected', projectIds: [project.id] }, capabilities: ['project.read'] });
    assert.equal(created.name, ' Agent ');
    assert.match(created.token, /^kelm_/);
    let [listed] = (await core.snapshot()).credentials;
    assert.equal(listed.tokenHash, undefined);
    assert.equal(listed.token, undefined);

    const refusals = [
      [{ name: ' ', access: { mode: 'all' }, capabilities: [] }, /Enter a name/],
      [{ name: 'A', access: { mode: 'selected', projectIds: [] }, capabilities: [] }, /at least one project/],
      [{ name: 'A', access: { mode: 'all' }, capabilities: ['entries.write'] }, /read action/],
      [{ name: 'A', access: { mode: 'all' }, capabilities: ['nope'] }, /not offered/],
    ];
    for (const [params, message] of refusals) assert.match(await core.refusal('credential.create', params), message);

    await core.ok('credential.configure', { id: created.id, expectedRevision: 1, access: { mode: 'all' }, capabilities: [] });
    assert.match(await core.refusal('credential.configure', { id: created.id, expectedRevision: 1, access: { mode: 'all' }, capabilities: [] }), /changed elsewhere/);
    await core.ok('credential.revoke', { id: created.id });
    await core.ok('credential.revoke', { id: created.id });
    [listed] = (await core.snapshot()).credentials;
    assert.equal(typeof listed.revokedAt, 'string');
    assert.match(await core.refusal('credential.configure', { id: created.id, expectedRevision: listed.revision, access: { mode: 'all' }, capabilities: [] }), /revoked/);
    await core.stop();
    for (const name of fs.readdirSync(core.dataDir)) {
      const file = path.join(core.dataDir, name);
      if (fs.statSync(file).isFile()) assert.ok(!fs.readFileSync(file, 'utf8').includes(created.token), file);
    }
  });

  it('takes one MCP setting a call with ports from 1 to 65535', async (t) => {
    const core = startCore(t);
    for (const port of [0, 65536, 1.5, '80']) {
      assert.match(await core.refusal('mcp.configure', { http: { host: '127.0.0.1', port } }), /port/);
    }
    assert.match(await core.refusal('mcp.configure', { stdioEnabled: false, httpEnabled: true }), /one MCP setting/);
    assert.match(await core.refusal('mcp.configure', {}), /one MCP setting/);
    assert.match(await core.refusal('mcp.configure', { http: { host: '', port: 80 } }), /Enter the address/);
    await core.ok('mcp.configure', { stdioEnabled: false });
    await core.ok('mcp.configure', { http: { host: '0.0.0.0', port: 65535 } });
    const { mcp } = await core.snapshot();
    assert.deepEqual(mcp, { stdioEnabled: false, httpEnabled: false, http: { host: '0.0.0.0', port: 65535 } });
  });

  it('serves tools over HTTP on loopback to live tokens until revoked', async (t) => {
    const core = startCore(t);
    const port = 20000 + Math.floor(Math.random() * 20000);
    await core.ok('mcp.configure', { http: { host: '0.0.0.0', port } });
    await core.ok('mcp.configure', { httpEnabled: true });
    let snapshot;
    for (let tries = 0; tries < 200; tries += 1) {
      snapshot = await core.snapshot();
      if (snapshot.mcpHttp.running || snapshot.mcpHttp.error?.includes('in use')) break;
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    assert.equal(snapshot.mcpHttp.running, true, JSON.stringify(snapshot.mcpHttp));
    assert.deepEqual(snapshot.mcpHttp.urls, [`http://127.0.0.1:${port}/mcp`]);
    assert.match(snapshot.mcpHttp.error, /127\.0\.0\.1 only/);

    const created = await core.ok('credential.create', { name: 'Agent', access: { mode: 'all' }, capabilities: ['project.read'] });
    const url = snapshot.mcpHttp.urls[0];
    const listed = await post(url, created.token, { jsonrpc: '2.0', id: 1, method: 'tools/list' });
    assert.equal(listed.status, 200);
    assert.equal(listed.body.result.tools.length, 4, 'the four tools of reading a project');
    assert.equal((await post(url, 'kelm_wrong', { jsonrpc: '2.0', id: 1, method: 'tools/list' })).status, 401);

    // A hand-made HTTP connection to this server is checked with the token the application hands over.
    const params = connectionParams({ endpoint: url, credentialRef: randomUUID() });
    await core.ok('team.integrations.save', params);
    answerTokens(core, new Map([[params.credentialRef, created.token]]));
    assert.deepEqual(await core.ok('team.integrations.test', { connectionId: params.id }), { tools: 4, hasMore: false });

    await core.ok('credential.revoke', { id: created.id });
    assert.equal((await post(url, created.token, { jsonrpc: '2.0', id: 1, method: 'tools/list' })).status, 401);
    await core.ok('access.set', { enabled: false });
    for (let tries = 0; tries < 200 && (await core.snapshot()).mcpHttp.running; tries += 1) {
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    assert.deepEqual((await core.snapshot()).mcpHttp, { running: false, urls: [] });
  });
});
