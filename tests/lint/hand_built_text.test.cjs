'use strict';
// The hand-built-text rule refuses each way a count or a join was put together by hand, and lets through texts
// with nothing that can be empty or counted one, examples in comments and the helpers themselves.
const test = require('node:test');
const assert = require('node:assert/strict');
const rule = require('../../scripts/lint/rules/hand_built_text.cjs');
const { problemsOf } = require('./lint_fixture.cjs');

const checkText = (text, file = 'work/a.cpp') => problemsOf(rule, { [file]: text });

// One fault of each kind, in the order of the rule's kinds.
const faults = [
  'return name + QStringLiteral(" \u00b7 ") + title;',
  'return name + QStringLiteral(" \\u00b7 ") + title;',
  'return QString::number(count) + QStringLiteral(" agents, ");',
  'return QString::number(n) + (n == 1 ? QStringLiteral(" task") : QStringLiteral(" tasks"));',
  'QStringLiteral("This collection contains %1 entries.").arg(n);',
  "return version + QStringLiteral(\" (\") + build + QLatin1Char(')');",
];
const kindOf = [0, 0, 1, 2, 3, 4];

for (const [index, text] of faults.entries()) {
  test(`hand-built text: refuses ${rule.KINDS[kindOf[index]].kind}: ${text}`, () => {
    const problems = checkText(text);
    assert.ok(problems.some((p) => p.includes(rule.KINDS[kindOf[index]].kind)), problems.join('\n') || 'nothing refused');
    assert.match(problems[0], /^work\/a\.cpp:1: .*use countText, joinedParts or withNote$/);
  });
}

const fine = [
  ['a fraction', 'QStringLiteral("%1/%2 tasks complete")'],
  ['the names of keys', 'QStringLiteral("%2 adds a new line")'],
  ['a count in brackets through number', 'QStringLiteral("Clean selected (") + QString::number(n) + u\')\''],
  ['a verb after the number', 'QStringLiteral("%1 is ready")'],
  ['the helpers', 'countText(n, QStringLiteral("task"), QStringLiteral("tasks")) + joinedParts({a, b})'],
  ['an example in a line comment', '// reads "Build \u00b7 " when empty\nint x;'],
  ['an example in a block comment', '/* QString::number(n) + QStringLiteral(" agents") */ int x;'],
];

for (const [name, text] of fine) {
  test(`hand-built text: lets through ${name}`, () => {
    assert.deepEqual(checkText(text), []);
  });
}

test('hand-built text: the helpers may build what they are for', () => {
  const text = 'return QString::number(count) + QLatin1Char(\' \') + (count == 1 ? one : many);\n' + faults[0];
  assert.deepEqual(checkText(text, 'ui/text/count_text.h'), []);
  assert.deepEqual(checkText(text, 'model/text_parts.h'), []);
  assert.ok(checkText(text, 'model/other_text.h').length > 0);
});
