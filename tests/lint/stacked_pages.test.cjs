'use strict';
// The stacked-pages check refuses a kept stack switched on the stack itself, in either form and however it
// was made, and lets through a stack shown through ui::showPage(), a stack the sources do not keep, and
// mentions in comments and texts.
const test = require('node:test');
const assert = require('node:assert/strict');
const rule = require('../../scripts/lint/rules/stacked_pages.cjs');
const { problemsOf } = require('./lint_fixture.cjs');

const checkText = (file, text) => problemsOf(rule, { [file]: text });

const MADE = 'Sheet::Sheet() {\n    m_pages = new QStackedWidget(this);\n}\n';
const cases = [
  { name: 'a kept stack switched to a widget', text: `${MADE}void Sheet::done() {\n    m_pages->setCurrentWidget(m_result);\n}`, refused: true },
  { name: 'a kept stack switched to an index', text: `${MADE}void Sheet::done() {\n    m_pages->setCurrentIndex(1);\n}`, refused: true },
  {
    name: 'a stack made in the member list and switched',
    text: 'Sheet::Sheet()\n    : m_pages(new QStackedWidget(this)) {}\nvoid Sheet::done() {\n    m_pages -> setCurrentIndex (1);\n}',
    refused: true,
  },
  { name: 'a kept stack shown through showPage', text: `${MADE}void Sheet::done() {\n    ui::showPage(*m_pages, *m_result);\n}`, refused: false },
  { name: 'another stack switched', text: `${MADE}void Sheet::done() {\n    m_other->setCurrentIndex(1);\n}`, refused: false },
  { name: 'a switch in a comment', text: `${MADE}// m_pages->setCurrentIndex(1) would leave the keyboard behind\nint x;`, refused: false },
  { name: 'a switch in a text', text: `${MADE}auto s = "m_pages->setCurrentIndex(1)";`, refused: false },
];

for (const c of cases) {
  test(`stacked pages: ${c.name}`, () => {
    const problems = checkText('a.cpp', c.text);
    assert.equal(problems.length > 0, c.refused, problems.join('\n') || 'nothing refused');
  });
}

test('stacked pages: a refusal names the file, the line and the stack', () => {
  const [problem] = checkText('x/a.cpp', `${MADE}void Sheet::done() {\n    m_pages->setCurrentIndex(1);\n}`);
  assert.match(problem, /^x\/a\.cpp:5: m_pages switches its page itself/);
});
