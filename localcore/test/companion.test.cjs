'use strict';
const { describe, it, after, startCore, tempDir, removeDir } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { randomUUID } = require('node:crypto');
const { createCore } = require('../lib/runtime.cjs');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(check, timeoutMs = 5000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error('timed out');
    await sleep(25);
  }
}

describe('companion methods', () => {
  const dataDir = tempDir();
  after(() => removeDir(dataDir));
  let now = new Date('2026-03-01T09:00:00.000Z');
  const lines = [];
  const { dispatcher, workspace } = createCore({
    dataDir,
    clock: () => now,
    write: (text) => lines.push(JSON.parse(text)),
    log: () => {},
    agentStepMs: null,
  });
  after(() => workspace.close());
  const call = (method, params = {}) => {
    const id = randomUUID();
    dispatcher.handleLine(JSON.stringify({ version: 1, id, method, params }));
    return lines.find((line) => line.id === id);
  };

  it('starts switched off, with no addresses and no devices', () => {
    const state = call('companion.state').result;
    assert.deepEqual(state, { enabled: false, running: false, port: state.port, urls: [], devices: [] });
    assert.ok(Number.isInteger(state.port));
    assert.equal(call('companion.pairing').error.message, 'Allow paired iPhones before pairing a phone.');
  });

  it('refuses bad parameters with a message', () => {
    assert.match(call('companion.configure', { enabled: 'yes', port: 1 }).error.message, /enabled/);
    assert.match(call('companion.configure', { enabled: true, port: 0 }).error.message, /port/);
    assert.match(call('companion.configure', { enabled: true }).error.message, /port/);
    assert.match(call('companion.revoke', {}).error.message, /id/);
    assert.equal(call('companion.revoke', { id: 'nope' }).error.message, 'This iPhone is no longer paired. Refresh to see your devices.');
  });

  it('offers addresses once allowed, and offers that expire after two minutes', () => {
    const port = call('companion.state').result.port;
    assert.deepEqual(call('companion.configure', { enabled: true, port }).result, {});
    const state = call('companion.state').result;
    assert.equal(state.running, true);
    assert.ok(state.urls.length >= 1 && state.urls.every((url) => url.endsWith(`:${port}`)));
    const offer = call('companion.pairing').result;
    assert.match(offer.code, /^[0-9A-F]{10}$/);
    assert.match(offer.fingerprint, /^SHA256:/);
    assert.equal(offer.expiresAt, '2026-03-01T09:02:00.000Z');
    assert.deepEqual(offer.urls, state.urls);
    assert.notEqual(call('companion.pairing').result.code, offer.code, 'each offer is new');
  });

  it('keeps the switch and the port across a restart', () => {
    call('companion.configure', { enabled: true, port: 40001 });
    workspace.close();
    const again = createCore({ dataDir, clock: () => now, write: () => {}, log: () => {}, agentStepMs: null });
    try {
      const state = again.dispatcher.methods.get('companion.state')({}, again.workspace.begin());
      assert.equal(state.enabled, true);
      assert.equal(state.port, 40001);
    } finally {
      again.workspace.close();
    }
    workspace.open();
  });
});

describe('the simulated phone', () => {
  it('pairs with an open offer, is revoked, and stays revoked after a restart', async (t) => {
    const dataDir = tempDir();
    const env = { KELM_COMPANION_PHONE_MS: '200' };
    let core = startCore(t, { dataDir, env });
    try {
      const { port } = await core.ok('companion.state');
      await core.ok('companion.configure', { enabled: true, port });
      await core.ok('companion.pairing');
      const paired = await until(async () => (await core.ok('companion.state')).devices[0]);
      assert.equal(paired.name, 'Simulated iPhone');
      assert.equal(paired.revokedAt, undefined);
      assert.deepEqual(await core.ok('companion.revoke', { id: paired.id }), {});
      assert.deepEqual(await core.ok('companion.revoke', { id: paired.id }), {}, 'revoking twice is harmless');
      await core.stop();

      core = startCore(t, { dataDir, env });
      const state = await core.ok('companion.state');
      assert.equal(state.devices.length, 1);
      assert.equal(state.devices[0].id, paired.id);
      assert.match(state.devices[0].revokedAt, /^\d{4}-\d\d-\d\dT/);
    } finally {
      await core.stop();
      removeDir(dataDir);
    }
  });

  it('does not redeem an offer once the endpoint is switched off', async (t) => {
    const dataDir = tempDir();
    const core = startCore(t, { dataDir, env: { KELM_COMPANION_PHONE_MS: '200' } });
    try {
      const { port } = await core.ok('companion.state');
      await core.ok('companion.configure', { enabled: true, port });
      await core.ok('companion.pairing');
      await core.ok('companion.configure', { enabled: false, port });
      await sleep(500);
      assert.deepEqual((await core.ok('companion.state')).devices, []);
    } finally {
      await core.stop();
      removeDir(dataDir);
    }
  });
});
