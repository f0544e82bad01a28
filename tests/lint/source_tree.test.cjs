'use strict';
// The one reader of the sources blanks comments, keeps every offset and line, and tells texts from code; the
// runner runs each rule with its sanity and fails on what any finds.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const { strip, Source, sourceFiles } = require('../../scripts/lint/source_tree.cjs');
const { check } = require('../../scripts/check-sources.cjs');
const { SourceTree } = require('./lint_fixture.cjs');

const cases = [
  { name: 'a line comment', text: 'a; // b "c"', code: 'a;         ', bare: 'a;         ' },
  { name: 'a block comment over lines', text: 'a /* b\nc */ d', code: 'a     \n     d', bare: 'a     \n     d' },
  { name: 'comment marks in a text', text: 'f("a//b", "/*");', code: 'f("a//b", "/*");', bare: 'f("    ", "  ");' },
  { name: 'an escaped quote', text: 's = "a\\"b"; // c', code: 's = "a\\"b";     ', bare: 's = "    ";     ' },
  { name: 'a raw string', text: 'R"re(a"b)re" x', code: 'R"re(a"b)re" x', bare: 'R"         " x' },
  { name: 'character literals', text: "c == u'(' || c == '\"'", code: "c == u'(' || c == '\"'", bare: "c == u' ' || c == ' '" },
  { name: 'a digit separator', text: "n = 1'000; // x", code: "n = 1'000;     ", bare: "n = 1'000;     " },
  { name: 'an unclosed text ends with its line', text: '"a\nb', code: '"a\nb', bare: '" \nb' },
];

for (const c of cases) {
  test(`source reader: ${c.name}`, () => {
    const { code, bare } = strip(c.text);
    assert.equal(code, c.code);
    assert.equal(bare, c.bare);
  });
}

test('source reader: the line of an offset is the line of the text', () => {
  const source = new Source('a.cpp', '/* one\ntwo */ x;\n"three\ny;');
  assert.equal(source.lineOf(source.bare.indexOf('x')), 2);
  assert.equal(source.lineOf(source.bare.indexOf('y')), 4);
});

test('source reader: the walk finds every header and source below the folder, and nothing else', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sources-'));
  try {
    for (const file of ['b/c.cpp', 'b/c.h', 'a.cpp', 'b/notes.txt', 'b/d/e.h']) {
      fs.mkdirSync(path.dirname(path.join(dir, file)), { recursive: true });
      fs.writeFileSync(path.join(dir, file), '');
    }
    assert.deepEqual(sourceFiles(dir), ['a.cpp', 'b/c.cpp', 'b/c.h', 'b/d/e.h']);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('runner: a tree too small to be the sources is refused, and an unknown rule stops it', () => {
  const results = check(SourceTree.fromTexts({ 'layers.txt': 'a platform\n', 'a/b.cpp': 'int x;' }), ['layers']);
  assert.match(results.flatMap((r) => r.problems).join('\n'), /only 1 source files/);
  assert.throws(() => check(SourceTree.fromTexts({}), ['no-such-rule']), /no rule named no-such-rule/);
});

test('runner: the command fails and names the rule for a fault, and passes the real sources', () => {
  const script = path.resolve(__dirname, '../../scripts/check-sources.cjs');
  const src = path.resolve(__dirname, '../../src');
  assert.match(execFileSync(process.execPath, [script, src], { encoding: 'utf8' }), /the sources keep layers, /);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sources-'));
  try {
    fs.cpSync(src, dir, { recursive: true });
    fs.appendFileSync(path.join(dir, 'model/work_item.cpp'), '\nstatic auto f = QtConcurrent::run([] {});\n');
    const run = spawnSync(process.execPath, [script, dir], { encoding: 'utf8' });
    assert.equal(run.status, 1, run.stdout + run.stderr);
    assert.match(run.stderr, /model\/work_item\.cpp:\d+: QtConcurrent::run without a pool .* \[thread-pools\]/);
    const layers = spawnSync(process.execPath, [path.resolve(__dirname, '../../scripts/check-layers.cjs'), dir], { encoding: 'utf8' });
    assert.equal(layers.status, 0, layers.stderr);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
