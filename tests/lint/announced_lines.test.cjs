'use strict';
// The announced-lines rule refuses a plain label named as a result, status, message or error unless it is
// named as read in place, and its sanity refuses a tree where hardly any announced line is found.
const test = require('node:test');
const assert = require('node:assert/strict');
const rule = require('../../scripts/lint/rules/announced_lines.cjs');
const { problemsOf, SourceTree } = require('./lint_fixture.cjs');

const cases = [
  { name: 'a plain result line', file: 'work/a.h', text: 'QLabel *m_result = nullptr;', refused: true },
  { name: 'a plain error label, any case', file: 'work/a.cpp', text: 'auto *x = 1; QLabel *saveError{};', refused: true },
  { name: 'a copied notice', file: 'work/a.h', text: 'QLabel *m_copiedNote;', refused: true },
  { name: 'an announced line', file: 'work/a.h', text: 'ui::AnnouncedLabel *m_result = nullptr;', refused: false },
  { name: 'an inline error', file: 'work/a.h', text: 'InlineError *m_error = nullptr;', refused: false },
  { name: 'a label of another kind', file: 'work/a.h', text: 'QLabel *m_title = nullptr;', refused: false },
  { name: 'a label read in place', file: 'ui/widgets/empty_state.h', text: 'QLabel *m_message = nullptr;', refused: false },
  { name: 'the same name elsewhere', file: 'ui/other.h', text: 'QLabel *m_message = nullptr;', refused: true },
  { name: 'a label in a comment', file: 'work/a.h', text: '// QLabel *m_status;\nint x;', refused: false },
];

for (const c of cases) {
  test(`announced lines: ${c.name}`, () => {
    const problems = problemsOf(rule, { [c.file]: c.text });
    assert.equal(problems.length > 0, c.refused, problems.join('\n') || 'nothing refused');
    if (c.refused) assert.match(problems[0], /make it a ui::AnnouncedLabel or an InlineError$/);
  });
}

test('announced lines: a tree with hardly any announced line is looked at wrongly', () => {
  const few = SourceTree.fromTexts({ 'a.h': 'ui::AnnouncedLabel *a;\nInlineError *b;' });
  assert.match(rule.sanity(few).join('\n'), /found 2 announced line\(s\)/);
  const many = SourceTree.fromTexts({ 'a.h': 'ui::AnnouncedLabel *a;\n'.repeat(21) });
  assert.deepEqual(rule.sanity(many), []);
});
