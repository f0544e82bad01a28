'use strict';
// What the composer sends beside a plain message: image totals, saved prompts,
// the conversation's title and follow-ups to a running turn. Each refusal
// leaves the stored data as it was, and what was acknowledged outlives a
// restart without a clean close.
const { describe, it, after, removeDir } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { randomUUID } = require('node:crypto');
const { memberConversationCore } = require('../test-support/team.cjs');

const MB = 1024 * 1024;
const TOTAL = 'Images in one message may total up to 25 MB.';

// A PNG header of `bytes` bytes: the stand-in reads only the header.
function png(bytes) {
  const header = Buffer.from('89504e470d0a1a0a0000000d4948445200000002000000030806000000', 'hex');
  const data = Buffer.alloc(bytes);
  header.copy(data);
  return data.toString('base64');
}

const dirs = [];
after(() => dirs.forEach(removeDir));

function setUp() {
  const { t, dataDir, projectId, memberId, conversationId, restart } = memberConversationCore(dirs);
  const member = () => t.ok('team.list', { projectId }).members.find((candidate) => candidate.id === memberId);
  const conversation = () => t.ok('team.state', { memberId, conversationId }).conversations.find((c) => c.id === conversationId);
  return { ...t, dataDir, projectId, key: { memberId, conversationId }, member, conversation, restart };
}

function refusal(s, method, params) {
  const reply = s.call(method, params);
  assert.equal(reply.ok, false, `${method} should be refused`);
  return reply.error.message;
}

describe('images of one message', () => {
  it('refuses an import that takes the draft over 25 MB, and keeps the images before it', () => {
    const s = setUp();
    s.ok('team.attachment.import', { ...s.key, dataBase64: png(9 * MB), name: 'one.png' });
    s.ok('team.attachment.import', { ...s.key, dataBase64: png(9 * MB), name: 'two.png' });
    assert.equal(refusal(s, 'team.attachment.import', { ...s.key, dataBase64: png(9 * MB), name: 'three.png' }), TOTAL);
    assert.deepEqual(s.ok('team.state', s.key).draftAttachments.map((image) => image.name), ['one.png', 'two.png']);
    // Exactly 25 MB passes.
    s.ok('team.attachment.import', { ...s.key, dataBase64: png(7 * MB), name: 'fits.png' });
    s.core.workspace.close();
  });

  it('refuses a send whose images total over 25 MB and keeps the draft', () => {
    const s = setUp();
    const images = [1, 2, 3].map((n) => s.ok('team.attachment.import', { ...s.key, dataBase64: png(MB), name: `${n}.png` }));
    // Stored before the limit existed: the send checks again.
    s.core.workspace.state.teamAttachments.find((record) => record.id === images[0].id).byteCount = 24 * MB;
    const message = refusal(s, 'team.send', { ...s.key, text: '', attachmentIds: images.map((image) => image.id) });
    assert.equal(message, TOTAL);
    assert.equal(s.ok('team.state', s.key).draftAttachments.length, 3);
    assert.equal(s.ok('team.state', s.key).messages.length, 0);
    s.core.workspace.close();
  });

  it('keeps a sent image on its message across a restart', () => {
    const s = setUp();
    const image = s.ok('team.attachment.import', { ...s.key, dataBase64: png(64), name: 'shot.png' });
    s.ok('team.send', { ...s.key, text: '', attachmentIds: [image.id] });
    const again = s.restart();
    const state = again.ok('team.state', s.key);
    assert.deepEqual(state.messages[0].attachments.map((a) => a.id), [image.id]);
    assert.deepEqual(state.draftAttachments, []);
    again.core.workspace.close();
  });
});

describe('saved prompts', () => {
  const prompt = (text, id = randomUUID()) => ({ id, text });

  it('refuses what the composer could never send, naming why', () => {
    const s = setUp();
    const id = randomUUID();
    const cases = [
      ['an id that is no UUID', [prompt('Review', 'first')], /id of its own/],
      ['a repeated id', [prompt('Review', id), prompt('Ship', id.toUpperCase())], /same id/],
      ['a blank text', [prompt(' \n\t ')], /cannot be empty/],
      ['501 units trimmed', [prompt(`  ${'a'.repeat(501)}  `)], /up to 500 characters/],
      ['an emoji counts two', [prompt(`${'a'.repeat(499)}😀`)], /up to 500 characters/],
      ['no text field', [{ id }], /needs an "id" and a "text"/],
    ];
    for (const [name, prompts, message] of cases) {
      assert.match(refusal(s, 'team.prompts.save', { memberId: s.key.memberId, expectedRevision: 1, prompts }), message, name);
    }
    assert.deepEqual(s.member().savedPrompts, []);
    assert.equal(s.member().promptsRevision, 1);
    s.core.workspace.close();
  });

  it('keeps 500 units trimmed, refuses a stale revision, and saves an empty list', () => {
    const s = setUp();
    const before = s.events();
    const long = prompt(`  ${'b'.repeat(498)}😀 \n`);
    s.ok('team.prompts.save', { memberId: s.key.memberId, expectedRevision: 1, prompts: [long] });
    assert.ok(s.events() > before, 'team.changed follows the save');
    assert.deepEqual(s.member().savedPrompts, [{ id: long.id, text: long.text.trim() }]);
    assert.match(refusal(s, 'team.prompts.save', { memberId: s.key.memberId, expectedRevision: 1, prompts: [] }), /changed elsewhere/);
    s.ok('team.prompts.save', { memberId: s.key.memberId, expectedRevision: 2, prompts: [] });
    assert.deepEqual(s.member().savedPrompts, []);
    s.core.workspace.close();
  });

  it('keeps the saved list across a restart', () => {
    const s = setUp();
    const prompts = [prompt('Review the diff'), prompt('Ship it')];
    s.ok('team.prompts.save', { memberId: s.key.memberId, expectedRevision: 1, prompts });
    const again = s.restart();
    const member = again.ok('team.list', { projectId: s.projectId }).members[0];
    assert.deepEqual(member.savedPrompts, prompts);
    assert.equal(member.promptsRevision, 2);
    again.core.workspace.close();
  });
});

