'use strict';
// The tool server as an outside agent meets it: the official SDK client over Streamable HTTP, and over
// stdio through the adapter started as the application's copied configuration says. What each tool
// changes is read back through the core's own methods.
const { describe, it, before, after, CoreProcess, removeDir, readWorkspace, tempDir, SOCKET_DIR } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { randomUUID } = require('node:crypto');
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StreamableHTTPClientTransport } = require('@modelcontextprotocol/sdk/client/streamableHttp.js');
const { StdioClientTransport } = require('@modelcontextprotocol/sdk/client/stdio.js');
const { McpError } = require('@modelcontextprotocol/sdk/types.js');
const { startHttp } = require('../test-support/mcp_server.cjs');
const { socketPath } = require('../lib/mcp_wire.cjs');

const ADAPTER = path.join(__dirname, '..', 'mcp.cjs');
const EVERY_ACTION = ['project.read', 'entries.write', 'work.update', 'work.execute', 'knowledge.read'];
const TOOLS_BY_ACTION = {
  'project.read': ['list_projects', 'list_collections', 'list_entries', 'read_entry'],
  'entries.write': ['add_entry', 'rename_entry', 'move_entry'],
  'work.update': ['report_progress'],
  'work.execute': ['start_task'],
  'knowledge.read': ['list_knowledge_documents', 'search_knowledge', 'read_knowledge_document'],
};

// The stdio configuration the connection editor copies: it names the data folder of the application's core
// always, as the agent's client starts the adapter with an environment of its own.
// As the application copies it: the cores of the tests are given a socket folder of their own, which the
// configuration then names as it names the data folder.
function stdioConfiguration(credential, token, dataDir) {
  const env = { KELM_TOKEN: token, KELM_DATA_DIR: dataDir, KELM_SOCKET_DIR: SOCKET_DIR };
  return {
    mcpServers: {
      [`corvanta-kelm-${credential.id}`]: { command: process.execPath, args: [ADAPTER], env },
    },
  };
}

const TRANSPORTS = {
  http: ({ url }, token) => new StreamableHTTPClientTransport(new URL(url), { requestInit: { headers: { Authorization: `Bearer ${token}` } } }),
  stdio: ({ core }, token, credential) => {
    const [server] = Object.values(stdioConfiguration(credential, token, core.dataDir).mcpServers);
    return new StdioClientTransport({ command: server.command, args: server.args, env: server.env, stderr: 'ignore' });
  },
};

// Parses a tool's text answer; a refusal comes back as its message.
async function use(client, name, args = {}) {
  const result = await client.callTool({ name, arguments: args });
  const text = result.content[0].text;
  return result.isError ? { refused: text } : JSON.parse(text);
}

async function rpcFailure(promise, what = 'the call') {
  const error = await promise.then(
    (result) => ({ answered: result }),
    (caught) => caught,
  );
  assert.ok(error instanceof McpError, `${what} should be refused with a JSON-RPC error, but got ${error?.answered ? `an answer: ${JSON.stringify(error.answered).slice(0, 200)}` : error}`);
  return error;
}

