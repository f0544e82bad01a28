'use strict';
// What the owner sends a member beside the text.
const { describe, it, after, tempDir, removeDir } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { teamCore, memberParams } = require('../test-support/team.cjs');

function setUp() {
  const dataDir = tempDir();
  const t = teamCore(dataDir);
  const project = t.ok('project.create', { name: 'Website', timezone: 'Europe/Berlin' });
  const { memberId } = t.ok('team.save', memberParams(project.id));
  const { conversationId } = t.ok('team.state', { memberId, historyOnly: true });
  return { dataDir, ...t, key: { memberId, conversationId } };
}

describe('a message that links an outline entry', () => {
  const dirs = [];
  after(() => dirs.forEach(removeDir));

  const cases = [
    ['with a linked entry', true, /I read the entry “Checkout page” you linked/],
    ['without one', false, /I read the project's plan/],
  ];
  for (const [name, linked, reply] of cases) {
    it(`keeps the link on the message and the reply reads the entry: ${name}`, () => {
      const s = setUp();
      dirs.push(s.dataDir);
      const [collection] = s.ok('system.snapshot', {}).collections;
      const entry = s.ok('entry.create', { id: '7c1f2a3b-4d5e-4f60-8a71-9b0c1d2e3f40', collectionId: collection.id, title: 'Checkout page', parentId: null, beforeId: null, placement: 'backlog' });
      s.ok('team.send', { ...s.key, text: 'Look at this', ...(linked ? { entryId: entry.id } : {}) });
      s.timers.advance(5000);
      const { messages } = s.ok('team.state', s.key);
      const sent = messages.find((message) => message.kind === 'userMessage');
      assert.equal(sent.entryId, linked ? entry.id : undefined);
      assert.match(messages.find((message) => message.kind === 'agentMessage').text, reply);
    });
  }
});
