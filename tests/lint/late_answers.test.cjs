'use strict';
// The late-answers check refuses a call that creates or sends in a file that never reads the core's late
// answer, in any of the forms the sources make such calls, and lets through a file that reads it, a method
// that makes nothing, a site named with what shows the thing made, and mentions in comments.
const test = require('node:test');
const assert = require('node:assert/strict');
const rule = require('../../scripts/lint/rules/late_answers.cjs');
const { problemsOf } = require('./lint_fixture.cjs');

const checkText = (file, text) => problemsOf(rule, { [file]: text });

const LATE = 'QCoro::Task<QByteArray> late = unanswered->lateAnswer();\n';
const cases = [
  { name: 'a send through the client', text: 'auto c = client->call(QStringLiteral("team.send"), params);', refused: true },
  { name: 'a creation built as a request', text: 'return {QStringLiteral("schedule.create"), params};', refused: true },
  { name: 'an add and an import', text: 'call("team.accounts.add", p);\ncall("team.attachment.import", p);', refused: true },
  { name: 'a creation whose file reads the late answer', text: `auto c = client->call(QStringLiteral("project.create"), p);\n${LATE}`, refused: false },
  { name: 'a method that makes nothing', text: 'auto c = client->call(QStringLiteral("team.state"), p);', refused: false },
  { name: 'a site named with what shows the thing made', file: 'team/model/team_model_actions.cpp', text: 'action(QStringLiteral("team.new"));', refused: false },
  { name: 'the same method elsewhere', file: 'team/other.cpp', text: 'action(QStringLiteral("team.new"));', refused: true },
  { name: 'a call in a comment', text: '// client->call("team.send") would send twice\nint x;', refused: false },
  { name: 'the late answer read only in a comment', text: `call("team.send", p);\n// ${LATE}`, refused: true },
];

for (const c of cases) {
  test(`late answers: ${c.name}`, () => {
    const problems = checkText(c.file ?? 'a.cpp', c.text);
    assert.equal(problems.length > 0, c.refused, problems.join('\n') || 'nothing refused');
  });
}

test('late answers: a refusal names the file, the line and the method', () => {
  const [problem] = checkText('x/a.cpp', 'int x;\nclient->call(QStringLiteral("entry.create"), p);');
  assert.match(problem, /^x\/a\.cpp:2: "entry\.create" creates or sends/);
});

test('late answers: every site named says what shows the thing made', () => {
  for (const [site, why] of rule.SHOWN_OTHERWISE) {
    assert.match(site, /^[\w/]+\.cpp [a-z]+(\.[a-zA-Z]+)+$/);
    assert.ok(why.length > 10, site);
  }
});
