'use strict';
// Voice dictation, brokered the way the real core brokers a transcription
// service: the page's SDP offer comes in with "team.dictation.start", the
// answer goes back in the conversation's `dictation` record of "team.state",
// and the final text comes back from "team.dictation.finish".
//
// Nothing leaves the machine: the answer is a loopback SDP that mirrors the
// offer and carries the words the page reveals, one for each voiced stretch
// of audio it hears. Dictations live in memory only: the application cancels
// its recording when the core exits, so none outlives a core.

const { CoreError } = require('./protocol.cjs');
const { requireId, requireString, requireBoolean, optionalString, has, isUuid } = require('./params.cjs');
const store = require('./team_store.cjs');

// The words a loopback dictation hears, in order (README.md lists them too).
const WORDS = ['Please', 'review', 'the', 'roadmap', 'today', 'and', 'report', 'back'];
const ANSWER_UFRAG = 'kelmloop';
const ANSWER_PWD = 'kelmloopbackpassword0000';
const ANSWER_FINGERPRINT = Array.from({ length: 32 }, (_, i) => (i * 7 + 16).toString(16).padStart(2, '0').toUpperCase()).join(':');

function dictationsOf(core) {
  if (!core.dictations) core.dictations = new Map(); // conversation id → record
  return core.dictations;
}

// Announced after the reply, as a change would be.
function announce(core) {
  setImmediate(() => core.emit('team.changed'));
}

// The offer seen from the other end: same media sections, our credentials,
// the active DTLS role and receive-only directions, plus the words.
function loopbackAnswer(offer) {
  const lines = offer.split(/\r?\n/).filter((line) => line !== '');
  const out = [];
  for (const line of lines) {
    if (line.startsWith('a=candidate:') || line === 'a=end-of-candidates' || line.startsWith('a=ice-options:')) continue;
    if (line.startsWith('a=ice-ufrag:')) out.push(`a=ice-ufrag:${ANSWER_UFRAG}`);
    else if (line.startsWith('a=ice-pwd:')) out.push(`a=ice-pwd:${ANSWER_PWD}`);
    else if (line.startsWith('a=fingerprint:')) out.push(`a=fingerprint:sha-256 ${ANSWER_FINGERPRINT}`);
    else if (line.startsWith('a=setup:')) out.push('a=setup:active');
    else if (line === 'a=sendrecv' || line === 'a=sendonly') out.push('a=recvonly');
    else if (line === 'a=recvonly') out.push('a=sendonly');
    else if (line.startsWith('a=ssrc') || line.startsWith('a=msid')) continue;
    else out.push(line);
    if (line.startsWith('t=')) out.push(`a=x-kelm-words:${WORDS.join(' ')}`);
  }
  return `${out.join('\r\n')}\r\n`;
}

function requireSession(core, params) {
  const memberId = requireId(params, 'memberId');
  const conversationId = requireId(params, 'conversationId');
  const dictationId = requireId(params, 'dictationId');
  const record = dictationsOf(core).get(conversationId);
  if (!record || record.id !== dictationId || record.memberId !== memberId) {
    throw new CoreError('This dictation is no longer running. Record again.');
  }
  return record;
}

const methods = {
  'team.dictation.start': (params, change) => {
    const ws = change.ws;
    const memberRecord = store.member(ws, requireId(params, 'memberId'));
    const conversationId = requireId(params, 'conversationId');
    const record = store.conversation(ws, memberRecord, conversationId);
    const dictationId = requireId(params, 'dictationId');
    if (!isUuid(dictationId)) throw new CoreError('"dictationId" must be a UUID.');
    const sdp = requireString(params, 'sdp');
    if (memberRecord.revoked) throw new CoreError('This member’s connection was revoked. Add a new member to continue.');
    if (!ws.state.agentAccess) throw new CoreError('Agent access is off. Turn it on in Settings to dictate to a Team member.');
    if (sdp.trim() === '') throw new CoreError('The microphone page sent no connection offer. Try recording again.');
    dictationsOf(change.core).set(record.id, {
      id: dictationId,
      memberId: memberRecord.id,
      conversationId: record.id,
      status: 'connected',
      sdp: loopbackAnswer(sdp),
    });
    announce(change.core);
    return {};
  },
  'team.dictation.prepareFinish': (params, change) => {
    const record = requireSession(change.core, params);
    record.status = 'finishing';
    return {};
  },
  'team.dictation.finish': (params, change) => {
    const record = requireSession(change.core, params);
    const complete = requireBoolean(params, 'complete');
    const text = has(params, 'text') ? optionalString(params, 'text') ?? '' : '';
    dictationsOf(change.core).delete(record.conversationId);
    return { text: text.trim(), complete };
  },
  // The loopback keeps no text the page did not send.
  'team.dictation.recover': (params, change) => {
    requireSession(change.core, params);
    return { text: '' };
  },
  // Safe to repeat, and for a dictation already gone.
  'team.dictation.cancel': (params, change) => {
    requireId(params, 'memberId');
    const conversationId = requireId(params, 'conversationId');
    const dictationId = requireId(params, 'dictationId');
    const dictations = dictationsOf(change.core);
    if (dictations.get(conversationId)?.id === dictationId) dictations.delete(conversationId);
    return {};
  },
  // The conversation a voice note goes to: the member's latest, or none.
  'team.dictation.target': (params, change) => {
    const ws = change.ws;
    const memberRecord = store.member(ws, requireId(params, 'memberId'));
    const latest = ws.state.teamConversations
      .filter((record) => record.memberId === memberRecord.id)
      .sort((a, b) => (b.updatedAt ?? '').localeCompare(a.updatedAt ?? '') || (b.createdAt ?? '').localeCompare(a.createdAt ?? ''))[0];
    return latest ? { conversationId: latest.id } : {};
  },
};

// The `dictation` field of a conversation's "team.state", when it has one.
function stateOf(core, conversationId) {
  const record = dictationsOf(core).get(conversationId);
  if (!record) return undefined;
  const { memberId, ...shown } = record;
  return shown;
}

// A dictation still recording or finishing, if any.
function running(core) {
  return [...dictationsOf(core).values()].find((record) => record.status !== 'cancelled') ?? null;
}

// A removed member's recordings end: the application sees "cancelled".
function cancelConversations(core, conversationIds) {
  let any = false;
  for (const id of conversationIds) {
    const record = dictationsOf(core).get(id);
    if (record) {
      record.status = 'cancelled';
      delete record.sdp;
      any = true;
    }
  }
  if (any) announce(core);
}

module.exports = { methods, stateOf, running, cancelConversations, loopbackAnswer, WORDS };
