'use strict';
// The Chief of Staff hands work on. Told "ask <name> to …", it puts the text
// into that member's current conversation as a "Chief of Staff" message, the
// member answers it in a turn of its own, and a delivery records the outcome:
// "delivering" while that turn runs, then "delivered"; "failed" (with a detail)
// when there is no such member, it was revoked, agent access is off or it is
// waiting for the owner; "stopped" when the owner stops that turn; "uncertain"
// when the core went away while the turn ran, since the member may have acted
// on part of it. "team.deliveries" lists a member's deliveries, sent or
// received, newest first; "team.delivery.retry" hands a failed, stopped or
// uncertain one over again.

const { randomUUID } = require('node:crypto');
const { CoreError } = require('./protocol.cjs');
const { requireId } = require('./params.cjs');
const store = require('./team_store.cjs');

const REQUEST = /\bask\s+(.+?)\s+to\s+([\s\S]+)/i;
const RETRYABLE = new Set(['failed', 'stopped', 'uncertain']);

// The member's name and the task, when the message delegates.
function requestOf(text) {
  const match = REQUEST.exec(text);
  if (!match) return null;
  return { name: match[1].trim().replace(/^["“]|["”]$/g, ''), task: match[2].trim() };
}

function deliveries(ws) {
  return ws.state.teamDeliveries ?? [];
}

function findDelivery(ws, id) {
  return deliveries(ws).find((delivery) => delivery.requestId === id) ?? null;
}

function fail(ws, delivery, detail) {
  delivery.status = 'failed';
  delivery.detail = detail;
  delivery.updatedAt = ws.now();
  store.put(ws, delivery);
}

// Hands `delivery.text` to the member named `delivery.targetName`. Called inside
// a change (the Chief of Staff's turn, or a retry).
function handOver(ws, sim, delivery) {
  const target = ws.state.teamMembers.find(
    (member) => member.id !== delivery.sourceMemberId && member.name.toLowerCase() === delivery.targetName.toLowerCase(),
  );
  if (!target) return fail(ws, delivery, `No Team member is named “${delivery.targetName}”.`);
  delivery.targetMemberId = target.id;
  if (target.revoked) return fail(ws, delivery, `${target.name}’s connection was revoked.`);
  if (ws.state.agentAccess === false) return fail(ws, delivery, 'Agent access is off. Turn it on to let members work.');
  const record = ws.state.teamConversations.find((other) => other.id === target.currentConversationId && other.memberId === target.id);
  if (!record) return fail(ws, delivery, `${target.name} has no conversation to deliver to.`);
  delivery.targetConversationId = record.id;
  delivery.sessionUrl = `kelm://team/${target.id}/${record.id}`;
  if (store.isBusy(record.status)) return fail(ws, delivery, `${target.name} is busy with another turn. Retry once it is done.`);
  if (record.status === 'disconnected') record.status = 'ready';
  record.turn = null;
  sim.addMessage(ws, record, { kind: 'userMessage', label: 'Chief of Staff', text: delivery.text });
  sim.begin(ws, record, delivery.text);
  record.turn.deliveryId = delivery.requestId;
  store.put(ws, record);
  store.settleMemberStatus(ws, target);
  delivery.status = 'delivering';
  delivery.detail = '';
  delivery.updatedAt = ws.now();
  store.put(ws, delivery);
}

// Inside the Chief of Staff's turn: true when its message delegated.
function delegate(ws, sim, chief, text) {
  const request = requestOf(text);
  if (!request) return false;
  const now = ws.now();
  const delivery = store.create(ws, 'teamDeliveries', {
    id: randomUUID(),
    requestId: randomUUID(),
    sourceMemberId: chief.id,
    targetMemberId: '',
    targetConversationId: '',
    targetName: request.name,
    text: request.task,
    status: 'delivering',
    detail: '',
    sessionUrl: '',
    createdAt: now,
    updatedAt: now,
  });
  handOver(ws, sim, delivery);
  return true;
}

// The turn that carried a delivery ended: answered, stopped, or cut off.
function settle(ws, record, outcome) {
  const id = record.turn?.deliveryId;
  if (!id) return;
  const delivery = findDelivery(ws, id);
  if (!delivery || delivery.status !== 'delivering') return;
  delivery.status = outcome;
  delivery.detail =
    outcome === 'stopped'
      ? 'The turn was stopped before the member answered.'
      : outcome === 'uncertain'
        ? 'Kelm stopped while the member worked on it. Review the conversation before sending it again.'
        : '';
  delivery.updatedAt = ws.now();
  store.put(ws, delivery);
}

// After a restart: a hand-over whose turn is gone did not end cleanly.
function recover(ws) {
  for (const delivery of deliveries(ws)) {
    if (delivery.status !== 'delivering') continue;
    const record = ws.state.teamConversations.find((other) => other.id === delivery.targetConversationId);
    if (record?.turn?.deliveryId === delivery.requestId) continue;
    delivery.status = 'uncertain';
    delivery.detail = 'Kelm stopped while the member worked on it. Review the conversation before sending it again.';
    store.put(ws, delivery);
  }
}

function publicDelivery(delivery) {
  const { requestId, sourceMemberId, targetMemberId, targetConversationId, text, status, detail, sessionUrl } = delivery;
  return { requestId, sourceMemberId, targetMemberId, targetConversationId, text, status, detail, sessionUrl };
}

function methodsFor({ simulator }) {
  return {
    'team.deliveries': (params, change) => {
      simulator(change);
      const memberId = requireId(params, 'memberId');
      store.member(change.ws, memberId);
      const list = deliveries(change.ws)
        .filter((delivery) => delivery.sourceMemberId === memberId || delivery.targetMemberId === memberId)
        .reverse() // kept in the order made: newest first
        .map(publicDelivery);
      return { deliveries: list };
    },
    'team.delivery.retry': (params, change) => {
      const sim = simulator(change);
      const delivery = findDelivery(change.ws, requireId(params, 'requestId'));
      if (!delivery) throw new CoreError('This message is no longer listed. Refresh the list.');
      if (!RETRYABLE.has(delivery.status)) {
        throw new CoreError('Only a failed, stopped or unconfirmed message can be sent again.');
      }
      handOver(change.ws, sim, delivery);
      return {};
    },
  };
}

module.exports = { delegate, settle, recover, requestOf, methodsFor };
