'use strict';
// The link-sites rule refuses a link handed to the openers through a URL type, directly or through a
// variable given one a few lines before, and a call of the openers added or removed without the table.
const test = require('node:test');
const assert = require('node:assert/strict');
const rule = require('../../scripts/lint/rules/link_sites.cjs');
const { problemsOf } = require('./lint_fixture.cjs');

const sites = new Map([['work/a.cpp', 1]]);
const check = (text, file = 'work/a.cpp') => problemsOf(rule, { [file]: text }, sites);

const cases = [
  { name: 'the text as written', text: 'm_navigator.openKelmLink(link, this);', refused: false },
  { name: 'a link built from ids', text: 'openTeamSession(QStringLiteral("kelm://team/") + id, {});', refused: false },
  { name: 'through toString', text: 'openKelmLink(url.toString(), this);', refused: true },
  { name: 'through a QUrl', text: 'openKelmLink(QUrl(link).toDisplayString(), this);', refused: true },
  { name: "through an anchor's url()", text: 'openTeamSession(anchor->url().toString());', refused: true },
  { name: 'through a variable given a URL', text: 'const QString link = url.toString();\nwork();\nopenKelmLink(link, this);', refused: true },
  { name: 'through a pointer given a URL', text: 'auto *link = QUrl(x);\nopenKelmLink(*link);', refused: true },
];

for (const c of cases) {
  test(`link sites: ${c.name}`, () => {
    const problems = check(c.text);
    assert.equal(problems.some((p) => /hands on a link made through a URL type/.test(p)), c.refused, problems.join('\n') || 'nothing refused');
  });
}

test('link sites: a call added or removed is named in the table', () => {
  assert.match(check('openKelmLink(a);\nopenKelmLink(b);').join('\n'), /^work\/a\.cpp: calls the openers 2 time\(s\), 1 counted/m);
  assert.match(check('int x;').join('\n'), /^work\/a\.cpp: calls the openers 0 time\(s\), 1 counted/m);
  assert.match(check('openKelmLink(a);', 'work/b.cpp').join('\n'), /^work\/b\.cpp: calls the openers 1 time\(s\), 0 counted/m);
});

test('link sites: the navigator itself and mentions in comments are not calls', () => {
  assert.deepEqual(problemsOf(rule, { 'state/navigator.cpp': 'openKelmLink(url.toString());', 'work/a.cpp': 'openKelmLink(a); // openKelmLink(b)' }, sites), []);
});
