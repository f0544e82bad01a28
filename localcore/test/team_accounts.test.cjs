'use strict';
// Switching a conversation to another account profile, as the usage-limit banner asks.
const { describe, it, after, tempDir, removeDir } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { teamCore, memberParams } = require('../test-support/team.cjs');

// A conversation on the default profile, with a third profile "work" signed
// in (or not) beside the two every workspace has.
function setUp({ thirdSignedIn = true } = {}) {
  const dataDir = tempDir();
  const t = teamCore(dataDir);
  const project = t.ok('project.create', { name: 'Website', timezone: 'Europe/Berlin' });
  const { memberId } = t.ok('team.save', memberParams(project.id));
  const { conversationId, codexAccounts } = t.ok('team.state', { memberId, historyOnly: true });
  assert.equal(codexAccounts.length, 2);
  t.core.dispatcher.perform((change) => {
    change.ws.insert('teamAccounts', { id: 'work', name: 'Work account', email: 'work@example.com', signedIn: thirdSignedIn, createdAt: change.now, revision: 1 });
    change.ws.markChanged('team.changed');
  });
  return { dataDir, ...t, key: { memberId, conversationId } };
}

describe('switching the account of a conversation', () => {
  const dirs = [];
  after(() => dirs.forEach(removeDir));
  const fresh = (options) => {
    const s = setUp(options);
    dirs.push(s.dataDir);
    return s;
  };

  // [name, setup options, params beside the key, account after, refusal]
  const cases = [
    ['to the profile asked for, past another signed-in one', {}, { accountId: 'work', expectedAccountRevision: 1 }, 'work', null],
    ['to the second profile when asked for', {}, { accountId: 'second', expectedAccountRevision: 1 }, 'second', null],
    ['without a profile named, to the next signed-in one', {}, {}, 'second', null],
    ['to the profile it already uses: nothing changes', {}, { accountId: 'default', expectedAccountRevision: 1 }, 'default', null],
    ['from a stale revision', {}, { accountId: 'work', expectedAccountRevision: 0 }, 'default', /changed since this was shown/],
    ['to a profile that does not exist', {}, { accountId: 'gone', expectedAccountRevision: 1 }, 'default', /no longer exists/],
    ['to a signed-out profile', { thirdSignedIn: false }, { accountId: 'work', expectedAccountRevision: 1 }, 'default', /Work account is signed out\. Sign in to it/],
  ];
  for (const [name, options, params, account, refused] of cases) {
    it(name, () => {
      const s = fresh(options);
      const before = s.ok('team.state', s.key);
      const reply = s.call('team.accounts.switchEligible', { ...s.key, ...params });
      const after = s.ok('team.state', s.key);
      if (refused) {
        assert.equal(reply.ok, false);
        assert.match(reply.error.message, refused);
      } else {
        assert.equal(reply.ok, true, JSON.stringify(reply));
      }
      assert.equal(after.codexAccountId, account);
      const moved = account !== before.codexAccountId;
      assert.equal(after.accountRevision, before.accountRevision + (moved ? 1 : 0), 'the revision moves with the account');
    });
  }

  it('refuses a second switch sent from the banner the first one replaced', () => {
    const s = fresh();
    s.ok('team.accounts.switchEligible', { ...s.key, accountId: 'work', expectedAccountRevision: 1 });
    const reply = s.call('team.accounts.switchEligible', { ...s.key, accountId: 'second', expectedAccountRevision: 1 });
    assert.match(reply.error.message, /changed since this was shown/);
    assert.equal(s.ok('team.state', s.key).codexAccountId, 'work');
  });
});
