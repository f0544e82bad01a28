'use strict';
// The Team as far as the application reads it so far: the member lists and
// the overview, which stay empty until members can be added, and the
// operations on one member or conversation, which name what is missing.

const { CoreError } = require('./protocol.cjs');
const { requireId, optionalId } = require('./params.cjs');
const { registerLinkResolver } = require('./snapshot.cjs');

// The knowledge area keeps no documents yet, so every id is unknown; opening
// a link to a document and reading it refuse alike.
function requireDocument() {
  throw new CoreError('This document no longer exists.');
}

registerLinkResolver('knowledge', () => requireDocument());

function noSuchMember(params) {
  requireId(params, 'memberId');
  throw new CoreError('This Team member no longer exists.');
}

const methods = {
  'team.list': (params) => {
    optionalId(params, 'projectId');
    return { members: [] };
  },
  'team.overview': () => ({ members: [] }),
  'team.state': noSuchMember,
  'team.connect': noSuchMember,
  'team.locate': noSuchMember,
  // Cancelling is safe to repeat: no dictation session is ever left open.
  'team.dictation.cancel': (params) => {
    requireId(params, 'id');
    return {};
  },
  'team.knowledge.read': (params) => {
    requireId(params, 'id');
    return requireDocument();
  },
};

module.exports = { methods };
