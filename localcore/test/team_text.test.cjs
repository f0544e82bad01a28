'use strict';
// Text the Team area cuts short is cut between characters: half an emoji is
// a lone surrogate, which the application refuses together with the whole
// reply that carries it.
const { describe, it, after, removeDir } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { teamCore, memberConversationCore } = require('../test-support/team.cjs');
const { cutText, cutUnits, shorten, parseJson } = require('../lib/text.cjs');

const PNG = Buffer.from('89504e470d0a1a0a0000000d4948445200000002000000030806000000', 'hex');

// Each spans more than one UTF-16 unit, so a cut by units can split it.
const WIDE = [
  ['an emoji', '\u{1F600}'],
  ['a flag', '\u{1F1EB}\u{1F1F7}'],
  ['a thumbs-up with a skin tone', '\u{1F44D}\u{1F3FD}'],
];

// Every string anywhere in a reply, so a broken one cannot hide in a field the test does not name.
function strings(value, out = []) {
  if (typeof value === 'string') out.push(value);
  else if (Array.isArray(value)) value.forEach((inner) => strings(inner, out));
  else if (value !== null && typeof value === 'object') Object.entries(value).forEach(([key, inner]) => strings(inner, strings(key, out)));
  return out;
}

function assertWellFormed(reply) {
  const broken = strings(reply).filter((text) => !text.isWellFormed());
  assert.deepEqual(broken, []);
}

// The text is the prefix, with the wide character whole or not at all.
function assertCutAt(text, prefix, wide) {
  assert.ok(text === prefix || text === prefix + wide, `${JSON.stringify(text)} is not ${JSON.stringify(prefix)} with or without the whole character`);
}

function setUp(dirs) {
  const { t, memberId, conversationId } = memberConversationCore(dirs);
  return { ...t, key: { memberId, conversationId } };
}

describe('text cut between characters', () => {
  const dirs = [];
  after(() => dirs.forEach(removeDir));

  for (const [name, wide] of WIDE) {
    it(`titles a conversation from a first message with ${name} across the cut`, () => {
      const s = setUp(dirs);
      // The title keeps 59 characters and "…".
      const prefix = 'a'.repeat(58);
      s.ok('team.send', { ...s.key, text: `${prefix}${wide} and more` });
      const state = s.ok('team.state', { ...s.key, historyOnly: true });
      assertWellFormed(state);
      const title = state.conversations.find((record) => record.id === s.key.conversationId).title;
      assert.ok(title.endsWith('…'), title);
      assertCutAt(title.slice(0, -1), prefix, wide);
      assertWellFormed(s.ok('team.overview', {}));
    });

    it(`quotes a message with ${name} across the cut in the member's reply`, () => {
      const s = setUp(dirs);
      s.ok('team.send', { ...s.key, text: `${'b'.repeat(79)}${wide} and more` });
      s.timers.advance(60_000);
      const state = s.ok('team.state', { ...s.key, historyOnly: true });
      assertWellFormed(state);
      const reply = state.messages.find((message) => message.kind === 'agentMessage');
      assert.ok(reply, 'the member replied');
      const quoted = /\*\*(.*)\*\*/.exec(reply.text)[1];
      assertCutAt(quoted, 'b'.repeat(79), wide);
    });

    it(`names an attached image with ${name} across the cut`, () => {
      const s = setUp(dirs);
      const prefix = 'c'.repeat(199);
      s.ok('team.attachment.import', { ...s.key, dataBase64: PNG.toString('base64'), name: `${prefix}${wide}.png` });
      const [draft] = s.ok('team.state', { ...s.key, historyOnly: true }).draftAttachments;
      assertCutAt(draft.name, prefix, wide);
    });
  }

  it('cuts by characters and by size at character boundaries only', () => {
    for (const [, wide] of WIDE) {
      for (let before = 0; before < 4; before += 1) {
        const text = `${'x'.repeat(before)}${wide}${wide}y`;
        for (let limit = 0; limit <= 4; limit += 1) {
          const cut = cutText(text, limit);
          assert.ok(cut.isWellFormed() && text.startsWith(cut), `${limit} of ${JSON.stringify(text)}`);
          assert.equal([...new Intl.Segmenter().segment(cut)].length, Math.min(limit, before + 3));
          const short = shorten(text, limit + 1);
          assert.ok(short.isWellFormed(), `shortened to ${limit + 1}`);
        }
        const boundaries = [...new Intl.Segmenter().segment(text)].map((segment) => segment.index).concat(text.length);
        for (let units = 0; units <= text.length; units += 1) {
          const cut = cutUnits(text, units);
          const best = Math.max(...boundaries.filter((boundary) => boundary <= units));
          assert.equal(cut, text.slice(0, best), `${units} units of ${JSON.stringify(text)}`);
        }
      }
    }
  });
});

describe('stored text with half a character', () => {
  const dirs = [];
  after(() => dirs.forEach(removeDir));

  it('takes a request with half a character as the replacement character', () => {
    const s = memberConversationCore(dirs);
    const key = { memberId: s.memberId, conversationId: s.conversationId };
    s.t.ok('team.conversation.rename', { ...key, title: 'Plan \ud83d', expectedTitleRevision: 1 });
    const state = s.t.ok('team.state', { ...key, historyOnly: true });
    assert.equal(state.conversations.find((record) => record.id === key.conversationId).title, 'Plan \uFFFD');
    s.t.core.workspace.close();
  });

  it('reads back a lone surrogate as the replacement character', () => {
    const parsed = parseJson('{"title":"Plan \\ud83d","\\udc00":["\\ud83d\\ude00"],"__proto__":{"kept":true}}');
    assert.equal(parsed.title, 'Plan \uFFFD');
    assert.deepEqual(parsed['\uFFFD'], ['\u{1F600}']);
    assert.equal(Object.getPrototypeOf(parsed), Object.prototype, 'a "__proto__" key stays a plain key');
    assert.deepEqual(Object.keys(parsed), ['title', '__proto__', '\uFFFD']);
  });

  // A folder written by a core that cut titles by units: the title holds "\ud83d".
  const reopenings = [
    ['from the journal, after the core was killed', (s) => s.restart()],
    [
      'from the snapshot, after a clean exit',
      (s) => {
        s.t.core.workspace.close();
        return teamCore(s.dataDir);
      },
    ],
  ];
  for (const [name, reopen] of reopenings) {
    it(`opens the conversation again ${name}`, () => {
      const s = memberConversationCore(dirs);
      const key = { memberId: s.memberId, conversationId: s.conversationId };
      s.t.core.dispatcher.perform((change) => {
        const record = change.ws.state.teamConversations.find((candidate) => candidate.id === key.conversationId);
        record.title = 'Plan \ud83d';
        change.ws.noteWrite(record);
        change.ws.markChanged('team.changed');
      });
      const again = reopen(s);
      try {
        const state = again.ok('team.state', { ...key, historyOnly: true });
        assertWellFormed(state);
        assert.equal(state.conversations.find((record) => record.id === key.conversationId).title, 'Plan \uFFFD');
        assertWellFormed(again.ok('team.overview', {}));
      } finally {
        again.core.workspace.close();
      }
    });
  }
});
