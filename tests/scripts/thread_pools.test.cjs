'use strict';
// The thread-pool check refuses each way a job could reach Qt's global pool, and lets jobs on our own pools
// and mentions in comments and texts through.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { check, checkText } = require('../../scripts/check-thread-pools.cjs');

const cases = [
  { name: 'run with no pool', text: 'auto f = QtConcurrent::run([] { return 1; });', refused: true },
  { name: 'run of a function with no pool', text: 'QtConcurrent::run(&decode, bytes);', refused: true },
  { name: 'run with no pool over two lines', text: 'QtConcurrent::run(\n    [] {});', refused: true },
  { name: 'the global pool by name', text: 'QThreadPool::globalInstance()->start(job);', refused: true },
  { name: 'the global pool, spaced', text: 'QThreadPool :: globalInstance ()', refused: true },
  { name: 'run on the background pool', text: 'QtConcurrent::run(&backgroundPool(), [] {});', refused: false },
  { name: 'run on a pool of its own', text: 'QtConcurrent::run(&TeamMarkdownLayout::pool(), job);', refused: false },
  { name: 'run on a pool variable', text: 'QtConcurrent::run(pool, [] { return 7; });', refused: false },
  { name: 'run on the background pool, next line', text: 'QtConcurrent::run(\n    &backgroundPool(), job);', refused: false },
  { name: 'a mention in a line comment', text: '// never QThreadPool::globalInstance()', refused: false },
  { name: 'a mention in a block comment', text: '/* QtConcurrent::run(job) */ int x;', refused: false },
  { name: 'a mention in a text', text: 'auto s = "QtConcurrent::run(job)";', refused: false },
];

for (const c of cases) {
  test(`thread pools: ${c.name}`, () => {
    const problems = checkText('a.cpp', c.text);
    assert.equal(problems.length > 0, c.refused, problems.join('\n') || 'nothing refused');
  });
}

test('thread pools: a refusal names the line', () => {
  assert.match(checkText('x/a.cpp', 'int a;\n\nQtConcurrent::run(job);')[0], /^x\/a\.cpp:3: /);
});

test('thread pools: the source tree keeps to its own pools', () => {
  assert.deepEqual(check(path.resolve(__dirname, '../../src')), []);
});
