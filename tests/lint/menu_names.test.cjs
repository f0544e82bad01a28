'use strict';
// The menu-names rule refuses a menu item made straight from a name, however it is spaced or qualified.
const test = require('node:test');
const assert = require('node:assert/strict');
const rule = require('../../scripts/lint/rules/menu_names.cjs');
const { problemsOf } = require('./lint_fixture.cjs');

const cases = [
  { name: 'a name as written', text: 'menu->addAction(asWritten(project.name));', refused: true },
  { name: 'qualified, on the next line', text: 'menu.addAction(\n    ui::asWritten(name), this, &X::open);', refused: true },
  { name: 'through the helper', text: 'menu->addAction(menuItemText(*menu, project.name));', refused: false },
  { name: 'a fixed title', text: 'menu->addAction(QStringLiteral("Rename\u2026"));', refused: false },
  { name: 'a mention in a comment', text: '// never addAction(asWritten(name))\nint x;', refused: false },
];

for (const c of cases) {
  test(`menu names: ${c.name}`, () => {
    const problems = problemsOf(rule, { 'shell/a.cpp': c.text });
    assert.equal(problems.length > 0, c.refused, problems.join('\n') || 'nothing refused');
  });
}

test('menu names: a menu filled in a header is read too', () => {
  assert.equal(problemsOf(rule, { 'shell/a.h': 'inline void f(QMenu &m) { m.addAction(asWritten(n)); }' }).length, 1);
});
