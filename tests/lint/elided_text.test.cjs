'use strict';
// The elided-text check refuses a text shortened through the toolkit anywhere but the one helper, in either
// form, and lets through the helper itself, the helper's callers, and mentions in comments and texts.
const test = require('node:test');
const assert = require('node:assert/strict');
const rule = require('../../scripts/lint/rules/elided_text.cjs');
const { problemsOf } = require('./lint_fixture.cjs');

const cases = [
  { name: 'a delegate eliding through its metrics', file: 'work/row.cpp', text: 'auto s = metrics.elidedText(title, Qt::ElideRight, 80);', refused: true },
  { name: 'a painter eliding through a pointer', file: 'work/row.cpp', text: 'auto s = painter->fontMetrics().elidedText(t, Qt::ElideRight, w);', refused: true },
  { name: 'metrics made in place', file: 'work/row.cpp', text: 'auto s = QFontMetrics(font) . elidedText (t, Qt::ElideMiddle, w);', refused: true },
  { name: 'the helper itself', file: 'ui/text/elided_label.cpp', text: 'return metrics.elidedText(text, Qt::ElideRight, width);', refused: false },
  { name: 'a caller of the helper', file: 'work/row.cpp', text: 'auto s = ui::ElidedLabel::elided(title, metrics, 80);', refused: false },
  { name: 'a mention in a comment', file: 'work/row.cpp', text: '// metrics.elidedText(t, Qt::ElideRight, w) puts "…" on the wrong side\nint x;', refused: false },
  { name: 'a mention in a text', file: 'work/row.cpp', text: 'auto s = "metrics.elidedText(t)";', refused: false },
];

for (const c of cases) {
  test(`elided text: ${c.name}`, () => {
    const problems = problemsOf(rule, { [c.file]: c.text });
    assert.equal(problems.length > 0, c.refused, problems.join('\n') || 'nothing refused');
  });
}

test('elided text: a refusal names the file and the line', () => {
  const [problem] = problemsOf(rule, { 'x/a.cpp': 'int a;\nauto s = m.elidedText(t, Qt::ElideRight, 9);' });
  assert.match(problem, /^x\/a\.cpp:2: shortens a text past ui::ElidedLabel::elided\(\)/);
});

test('elided text: a tree whose helper calls no elidedText() is not the sources', () => {
  const { SourceTree } = require('./lint_fixture.cjs');
  assert.equal(rule.sanity(SourceTree.fromTexts({ 'ui/text/elided_label.cpp': 'int x;' })).length, 1);
  assert.deepEqual(rule.sanity(SourceTree.fromTexts({ 'ui/text/elided_label.cpp': 'm.elidedText(t, Qt::ElideRight, w);' })), []);
});
