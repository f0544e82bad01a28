'use strict';
// The phone companion's endpoint as the application sees it: "companion.state",
// "companion.configure", "companion.pairing" and "companion.revoke".
//
// Nothing listens here: the addresses are made up, and a simulated phone
// redeems an open pairing offer a few seconds after it is made, so the
// set-up sheet can be followed end to end. The switch, the port and the
// paired devices are workspace settings (kept with the rest of the
// workspace); offers live in memory only and expire after two minutes.

const { randomBytes, randomUUID } = require('node:crypto');
const { CoreError } = require('./protocol.cjs');
const { requireBoolean, requireInteger, requireString } = require('./params.cjs');

const OFFER_MS = 2 * 60 * 1000;
const DEFAULT_PORT = 37380;
const PHONE_NAME = 'Simulated iPhone';

// How long the simulated phone takes to scan an offer; tests shorten it.
function phoneDelay(env = process.env) {
  const ms = Number(env.KELM_COMPANION_PHONE_MS);
  return Number.isInteger(ms) && ms >= 0 ? ms : 4000;
}

function settings(ws) {
  const stored = ws.state.companion;
  const valid =
    stored !== null &&
    typeof stored === 'object' &&
    typeof stored.enabled === 'boolean' &&
    Number.isInteger(stored.port) &&
    Array.isArray(stored.devices);
  return valid ? stored : { enabled: false, port: DEFAULT_PORT, devices: [] };
}

// Settings are replaced whole, so a rolled-back change leaves the old object untouched.
function store(change, next) {
  change.ws.state.companion = next;
  change.ws.markChanged();
}

// Offers of one core: kept beside the dispatcher, gone with the process.
function offersOf(core) {
  if (!core.companionOffers) core.companionOffers = new Map();
  return core.companionOffers;
}

function addresses(port) {
  return [`https://kelm-companion.local:${port}`, `https://100.88.12.7:${port}`];
}

function publicDevice(device) {
  const out = { id: device.id, name: device.name, createdAt: device.createdAt };
  if (typeof device.revokedAt === 'string') out.revokedAt = device.revokedAt;
  return out;
}

function state(_params, change) {
  const current = settings(change.ws);
  return {
    enabled: current.enabled,
    running: current.enabled,
    port: current.port,
    urls: current.enabled ? addresses(current.port) : [],
    devices: current.devices.map(publicDevice),
  };
}

function configure(params, change) {
  const enabled = requireBoolean(params, 'enabled');
  const port = requireInteger(params, 'port', { min: 1, max: 65535 });
  const current = settings(change.ws);
  if (!enabled) offersOf(change.core).clear();
  store(change, { ...current, enabled, port });
  return {};
}

function redeem(core, code) {
  const offers = offersOf(core);
  const offer = offers.get(code);
  if (!offer || !core.ws.lock.held) return;
  offers.delete(code);
  core.perform((change) => {
    const current = settings(change.ws);
    if (!current.enabled || Date.parse(offer.expiresAt) <= Date.parse(change.now)) return;
    const device = { id: randomUUID(), name: PHONE_NAME, createdAt: change.now };
    store(change, { ...current, devices: [...current.devices, device] });
  });
}

function pairing(_params, change) {
  const current = settings(change.ws);
  if (!current.enabled) throw new CoreError('Allow paired iPhones before pairing a phone.');
  const offers = offersOf(change.core);
  const now = Date.parse(change.now);
  for (const [code, offer] of offers) if (Date.parse(offer.expiresAt) <= now) offers.delete(code);
  const offer = {
    code: randomBytes(5).toString('hex').toUpperCase(),
    fingerprint: `SHA256:${randomBytes(32).toString('base64')}`,
    expiresAt: new Date(now + OFFER_MS).toISOString(),
    urls: addresses(current.port),
  };
  offers.set(offer.code, offer);
  const core = change.core;
  const timer = setTimeout(() => {
    try {
      redeem(core, offer.code);
    } catch (error) {
      core.log(`The simulated phone could not pair: ${error && error.message ? error.message : error}`);
    }
  }, phoneDelay());
  timer.unref();
  return { ...offer };
}

function revoke(params, change) {
  const id = requireString(params, 'id');
  const current = settings(change.ws);
  const device = current.devices.find((candidate) => candidate.id === id);
  if (!device) throw new CoreError('This iPhone is no longer paired. Refresh to see your devices.');
  if (typeof device.revokedAt === 'string') return {};
  const devices = current.devices.map((candidate) => (candidate.id === id ? { ...candidate, revokedAt: change.now } : candidate));
  store(change, { ...current, devices });
  return {};
}

module.exports = {
  OFFER_MS,
  PHONE_NAME,
  methods: {
    'companion.state': state,
    'companion.configure': configure,
    'companion.pairing': pairing,
    'companion.revoke': revoke,
  },
};