describe('the tool server through the official MCP client', () => {
  const env = {};
  const clients = [];

  before(async () => {
    const core = new CoreProcess();
    env.core = core;
    env.url = await startHttp(core);
    const site = await core.ok('project.create', { name: 'Site', timezone: 'UTC' });
    const secret = await core.ok('project.create', { name: 'Secret', timezone: 'UTC' });
    const collections = (await core.snapshot(site.id)).collections;
    env.site = site;
    env.secret = secret;
    env.features = collections[0];
    env.secretCollection = (await core.snapshot(secret.id)).collections[0];
    env.secretEntry = await core.ok('entry.create', { collectionId: env.secretCollection.id, title: 'Hidden', parentId: null, beforeId: null, placement: 'backlog' });
    const steps = [
      { id: null, title: 'Build', instructions: 'Build it.', requireApproval: false, groupId: null, fields: [] },
      { id: null, title: 'Review', instructions: 'Show it.', requireApproval: true, groupId: null, fields: [] },
    ];
    await core.ok('workflow.save', { collectionId: env.features.id, expectedRevision: env.features.revision, groups: [], steps });
    const saved = (await core.snapshot(site.id)).collections[0];
    await core.ok('collection.update', { id: saved.id, expectedRevision: saved.revision, noDailyLimit: true });

    const { spaces } = await core.ok('team.knowledge.spaces', {});
    const library = (projectId) => spaces.find((space) => space.scope === 'project' && space.projectId === projectId).id;
    const organization = await core.ok('team.knowledge.createOrganization', {});
    const save = (spaceId, title, body) => core.ok('team.knowledge.save', { spaceId, title, folder: 'Guides', body, sourceUrl: '' });
    env.docs = {
      organization: await save(organization.id, 'Style guide', 'Write in the active voice. Résumé rules.'),
      site: await save(library(site.id), 'Deploy notes', 'Deploy the site on Tuesdays.'),
      secret: await save(library(secret.id), 'Secret plans', 'Nobody outside reads this.'),
    };
    const trashed = await save(library(site.id), 'Old deploy notes', 'Deploy on Mondays.');
    await core.ok('team.knowledge.trash', { id: trashed.id, expectedRevision: trashed.revision });
  });

  after(async () => {
    await Promise.all(clients.map((client) => client.close()));
    await env.core.stop();
    removeDir(env.core.dataDir);
  });

  async function connection(name, capabilities, access = { mode: 'all' }) {
    return env.core.ok('credential.create', { name, access, capabilities });
  }

  async function connect(transport, credential) {
    const client = new Client({ name: 'sdk-test', version: '1.0.0' });
    clients.push(client);
    await client.connect(TRANSPORTS[transport](env, credential.token, credential));
    return client;
  }

  for (const transport of Object.keys(TRANSPORTS)) {
    describe(`over ${transport}`, () => {
      it('pings, lists every tool and carries out each one, as the core then shows', async () => {
        const { core, site, features } = env;
        const agent = await connection(`Agent ${transport}`, EVERY_ACTION, { mode: 'selected', projectIds: [site.id] });
        const client = await connect(transport, agent);
        assert.deepEqual(await client.ping(), {});
        const { tools } = await client.listTools();
        assert.deepEqual(tools.map((tool) => tool.name).sort(), Object.values(TOOLS_BY_ACTION).flat().sort());
        for (const tool of tools) assert.equal(tool.inputSchema.type, 'object', tool.name);

        assert.deepEqual(await use(client, 'list_projects'), [{ id: site.id, name: 'Site' }]);
        const collections = await use(client, 'list_collections', { projectId: site.id });
        assert.ok(collections.some((collection) => collection.id === features.id));

        // Entries: add two, rename one, move it under the other; the core's snapshot shows all of it.
        const seen = core.events.length;
        const parent = await use(client, 'add_entry', { collectionId: features.id, title: `Parent ${transport}` });
        await core.eventsReach(seen + 1);
        assert.ok(core.events.slice(seen).some((event) => event.event === 'changed'), 'the application is told to look again');
        const child = await use(client, 'add_entry', { collectionId: features.id, title: 'Draft', notes: 'From the agent.', placement: 'roadmap' });
        const renamed = await use(client, 'rename_entry', { entryId: child.id, title: `Child ${transport}`, expectedRevision: child.revision });
        assert.match((await use(client, 'rename_entry', { entryId: child.id, title: 'Again', expectedRevision: child.revision })).refused, /changed elsewhere/);
        await use(client, 'move_entry', { entryId: child.id, placement: 'backlog', parentId: parent.id, expectedRevision: renamed.revision });
        const snapshot = await core.snapshot(site.id);
        const stored = snapshot.entries.find((entry) => entry.id === child.id);
        assert.deepEqual([stored.title, stored.parentId, stored.placement, stored.notes], [`Child ${transport}`, parent.id, 'backlog', 'From the agent.']);
        // What the outline reads to label an entry "Agent" rather than "Human", and who made it.
        assert.deepEqual([stored.origin, stored.creatorId], ['agent', agent.id], 'the entry is the connection’s, not the owner’s');
        assert.ok(snapshot.activity.some((record) => record.entityId === child.id && record.actor === agent.name), 'the change is the connection’s');
        const onDisk = readWorkspace(core.dataDir).entries.find((item) => item.id === child.id);
        assert.deepEqual([onDisk.title, onDisk.parentId, onDisk.revision], [stored.title, stored.parentId, stored.revision], 'written before it was answered');
        const listed = await use(client, 'list_entries', { collectionId: features.id });
        assert.deepEqual(
          listed.filter((entry) => entry.id === parent.id || entry.id === child.id).map((entry) => [entry.id, entry.parentId]),
          [[parent.id, undefined], [child.id, parent.id]],
          'outline order, the child under its parent',
        );
        assert.equal((await use(client, 'read_entry', { entryId: child.id })).notes, 'From the agent.');

        // Work: start the child as a task and report through its two steps, the second for approval.
        const entry = await use(client, 'read_entry', { entryId: child.id });
        const run = await use(client, 'start_task', { entryId: child.id, expectedRevision: entry.revision });
        assert.deepEqual(run.steps.map((step) => step.status), ['active', 'pending']);
        await use(client, 'report_progress', { runId: run.id, summary: 'Half built.', nextAction: 'Finish the build.' });
        let work = (await core.ok('system.workDetail', { runId: run.id }));
        assert.deepEqual([work.run.status, work.run.checkpoint, work.run.nextAction, work.run.actorName], ['active', 'Half built.', 'Finish the build.', agent.name]);
        assert.ok(Date.parse(work.run.claimExpiresAt) > Date.now(), 'the connection holds the claim');
        await use(client, 'report_progress', { runId: run.id, summary: 'Built.', stepCompleted: true });
        const submitted = await use(client, 'report_progress', { runId: run.id, summary: 'Ready for review.', stepCompleted: true });
        assert.equal(submitted.steps[1].approval, 'pending');
        assert.match((await use(client, 'report_progress', { runId: run.id, summary: 'Done?', stepCompleted: true })).refused, /approval/);
        work = await core.ok('system.workDetail', { runId: run.id });
        await core.ok('task.decideApproval', { runId: run.id, approvalId: work.steps[1].approval.id, decision: 'approve', comment: '' });
        work = await core.ok('system.workDetail', { runId: run.id });
        assert.deepEqual([work.run.status, work.steps.map((step) => step.status)], ['completed', ['completed', 'completed']]);
        assert.equal((await core.snapshot(site.id)).entries.find((item) => item.id === child.id).isTask, true);
        assert.match((await use(client, 'start_task', { entryId: child.id, expectedRevision: entry.revision + 1 })).refused, /changed elsewhere|Work history/);

        // Knowledge: the project's library only; the organization's is for connections that reach every project.
        const { documents } = await use(client, 'list_knowledge_documents');
        assert.deepEqual(documents.map((document) => document.title), ['Deploy notes']);
        assert.deepEqual((await use(client, 'search_knowledge', { query: 'TUESDAYS deploy' })).documents.map((document) => document.id), [env.docs.site.id]);
        assert.deepEqual((await use(client, 'search_knowledge', { query: 'voice' })).documents, []);
        const read = await use(client, 'read_knowledge_document', { documentId: env.docs.site.id });
        assert.equal(read.body, (await core.ok('team.knowledge.read', { id: env.docs.site.id })).body);
        for (const hidden of [env.docs.organization, env.docs.secret]) {
          assert.match((await use(client, 'read_knowledge_document', { documentId: hidden.id })).refused, /not shared|No document/);
        }
      });

      it('keeps a connection to its projects and actions, and says what is wrong with an argument', async () => {
        const { core, site, secret, secretCollection } = env;
        const reader = await connection(`Reader ${transport}`, ['project.read'], { mode: 'selected', projectIds: [site.id] });
        const client = await connect(transport, reader);
        assert.deepEqual((await client.listTools()).tools.map((tool) => tool.name), TOOLS_BY_ACTION['project.read']);
        for (const name of ['add_entry', 'start_task', 'report_progress', 'search_knowledge', 'no_such_tool']) {
          const error = await rpcFailure(client.callTool({ name, arguments: {} }));
          assert.equal(error.code, -32602, name);
          assert.match(error.message, /may not use/, name);
        }
        const argumentCases = [
          [{}, /"projectId" is missing/],
          [{ projectId: 7 }, /"projectId" must be a string/],
          [{ projectId: site.id, extra: true }, /"extra" is not one of its arguments/],
        ];
        for (const [args, message] of argumentCases) {
          const error = await rpcFailure(client.callTool({ name: 'list_collections', arguments: args }));
          assert.equal(error.code, -32602, JSON.stringify(args));
          assert.match(error.message, message);
        }
        assert.match((await use(client, 'list_collections', { projectId: secret.id })).refused, /"projectId" names no project/);
        assert.match((await use(client, 'list_entries', { collectionId: secretCollection.id })).refused, /"collectionId" names no collection/);

        // All projects: the organization's library too, never a trashed document.
        const librarian = await connection(`Librarian ${transport}`, ['project.read', 'knowledge.read']);
        const all = await connect(transport, librarian);
        const titles = (await use(all, 'list_knowledge_documents')).documents.map((document) => document.title).sort();
        assert.deepEqual(titles, ['Deploy notes', 'Secret plans', 'Style guide']);
        assert.deepEqual((await use(all, 'search_knowledge', { query: 'resume', limit: 1 })).documents.map((document) => document.id), [env.docs.organization.id]);
        const paged = await use(all, 'list_knowledge_documents', { limit: 2 });
        assert.deepEqual([paged.documents.length, paged.nextOffset], [2, 2]);
        assert.equal((await use(all, 'read_knowledge_document', { documentId: env.docs.organization.id })).body, 'Write in the active voice. Résumé rules.');

        // Revoked while connected: the next request is refused.
        await core.ok('credential.revoke', { id: librarian.id });
        const refused = await all.callTool({ name: 'list_projects', arguments: {} }).then(
          () => null,
          (error) => error,
        );
        assert.match(String(refused?.message), transport === 'http' ? /401|Unknown or revoked/ : /Unknown or revoked/);
      });
    });
  }

  // The whole outline of the two projects, as the core keeps it: what a refused call must leave alone.
  async function outlines() {
    const entries = [];
    for (const project of [env.site, env.secret]) entries.push(...(await env.core.snapshot(project.id)).entries);
    return entries.map(({ id, parentId, position, placement, title, revision }) => ({ id, parentId, position, placement, title, revision }));
  }

  it('answers an id out of reach exactly as one that does not exist, naming the argument the agent passed', async () => {
    const { site, features, secret, secretCollection, secretEntry } = env;
    const agent = await connection('Scoped', EVERY_ACTION, { mode: 'selected', projectIds: [site.id] });
    const client = await connect('http', agent);
    const own = await use(client, 'add_entry', { collectionId: features.id, title: 'Own' });
    const cases = [
      ['list_collections', 'projectId', (id) => ({ projectId: id }), secret.id],
      ['list_entries', 'collectionId', (id) => ({ collectionId: id }), secretCollection.id],
      ['add_entry', 'collectionId', (id) => ({ collectionId: id, title: 'Leak' }), secretCollection.id],
      ['read_entry', 'entryId', (id) => ({ entryId: id }), secretEntry.id],
      ['add_entry', 'parentId', (id) => ({ collectionId: features.id, title: 'Leak', parentId: id }), secretEntry.id],
      ['rename_entry', 'entryId', (id) => ({ entryId: id, title: 'Leak', expectedRevision: 1 }), secretEntry.id],
      ['move_entry', 'entryId', (id) => ({ entryId: id, placement: 'roadmap', expectedRevision: 1 }), secretEntry.id],
      ['move_entry', 'parentId', (id) => ({ entryId: own.id, placement: 'backlog', parentId: id, expectedRevision: own.revision }), secretEntry.id],
      ['move_entry', 'beforeId', (id) => ({ entryId: own.id, placement: 'backlog', beforeId: id, expectedRevision: own.revision }), secretEntry.id],
      ['start_task', 'entryId', (id) => ({ entryId: id, expectedRevision: 1 }), secretEntry.id],
    ];
    const before = await outlines();
    for (const [tool, argument, args, elsewhere] of cases) {
      const name = `${tool} ${argument}`;
      const outOfReach = await use(client, tool, args(elsewhere));
      const missing = await use(client, tool, args(randomUUID()));
      assert.ok(outOfReach.refused, `${name}: refused`);
      assert.equal(outOfReach.refused, missing.refused, `${name}: another project's id reads as a missing one`);
      assert.match(outOfReach.refused, new RegExp(`^"${argument}" names no `), `${name}: names the argument`);
    }
    assert.deepEqual(await outlines(), before, 'nothing was written');
  });

  it('refuses a move before an entry the moved one would not stand with, and writes nothing', async () => {
    const { core, site, features, secretEntry } = env;
    const agent = await connection('Mover', ['project.read', 'entries.write'], { mode: 'selected', projectIds: [site.id] });
    const client = await connect('http', agent);
    const add = (title, parentId) => use(client, 'add_entry', { collectionId: features.id, title, ...(parentId ? { parentId } : {}) });
    const first = await add('First');
    const second = await add('Second');
    const nested = await add('Nested', first.id);
    const move = (beforeId) => use(client, 'move_entry', { entryId: second.id, placement: 'backlog', beforeId, expectedRevision: second.revision });
    const trashed = await add('Trashed');
    await core.ok('entry.trash', { id: trashed.id, expectedRevision: trashed.revision });
    const cases = [
      ['an unknown entry', randomUUID()],
      ['an entry of another project', secretEntry.id],
      ['an entry in the trash', trashed.id],
      ['an entry under another parent', nested.id],
      ['the entry itself', second.id],
    ];
    const outline = (await outlines()).filter((entry) => entry.id !== trashed.id);
    for (const [name, beforeId] of cases) {
      const { refused } = await move(beforeId);
      assert.match(String(refused), /^"beforeId" names no /, `${name}: refused, naming beforeId`);
      assert.deepEqual((await outlines()).filter((entry) => entry.id !== trashed.id), outline, `${name}: nothing moved`);
    }
    // Before a sibling it does stand with, the move is made where it was asked.
    await move(first.id);
    const top = (await core.snapshot(site.id)).entries
      .filter((entry) => entry.collectionId === features.id && !entry.parentId && entry.placement === 'backlog' && !entry.deletedAt)
      .sort((a, b) => a.position - b.position)
      .map((entry) => entry.id);
    assert.equal(top.indexOf(second.id), top.indexOf(first.id) - 1, 'placed right before First');
  });

  it('bounds the texts an agent sends as the core bounds titles, naming the argument and keeping nothing', async () => {
    const { core, site, features } = env;
    const agent = await connection('Talker', EVERY_ACTION, { mode: 'selected', projectIds: [site.id] });
    const client = await connect('http', agent);
    const entry = await use(client, 'add_entry', { collectionId: features.id, title: 'Chatty' });
    const run = await use(client, 'start_task', { entryId: entry.id, expectedRevision: entry.revision });
    const long = 'x'.repeat(900000);
    const cases = [
      ['report_progress', 'summary', { runId: run.id, summary: long }],
      ['report_progress', 'nextAction', { runId: run.id, summary: 'Fine.', nextAction: 'y'.repeat(2001) }],
      ['search_knowledge', 'query', { query: long }],
    ];
    const kept = (await core.ok('system.workDetail', { runId: run.id })).run;
    for (const [tool, argument, args] of cases) {
      const error = await rpcFailure(client.callTool({ name: tool, arguments: args }), `a "${argument}" over 2,000 characters`);
      assert.equal(error.code, -32602, argument);
      assert.match(error.message, new RegExp(`"${argument}" can be at most 2,000 characters`), argument);
    }
    const after = (await core.ok('system.workDetail', { runId: run.id })).run;
    assert.deepEqual([after.revision, after.checkpoint, after.nextAction], [kept.revision, kept.checkpoint, kept.nextAction], 'nothing was kept');
    // Characters as a person counts them: 2,000 that each take two UTF-16 units are within the bound.
    const wide = '\u{1F680}'.repeat(2000);
    assert.equal((await use(client, 'report_progress', { runId: run.id, summary: wide, nextAction: wide })).checkpoint, wide);
  });

  it('answers a stdio request line over 1 MiB at once, under the request’s own id', async () => {
    const agent = await connection('Big talker', ['project.read'], { mode: 'all' });
    const client = await connect('stdio', agent);
    // An answer the SDK cannot read (one under a null id) reaches only its error handler, while the
    // call would wait for its own time-out.
    const unreadable = new Promise((resolve) => {
      client.onerror = (error) => resolve(error);
    });
    const call = client.callTool({ name: 'list_projects', arguments: { pad: 'x'.repeat(2 * 1024 * 1024) } }).then(
      () => ({ answered: 'a result' }),
      (error) => ({ error }),
    );
    const outcome = await Promise.race([call, unreadable.then((error) => ({ unreadable: error }))]);
    assert.equal(outcome.unreadable, undefined, `the refusal came under an id the SDK cannot match to the request: ${outcome.unreadable}`);
    assert.ok(outcome.error instanceof McpError, `refused with a JSON-RPC error, not ${outcome.answered ?? outcome.error}`);
    assert.equal(outcome.error.code, -32600);
    assert.match(outcome.error.message, /larger than 1 MiB/);
    assert.deepEqual(await client.ping(), {}, 'and the next request is served');
  });

  it('refuses a connection without a live token over HTTP', async () => {
    const client = new Client({ name: 'sdk-test', version: '1.0.0' });
    clients.push(client);
    const transport = new StreamableHTTPClientTransport(new URL(env.url), { requestInit: { headers: { Authorization: 'Bearer kelm_wrong' } } });
    await assert.rejects(client.connect(transport), /401|Unknown or revoked/);
  });

  it('releases the claims of a connection that may no longer carry its tasks out', async () => {
    const { core, site, features } = env;
    const worker = await connection('Worker', EVERY_ACTION, { mode: 'selected', projectIds: [site.id] });
    const client = await connect('http', worker);
    const entry = await use(client, 'add_entry', { collectionId: features.id, title: 'Claimed' });
    const run = await use(client, 'start_task', { entryId: entry.id, expectedRevision: entry.revision });
    const configured = await core.ok('credential.configure', {
      id: worker.id,
      expectedRevision: 1,
      access: { mode: 'selected', projectIds: [site.id] },
      capabilities: ['project.read', 'work.update'],
    });
    assert.equal(configured.capabilities.includes('work.execute'), false);
    assert.equal((await rpcFailure(client.callTool({ name: 'start_task', arguments: {} }))).code, -32602, 'on the next request');
    const { run: released } = await core.ok('system.workDetail', { runId: run.id });
    assert.equal(released.claimExpiresAt, undefined);
    assert.equal(released.status, 'active');
    // It may still update Work: its report is kept, and the run stays unclaimed.
    await use(client, 'report_progress', { runId: run.id, summary: 'Still going.', nextAction: 'Wrap up.' });
    const reported = (await core.ok('system.workDetail', { runId: run.id })).run;
    assert.deepEqual([reported.checkpoint, reported.nextAction], ['Still going.', 'Wrap up.'], 'the progress is recorded');
    assert.equal(reported.claimExpiresAt, undefined, 'a report does not claim the run again once "Start tasks" is off');

    // A collection without steps, and the daily limit of one task it starts with.
    const bugs = (await core.snapshot(site.id)).collections[1];
    const lone = await core.ok('credential.create', { name: 'Lone', access: { mode: 'all' }, capabilities: EVERY_ACTION });
    const starter = await connect('http', lone);
    const [first, second] = [await use(starter, 'add_entry', { collectionId: bugs.id, title: 'First' }), await use(starter, 'add_entry', { collectionId: bugs.id, title: 'Second' })];
    const started = await use(starter, 'start_task', { entryId: first.id, expectedRevision: first.revision });
    assert.deepEqual(started.steps, []);
    const { revision } = await use(starter, 'read_entry', { entryId: second.id });
    assert.match((await use(starter, 'start_task', { entryId: second.id, expectedRevision: revision })).refused, /daily limit/);
    const done = await use(starter, 'report_progress', { runId: started.id, summary: 'Fixed.', stepCompleted: true });
    assert.deepEqual([done.status, done.checkpoint], ['completed', 'Fixed.']);
    assert.match((await use(client, 'report_progress', { runId: started.id, summary: 'Mine?' })).refused, /started by this connection/);
  });
});

