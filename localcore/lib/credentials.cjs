'use strict';
// The core asks the application for stored integration tokens: it sends an
// "integration.credential" event and the application answers with the method
// "integration.credential.reply". A request nobody answers ends as "no token".

const { randomUUID } = require('node:crypto');
const { CoreError } = require('./protocol.cjs');
const { requireId, isUuid } = require('./params.cjs');

const DEFAULT_TIMEOUT_MS = 30 * 1000;

class CredentialBroker {
  constructor({ emit, timeoutMs = DEFAULT_TIMEOUT_MS }) {
    this.emit = emit;
    this.timeoutMs = timeoutMs;
    this.pending = new Map();
  }

  // Resolves with the token text, or null when there is none or no answer.
  request(reference) {
    if (!isUuid(reference)) return Promise.reject(new CoreError('A credential reference must be a UUID.'));
    const requestId = randomUUID();
    return new Promise((resolve) => {
      const timer = setTimeout(() => {
        this.pending.delete(requestId);
        resolve(null);
      }, this.timeoutMs);
      this.pending.set(requestId, { resolve, timer });
      this.emit('integration.credential', { requestId, reference });
    });
  }

  reply(params) {
    const requestId = requireId(params, 'requestId');
    const token = params.token === undefined ? null : params.token;
    if (token !== null && typeof token !== 'string') throw new CoreError('"token" must be text or null.');
    const waiting = this.pending.get(requestId);
    if (!waiting) throw new CoreError('This credential request is no longer waiting for an answer.');
    this.pending.delete(requestId);
    clearTimeout(waiting.timer);
    waiting.resolve(token);
    return {};
  }

  methods() {
    return { 'integration.credential.reply': (params) => this.reply(params) };
  }
}

module.exports = { CredentialBroker };
