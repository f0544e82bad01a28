'use strict';
const { describe, it, before, after, CoreProcess, startCore, removeDir } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { LineSplitter, readRequest, EncodedList, encodeLine, returnLine } = require('../lib/protocol.cjs');

describe('line splitting', () => {
  const split = (chunks, options) => {
    const lines = [];
    let overflows = 0;
    const splitter = new LineSplitter((line) => lines.push(line), { onOverflow: () => (overflows += 1), ...options });
    for (const chunk of chunks) splitter.push(Buffer.from(chunk));
    return { lines, overflows, splitter };
  };

  const cases = [
    { name: 'two messages in one chunk', chunks: ['{"a":1}\n{"b":2}\n'], lines: ['{"a":1}', '{"b":2}'] },
    { name: 'one message over three chunks', chunks: ['{"a"', ':', '1}\n'], lines: ['{"a":1}'] },
    { name: 'data after a message waits for its newline', chunks: ['{"a":1}\n{"b"'], lines: ['{"a":1}'] },
    { name: 'empty line between messages', chunks: ['x\n\ny\n'], lines: ['x', '', 'y'] },
  ];
  for (const { name, chunks, lines } of cases) {
    it(name, () => assert.deepEqual(split(chunks).lines, lines));
  }

  it('keeps a multi-byte character split across chunks whole', () => {
    const bytes = Buffer.from('{"t":"Grüße ✓"}\n');
    const { lines } = split([bytes.subarray(0, 9), bytes.subarray(9)]);
    assert.deepEqual(lines, ['{"t":"Grüße ✓"}']);
  });

  it('drops an overlong line once, then reads on', () => {
    const { lines, overflows } = split(['x'.repeat(10), 'y'.repeat(10), '\nok\n'], { maxLineBytes: 15 });
    assert.deepEqual(lines, ['ok']);
    assert.equal(overflows, 1);
  });

  it('hands over a last line without newline at the end of input', () => {
    const { lines, splitter } = split(['a\nb']);
    splitter.end();
    assert.deepEqual(lines, ['a', 'b']);
  });
});

describe('reading requests', () => {
  const cases = [
    { line: '   ', expect: null },
    { line: '{nope', id: null, error: /not valid JSON/ },
    { line: '{"id":"K-1", "method": ', id: 'K-1', error: /not valid JSON/ },
    { line: '[1,2]', id: null, error: /must be a JSON object/ },
    { line: '"text"', id: null, error: /must be a JSON object/ },
    { line: '{"method":"system.snapshot"}', id: null, error: /no "id"/ },
    { line: '{"id":"A"}', id: 'A', error: /no "method"/ },
    { line: '{"id":"A","method":"x","params":[]}', id: 'A', error: /must be a JSON object/ },
    { line: '{"id":"A","version":2,"method":"x"}', id: 'A', error: /version 1/ },
  ];
  for (const { line, expect, id, error } of cases) {
    it(`answers ${JSON.stringify(line)} as it should`, () => {
      const request = readRequest(line);
      if (expect === null) return assert.equal(request, null);
      assert.equal(request.id, id);
      assert.match(request.error, error);
    });
  }

  it('takes a request without params as one with an empty object', () => {
    assert.deepEqual(readRequest('{"id":"A","method":"m"}'), { id: 'A', method: 'm', params: {} });
  });
});

describe('encoding a reply with lists encoded beforehand', () => {
  const encoded = (items) => new EncodedList(items.map((item) => Buffer.from(JSON.stringify(item))));
  // Enough for a line of a few megabytes, which is made in a lent buffer.
  function large(tag) {
    return Array.from({ length: 4000 }, (_, index) => ({ tag, index, notes: `${tag} `.repeat(100) }));
  }
  const tricky = { title: 'Grüße “quoted” \u0000 \\ \n 😀', position: 1.5 };
  const cases = [
    ['an empty list', { entries: [] }],
    ['one item', { entries: [tricky] }],
    ['two lists and text around them', { before: 'a', entries: [tricky, { n: 2 }], middle: '\u0000', more: [null, 3], after: 'z' }],
    ['a list of megabytes', { entries: large('big'), after: tricky }],
  ];
  for (const [name, result] of cases) {
    it(`reads the same as one encoded whole: ${name}`, () => {
      const message = Object.fromEntries(Object.entries(result).map(([key, value]) => [key, Array.isArray(value) ? encoded(value) : value]));
      const line = encodeLine({ id: 'A', ok: true, result: message });
      assert.equal(line.toString('utf8'), `${JSON.stringify({ id: 'A', ok: true, result })}\n`);
    });
  }
});

