'use strict';
// The thread-pool check refuses each way a job could reach Qt's global pool, a pool made outside the one home
// of the pools, a lowered pool reached past runOn() and a job waiting on another pool's work, and lets jobs
// on our own pools and mentions in comments and texts through.
const test = require('node:test');
const assert = require('node:assert/strict');
const rule = require('../../scripts/lint/rules/thread_pools.cjs');
const { problemsOf } = require('./lint_fixture.cjs');

const checkText = (file, text) => problemsOf(rule, { [file]: text });

const cases = [
  { name: 'run with no pool', text: 'auto f = QtConcurrent::run([] { return 1; });', refused: true },
  { name: 'run of a function with no pool', text: 'QtConcurrent::run(&decode, bytes);', refused: true },
  { name: 'run with no pool over two lines', text: 'QtConcurrent::run(\n    [] {});', refused: true },
  { name: 'the global pool by name', text: 'QThreadPool::globalInstance()->start(job);', refused: true },
  { name: 'the global pool, spaced', text: 'QThreadPool :: globalInstance ()', refused: true },
  { name: 'a pool made with new', text: 'static QThreadPool *rows = new QThreadPool;', refused: true },
  { name: 'a pool made as a static', text: 'Q_GLOBAL_STATIC(QThreadPool, pool)', refused: true },
  { name: 'a pool made as a variable', text: 'static QThreadPool layout;', refused: true },
  { name: 'a pool made as a member with braces', text: 'QThreadPool m_rows{};', refused: true },
  { name: 'a pool made by make_unique', text: 'auto p = std::make_unique<QThreadPool>();', refused: true },
  { name: 'a pool made as a temporary', text: 'QThreadPool().start(job);', refused: true },
  { name: 'a blocking map on a pool', text: 'QtConcurrent::blockingMap(&rowPool(), rows, measure);', refused: true },
  { name: 'a map on a pool', text: 'auto f = QtConcurrent::mapped(&backgroundPool(), rows, measure);', refused: true },
  { name: 'a blocking filter', text: 'QtConcurrent::blockingFiltered(items, keep);', refused: true },
  { name: 'run on the ahead-of-need pool past runOn', text: 'QtConcurrent::run(&aheadOfNeedPool(), job);', refused: true },
  { name: 'run on a lowered pool past runOn', text: 'QtConcurrent::run(&workPool(WorkPool::TextLayout), job);', refused: true },
  { name: "QCoro's wait for a future", text: '#include <qcoro/qcorofuture.h>', refused: true },
  { name: "QCoro's wait for a future, by its class header", text: '#include <QCoro/QCoroFuture>', refused: true },
  { name: 'the later-turn wait', text: '#include "platform/later_turn.h"', refused: false },
  { name: 'run on the background pool', text: 'QtConcurrent::run(&backgroundPool(), [] {});', refused: false },
  { name: 'run on a pool variable', text: 'QtConcurrent::run(pool, [] { return 7; });', refused: false },
  { name: 'run on the background pool, next line', text: 'QtConcurrent::run(\n    &backgroundPool(), job);', refused: false },
  { name: 'runOn a lowered pool', text: 'auto f = runOn(WorkPool::TextLayout, [] { return 1; });', refused: false },
  { name: 'parts side by side', text: 'sideBySide(rows.size(), [&](qsizetype i) { measure(i); });', refused: false },
  { name: 'a pool by reference or pointer', text: 'QThreadPool &pool = backgroundPool(); QThreadPool *p = &pool;', refused: false },
  { name: 'a pool declared ahead', text: 'class QThreadPool;\n#include <QThreadPool>', refused: false },
  { name: 'a mention in a line comment', text: '// never QThreadPool::globalInstance() or new QThreadPool', refused: false },
  { name: 'a mention in a block comment', text: '/* QtConcurrent::run(job) */ int x;', refused: false },
  { name: 'a mention in a text', text: 'auto s = "QtConcurrent::blockingMap(job)";', refused: false },
];

for (const c of cases) {
  test(`thread pools: ${c.name}`, () => {
    const problems = checkText('ui/a.cpp', c.text);
    assert.equal(problems.length > 0, c.refused, problems.join('\n') || 'nothing refused');
  });
}

test('thread pools: the pools home alone makes pools and reaches them directly', () => {
  const text = 'static QThreadPool *p = new QThreadPool;\nQtConcurrent::run(&workPool(where), job);';
  assert.deepEqual(checkText('platform/background_pool.h', text), []);
  assert.equal(checkText('platform/other_pool.cpp', text).length, 2);
});

test('thread pools: a refusal names the line', () => {
  assert.match(checkText('x/a.cpp', 'int a;\n\nQtConcurrent::run(job);')[0], /^x\/a\.cpp:3: /);
});
