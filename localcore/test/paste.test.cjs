'use strict';
const { describe, it, useProjectCore } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { randomUUID } = require('node:crypto');
const { parseList, MAX_ITEMS } = require('../lib/paste.cjs');

describe('reading pasted text', () => {
  const cases = [
    ['plain lines', 'One\nTwo\r\n\nThree', ['0 One', '0 Two', '0 Three']],
    ['a Markdown list with nesting', '- Parent\n  - Child\n    * Grandchild\n- Next', ['0 Parent', '1 Child', '2 Grandchild', '0 Next']],
    ['numbers, task boxes and headings', '# Plan\n1. First\n2) [x] Done\n- [ ] Open', ['0 Plan', '0 First', '0 Done', '0 Open']],
    ['a jump of several levels nests once', 'A\n\t\t\tB\n C', ['0 A', '1 B', '1 C']],
    ['bare markers and blank lines are skipped', '-\n   \n*\nReal', ['0 Real']],
    ['a line separator inside a line stays in its title', '- One\u2028more', ['0 One\u2028more']],
  ];
  for (const [name, text, expected] of cases) {
    it(name, () => assert.deepEqual(parseList(text).map((item) => `${item.depth} ${item.title}`), expected));
  }

  it('stops reading one item past the cap, however long the text', () => {
    const items = parseList('- item\n'.repeat(1000000), 10);
    assert.equal(items.length, 11);
  });
});

describe('entry.paste', () => {
  let core;
  let fixture;
  useProjectCore((started, project) => {
    core = started;
    fixture = project;
  });

  const add = (title, extra = {}) =>
    core.ok('entry.create', { id: randomUUID(), collectionId: fixture.features.id, title, parentId: null, beforeId: null, placement: 'backlog', ...extra });

  async function outline() {
    const snapshot = await core.snapshot(fixture.project.id);
    const live = snapshot.entries.filter((entry) => entry.collectionId === fixture.features.id && !entry.deletedAt);
    const lines = [];
    const walk = (parentId, depth) => {
      for (const entry of live.filter((e) => e.parentId === parentId).sort((a, b) => a.position - b.position)) {
        lines.push(`${'  '.repeat(depth)}${entry.title}`);
        walk(entry.id, depth + 1);
      }
    };
    walk(undefined, 0);
    return lines;
  }

  it('inserts the pasted list after an entry, nesting as the text does', async () => {
    const first = await add('First');
    const last = await add('Last');
    await core.ok('entry.paste', { collectionId: fixture.features.id, placement: 'backlog', text: '- A\n  - A1\n- B', beforeId: last.id });
    assert.deepEqual(await outline(), ['First', 'A', '  A1', 'B', 'Last']);
    assert.ok(first.id);
  });

  it('replaces an entry by giving it the first line, keeping the entry itself', async () => {
    const snapshot = await core.snapshot(fixture.project.id);
    const target = snapshot.entries.find((entry) => entry.title === 'First');
    const kept = await core.ok('entry.update', { id: target.id, expectedRevision: target.revision, title: 'First', notes: 'keep me' });
    const result = await core.ok('entry.paste', {
      collectionId: fixture.features.id,
      placement: 'backlog',
      text: '- Renamed\n  - Under it\n- After it',
      beforeId: snapshot.entries.find((entry) => entry.title === 'A').id,
      replaceId: kept.id,
      expectedRevision: kept.revision,
    });
    assert.equal(result.ids.length, 2);
    assert.deepEqual(await outline(), ['Renamed', '  Under it', 'After it', 'A', '  A1', 'B', 'Last']);
    const after = (await core.snapshot(fixture.project.id)).entries.find((entry) => entry.id === kept.id);
    assert.equal(after.notes, 'keep me');
  });

  it('refuses more entries than the cap and lines too long for a title, changing nothing', async () => {
    const before = (await core.snapshot(fixture.project.id)).seq;
    const cases = [
      [`${'- item\n'.repeat(MAX_ITEMS)}- one more`, /Paste at most 2,000 entries at a time/],
      [`- fine\n- ${'x'.repeat(2001)}`, /pasted line can be at most 2,000 characters; this one has 2,001/],
    ];
    for (const [text, message] of cases) {
      assert.match(await core.refusal('entry.paste', { collectionId: fixture.features.id, text }), message);
    }
    assert.equal((await core.snapshot(fixture.project.id)).seq, before);
  });

  it('refuses empty text and a stale entry to replace', async () => {
    assert.match(await core.refusal('entry.paste', { collectionId: fixture.features.id, text: ' \n - \n' }), /nothing to paste/);
    const entry = await add('Stale');
    const message = await core.refusal('entry.paste', {
      collectionId: fixture.features.id, text: 'New', replaceId: entry.id, expectedRevision: entry.revision - 1,
    });
    assert.match(message, /changed elsewhere/);
  });
});