describe('lending the buffer of a large reply', () => {
  const line = (tag) => encodeLine({ id: tag, ok: true, result: { entries: new EncodedList(large(tag).map((item) => Buffer.from(JSON.stringify(item)))) } });
  function large(tag) {
    return Array.from({ length: 4000 }, (_, index) => ({ tag, index, notes: `${tag} `.repeat(100) }));
  }
  const parsed = (bytes) => JSON.parse(bytes.toString('utf8'));

  it('never hands out a line that is still being written, and reuses one given back', () => {
    const first = line('first');
    const kept = Buffer.from(first);
    const second = line('second');
    assert.ok(first.equals(kept), 'a line not given back stays as it was');
    assert.equal(parsed(second).id, 'second');
    returnLine(first);
    const third = line('third');
    assert.equal(third.buffer, first.buffer, 'the buffer given back is used again');
    assert.equal(parsed(third).result.entries[3999].tag, 'third');
    assert.equal(parsed(second).result.entries[0].tag, 'second', 'the line still out is untouched');
    returnLine(third);
    returnLine(third);
    const fourth = line('fourth');
    const fifth = line('fifth');
    assert.notEqual(fourth.buffer, fifth.buffer, 'a line given back twice is lent once');
  });
});

describe('the core process speaks the protocol', () => {
  let core;
  before(() => {
    core = new CoreProcess();
  });
  after(async () => {
    await core.stop();
    removeDir(core.dataDir);
  });

  it('echoes each id exactly and wraps the result', async () => {
    for (const id of ['6F9619FF-8B86-D011-B42D-00C04FC964FF', 'plain', 'with "quotes" and / slash', 'ünïcødé']) {
      const reply = await core.call('system.snapshot', {}, id);
      assert.equal(reply.id, id);
      assert.equal(reply.ok, true);
      assert.equal(typeof reply.result, 'object');
    }
  });

  it('refuses unknown methods and bad parameters with an error of string members only', async () => {
    const replies = [
      await core.call('entry.teleport', {}),
      await core.call('entry.rename', { id: 42, title: 'x' }),
      await core.call('project.create', { name: 'P' }),
    ];
    for (const reply of replies) {
      assert.equal(reply.ok, false);
      assert.deepEqual(Object.keys(reply).sort(), ['error', 'id', 'ok']);
      assert.ok(Object.values(reply.error).every((value) => typeof value === 'string'));
      assert.ok(reply.error.message.length > 0);
    }
    assert.match(replies[0].error.message, /entry\.teleport/);
    assert.match(replies[1].error.message, /"id" must be text/);
    assert.match(replies[2].error.message, /missing "timezone"/);
  });

  it('survives garbage and still answers what follows', async () => {
    const before = core.unmatched.length;
    core.sendRaw('this is not json\n[1,2,3]\n\n{"id":"G-1","method":\n{"id":"G-2","method":"nope.nope"}\n');
    const reply = await core.call('system.snapshot');
    assert.equal(reply.ok, true);
    const answered = core.unmatched.slice(before);
    assert.deepEqual(
      answered.map((line) => [line.id, line.ok]),
      [[null, false], [null, false], ['G-1', false], ['G-2', false]],
    );
  });

  it('answers two requests written together, and one written in pieces', async () => {
    const a = core.call('system.snapshot', {}, 'TOGETHER-A');
    const b = new Promise((resolve) => core.pending.set('TOGETHER-B', { resolve, reject: () => {} }));
    core.sendRaw('{"version":1,"id":"TOGETHER-B","method":"system.snapshot","params":{}}\n');
    assert.equal((await a).id, 'TOGETHER-A');
    assert.equal((await b).id, 'TOGETHER-B');

    const pieces = new Promise((resolve) => core.pending.set('PIECES', { resolve, reject: () => {} }));
    const line = '{"version":1,"id":"PIECES","method":"system.snapshot","params":{}}\n';
    core.sendRaw(line.slice(0, 10));
    await new Promise((resolve) => setTimeout(resolve, 30));
    core.sendRaw(line.slice(10));
    assert.equal((await pieces).ok, true);
  });

  it('announces changes, and only changes', async () => {
    const count = core.events.length;
    await core.call('system.snapshot');
    await core.call('entry.rename', { id: 'missing', expectedTitle: 'a', title: 'b' });
    await core.ok('project.create', { name: 'Events', timezone: 'UTC' });
    await core.eventsReach(count + 1);
    await new Promise((resolve) => setTimeout(resolve, 50));
    assert.deepEqual(core.events.slice(count), [{ event: 'changed' }]);
  });
});

describe('the core process lifetime', () => {
  it('answers a last request without newline and exits 0 when its input closes', async (t) => {
    const core = startCore(t);
    const reply = new Promise((resolve) => core.pending.set('LAST', { resolve, reject: () => {} }));
    core.sendRaw('{"version":1,"id":"LAST","method":"system.snapshot","params":{}}');
    core.child.stdin.end();
    assert.equal((await reply).ok, true);
    assert.deepEqual(await core.exited, { code: 0, signal: null });
    removeDir(core.dataDir);
  });

  it('exits 0 on SIGTERM', async (t) => {
    const core = startCore(t);
    await core.call('system.snapshot');
    assert.deepEqual(await core.kill('SIGTERM'), { code: 0, signal: null });
    removeDir(core.dataDir);
  });
});
