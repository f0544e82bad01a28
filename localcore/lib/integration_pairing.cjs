'use strict';
// Pairing with Corvanta Access: "team.integrations.pairing.start", "status" and "cancel". A flow hands out
// a link to a loopback server of ours with a one-time secret and a verification text; Access reads the
// text from the link, the owner compares it, and Access answers through the same link with a profile id
// and a token, or declines. The token is handed to the application once and kept nowhere. Flows live in
// memory only and expire after two minutes.

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { randomBytes, randomUUID, timingSafeEqual } = require('node:crypto');
const { CoreError } = require('./protocol.cjs');
const { requireId, requireString } = require('./params.cjs');
const { jsonAnswer, readBody } = require('./http_json.cjs');

const FLOW_TTL_MS = 2 * 60 * 1000;
const MAX_BODY_BYTES = 64 * 1024;
const EXPIRED = 'Pairing expired. Start again.';

function verificationText() {
  const alphabet = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
  const bytes = randomBytes(8);
  const letters = [...bytes].map((byte) => alphabet[byte % alphabet.length]).join('');
  return `${letters.slice(0, 4)}-${letters.slice(4)}`;
}

function sameSecret(a, b) {
  const left = Buffer.from(String(a));
  const right = Buffer.from(String(b));
  return left.length === right.length && timingSafeEqual(left, right);
}

class PairingFlows {
  constructor({ ttlMs = FLOW_TTL_MS, now = () => Date.now() } = {}) {
    this.ttlMs = ttlMs;
    this.now = now;
    this.flows = new Map();
    this.server = null;
    this.listening = null;
  }

  // The loopback server, started on first use on a port of the system's choice.
  listen() {
    if (this.listening) return this.listening;
    this.server = http.createServer((request, response) => this.serve(request, response));
    this.server.unref();
    this.listening = new Promise((resolve, reject) => {
      this.server.once('error', (error) => {
        this.listening = null;
        reject(new CoreError(`Could not start pairing: ${error.message}`));
      });
      this.server.listen(0, '127.0.0.1', () => resolve(this.server.address().port));
    });
    return this.listening;
  }

  close() {
    if (this.server) this.server.close();
    this.server = null;
    this.listening = null;
    this.flows.clear();
  }

  live(id) {
    const flow = this.flows.get(id);
    if (!flow) return null;
    if (flow.status === 'pending' && this.now() - flow.startedAt > this.ttlMs) {
      flow.status = 'failed';
      flow.error = EXPIRED;
    }
    return flow;
  }

  async start(params) {
    const appPath = requireString(params, 'appPath');
    let resolved;
    try {
      if (!path.isAbsolute(appPath)) throw new Error('relative');
      resolved = fs.realpathSync(appPath);
      fs.accessSync(resolved, fs.constants.X_OK);
      if (!fs.statSync(resolved).isFile()) throw new Error('not a file');
    } catch {
      throw new CoreError(`Access was not found at ${appPath}. Choose the Corvanta Access program and try again.`);
    }
    const port = await this.listen();
    const id = randomUUID();
    const flow = { id, secret: randomBytes(24).toString('base64url'), verification: verificationText(), status: 'pending', startedAt: this.now() };
    this.flows.set(id, flow);
    return {
      id,
      url: `http://127.0.0.1:${port}/pair/${id}?secret=${flow.secret}`,
      appPath,
      verification: flow.verification,
    };
  }

  status(params) {
    const id = requireId(params, 'id');
    const flow = this.live(id);
    if (!flow) return { status: 'failed', error: 'This pairing is no longer open. Start again.' };
    if (flow.status === 'failed') {
      this.flows.delete(id);
      return { status: 'failed', error: flow.error };
    }
    if (flow.status === 'complete') {
      this.flows.delete(id); // the token is handed out once
      return { status: 'complete', access_token: flow.token, profile_id: flow.profileId };
    }
    return { status: 'pending' };
  }

  cancel(params) {
    this.flows.delete(requireId(params, 'id'));
    return {};
  }

  serve(request, response) {
    const answer = jsonAnswer(response);
    const url = new URL(request.url, 'http://127.0.0.1');
    const match = /^\/pair\/([0-9a-f-]{36})$/.exec(url.pathname);
    const flow = match ? this.live(match[1]) : null;
    if (!flow || !sameSecret(url.searchParams.get('secret') ?? '', flow.secret)) return answer(404, { error: 'No such pairing.' });
    if (flow.status !== 'pending') return answer(410, { error: flow.status === 'failed' ? flow.error : 'This pairing is answered already.' });
    if (request.method === 'GET') return answer(200, { verification: flow.verification, client: 'Corvanta Kelm' });
    if (request.method !== 'POST') return answer(405, { error: 'GET or POST.' });
    readBody(request, MAX_BODY_BYTES, (text) => {
      let body;
      try {
        body = JSON.parse(text);
      } catch {
        return answer(400, { error: 'The answer is not JSON.' });
      }
      if (flow.status !== 'pending') return answer(410, { error: 'This pairing is answered already.' });
      if (body?.approved === true && typeof body.token === 'string' && body.token !== '' && typeof body.profileId === 'string' && body.profileId !== '') {
        Object.assign(flow, { status: 'complete', token: body.token, profileId: body.profileId });
      } else if (body?.approved === false) {
        Object.assign(flow, { status: 'failed', error: 'Access declined the pairing request.' });
      } else {
        return answer(400, { error: 'An approval needs "profileId" and "token".' });
      }
      flow.secret = randomBytes(24).toString('base64url'); // the link works once
      return answer(200, {});
    });
  }

  methods() {
    return {
      'team.integrations.pairing.start': (params) => this.start(params),
      'team.integrations.pairing.status': (params) => this.status(params),
      'team.integrations.pairing.cancel': (params) => this.cancel(params),
    };
  }
}

function pairingTtl(env) {
  const ms = Number(env.KELM_PAIRING_TTL_MS);
  return Number.isInteger(ms) && ms > 0 ? ms : FLOW_TTL_MS;
}

module.exports = { PairingFlows, pairingTtl, FLOW_TTL_MS, EXPIRED };