describe('an agent started from the copied configuration of a core under another data home', () => {
  for (const [what, depth] of [
    ['a short data home', 0],
    ['a data home too deep for the socket to sit in its data folder', 110],
  ]) {
    it(`reaches the core from ${what}, with the SDK's default environment and the configuration's variables`, async () => {
      const root = tempDir('kelm-xdg-');
      const home = path.join(root, 'home');
      const dataHome = path.join(root, depth ? 'd'.repeat(depth) : 'data');
      const dataDir = path.join(dataHome, 'corvanta-kelm');
      fs.mkdirSync(home);
      // Started as the application starts it: no KELM_DATA_DIR, so the core picks its folder itself.
      const core = new CoreProcess({ dataDir, env: { HOME: home, XDG_DATA_HOME: dataHome, KELM_DATA_DIR: undefined } });
      const client = new Client({ name: 'sdk-test', version: '1.0.0' });
      try {
        const project = await core.ok('project.create', { name: 'Elsewhere', timezone: 'UTC' });
        assert.ok(readWorkspace(dataDir).projects.some((kept) => kept.id === project.id), `the core keeps its data in ${dataDir}`);
        if (depth) assert.ok(!socketPath(dataDir).startsWith(dataDir), 'the socket sits outside the data folder');
        const credential = await core.ok('credential.create', { name: 'Agent', access: { mode: 'all' }, capabilities: ['project.read'] });
        const [server] = Object.values(stdioConfiguration(credential, credential.token, dataDir).mcpServers);
        await client.connect(new StdioClientTransport({ command: server.command, args: server.args, env: server.env, stderr: 'ignore' }));
        assert.deepEqual(await use(client, 'list_projects'), [{ id: project.id, name: 'Elsewhere' }]);
      } finally {
        await client.close();
        await core.dispose();
        removeDir(root);
      }
    });
  }
});