describe('renaming a conversation', () => {
  it('refuses a stale revision, a blank title and one over 100 units', () => {
    const s = setUp();
    const rename = (title, expectedTitleRevision = 1) => ({ ...s.key, title, expectedTitleRevision });
    const cases = [
      ['stale revision', rename('Checkout', 2), /changed since you opened it/],
      ['blank', rename('   '), /Give the conversation a title/],
      ['101 units', rename('c'.repeat(101)), /up to 100 characters/],
      ['an emoji counts two', rename(`${'c'.repeat(99)}😀`), /up to 100 characters/],
    ];
    for (const [name, params, message] of cases) assert.match(refusal(s, 'team.conversation.rename', params), message, name);
    assert.equal(s.conversation().title, 'New conversation');
    assert.equal(s.conversation().titleRevision, 1);
    s.core.workspace.close();
  });

  it('names a conversation from the first line of the first message, ending a cut one in an ellipsis', () => {
    const cases = [
      ['a short first line', 'Fix the checkout page\nand the cart', 'Fix the checkout page'],
      ['60 characters exactly', 'w'.repeat(60), 'w'.repeat(60)],
      ['a longer one', `Please edit the README, add a note, and write the ignored .env file too`, 'Please edit the README, add a note, and write the ignored .…'],
    ];
    for (const [name, text, title] of cases) {
      const s = setUp();
      s.ok('team.send', { ...s.key, text });
      assert.equal(s.conversation().title, title, name);
      s.core.workspace.close();
    }
  });

  it('keeps the owner title when the first message would name the conversation, across a restart', () => {
    const s = setUp();
    const before = s.events();
    s.ok('team.conversation.rename', { ...s.key, title: `  ${'t'.repeat(100)}  `, expectedTitleRevision: 1 });
    assert.ok(s.events() > before, 'team.changed follows the rename');
    assert.deepEqual([s.conversation().title, s.conversation().titleRevision], ['t'.repeat(100), 2]);
    // Even a title the owner set to the default one stays.
    s.ok('team.conversation.rename', { ...s.key, title: 'New conversation', expectedTitleRevision: 2 });
    s.ok('team.send', { ...s.key, text: 'Fix the checkout page' });
    assert.equal(s.conversation().title, 'New conversation');
    const again = s.restart();
    const state = again.ok('team.state', s.key);
    assert.equal(state.conversations.find((c) => c.id === s.key.conversationId).title, 'New conversation');
    assert.equal(state.conversations.find((c) => c.id === s.key.conversationId).titleRevision, 3);
    again.core.workspace.close();
  });

  it('names an untitled conversation from the first words', () => {
    const s = setUp();
    s.ok('team.send', { ...s.key, text: 'Fix the checkout page\nand its tests' });
    assert.deepEqual([s.conversation().title, s.conversation().titleRevision], ['Fix the checkout page', 2]);
    s.core.workspace.close();
  });
});

describe('follow-ups to a running turn', () => {
  it('takes a follow-up while the member works and answers it after the turn', () => {
    const s = setUp();
    s.ok('team.send', { ...s.key, text: 'Refactor the parser' });
    const working = s.ok('team.state', s.key);
    assert.deepEqual([working.status, working.canSendFollowUp], ['working', true]);
    s.ok('team.send', { ...s.key, text: 'Keep the old names' });
    s.timers.advance(20000);
    const done = s.ok('team.state', s.key);
    assert.equal(done.status, 'ready');
    assert.equal(done.canSendFollowUp, undefined);
    const texts = done.messages.filter((m) => m.kind !== 'commandExecution').map((m) => [m.kind, m.text.split('\n')[0]]);
    assert.deepEqual(texts, [
      ['userMessage', 'Refactor the parser'],
      ['userMessage', 'Keep the old names'],
      ['agentMessage', 'I looked into **Refactor the parser**.'],
      ['agentMessage', 'I looked into **Keep the old names**.'],
    ]);
    s.core.workspace.close();
  });

  it('refuses a follow-up while the turn waits on a question', () => {
    const s = setUp();
    s.ok('team.send', { ...s.key, text: 'Ask me which way to go' });
    s.timers.advance(600);
    const waiting = s.ok('team.state', s.key);
    assert.deepEqual([waiting.status, waiting.canSendFollowUp], ['waiting', false]);
    assert.match(refusal(s, 'team.send', { ...s.key, text: 'Any news?' }), /waiting for your answer/);
    assert.equal(s.ok('team.state', s.key).messages.filter((m) => m.kind === 'userMessage').length, 1);
    s.core.workspace.close();
  });
});
