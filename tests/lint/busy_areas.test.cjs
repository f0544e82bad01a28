'use strict';
// The busy-areas rule refuses a control disabled while a request runs beyond the places counted, a counted
// place that has moved without being counted down, and a sheet's wait that does not say what it waits for.
const test = require('node:test');
const assert = require('node:assert/strict');
const rule = require('../../scripts/lint/rules/busy_areas.cjs');
const { problemsOf } = require('./lint_fixture.cjs');

const counted = new Map([['work/old.cpp', 2]]);
const check = (files) => problemsOf(rule, { 'work/old.cpp': 'a->setEnabled(!m_busy);\nb->setEnabled(!saving && ok);', ...files }, counted);

const disabling = [
  'm_save->setEnabled(!saving);',
  'm_save->setEnabled(valid && !m_busy);',
  'm_send->setEnabled(!\n    sending);',
  'm_more->setEnabled(!m_loadingHistory);',
  'm_copy->setEnabled(!model.isSending());',
  'm_stop->setEnabled(!now.stopping);',
  'field->setDisabled(m_sending);',
  'field->setDisabled(submitting || busy || answering());',
  'm_session->setEnabled(!team.acting());',
  // The value a control is enabled by, set one step away.
  'banner.enabled = !busyStatus() && !acting;',
  'button.enabled = !operation && !m_acting && !stopping() && !recording;',
];

for (const text of disabling) {
  test(`busy areas: refuses ${text.replace(/\s+/g, ' ')}`, () => {
    const problems = check({ 'work/a.cpp': text });
    assert.match(problems.join('\n'), /^work\/a\.cpp: disables 1 control\(s\) while a request runs/m);
  });
}

test('busy areas: lets through a control enabled by something else, and a mention in a comment', () => {
  assert.deepEqual(check({ 'work/a.cpp': 'm_save->setEnabled(!name.isEmpty());\n// setEnabled(!busy)\n' }), []);
  // Enabled through the wait, as a busy control is; disabled for what is not a request.
  for (const text of ['m_save->setEnabled(m_saving || valid);', 'x->setDisabled(!busy);', 'm_mic->setEnabled(idle && !m_disabled);',
    'm_effort->setEnabled(!m_section.loadingModels);', 'banner.enabled = !busyStatus() && ready;', 'same = b.enabled == !acting;'])
    assert.deepEqual(check({ 'work/a.cpp': text }), [], text);
});

test('busy areas: refuses a control enabled by a rule that is false while something runs, wherever the rule is', () => {
  const rules = {
    'work/rules.h': 'struct R {\n  bool menuEnabled() const { return !acting && !stopping(); }\n  bool loopStopEnabled() const;\n  bool settingsEnabled() const { return canManage && !recordingMember(); }\n};',
    'work/rules.cpp': 'bool R::loopStopEnabled() const {\n    return !stopping();\n}',
  };
  for (const call of ['m_session->setEnabled(context.menuEnabled());', 'm_stop->setEnabled(context.loopStopEnabled());'])
    assert.match(check({ ...rules, 'work/a.cpp': call }).join('\n'), /^work\/a\.cpp: disables 1 control\(s\)/m, call);
  // A rule false for what is not a request, or a control enabled through the wait as well.
  for (const call of ['m_settings->setEnabled(context.settingsEnabled());', 'm_stop->setEnabled(stopping || context.loopStopEnabled());'])
    assert.deepEqual(check({ ...rules, 'work/a.cpp': call }), [], call);
});

test('busy areas: a counted place may not grow, and one that shrinks is counted down', () => {
  assert.match(check({ 'work/old.cpp': 'a->setEnabled(!busy);\nb->setEnabled(!busy);\nc->setEnabled(!busy);' }).join('\n'), /disables 3/);
  assert.match(check({ 'work/old.cpp': 'a->setEnabled(!busy);' }).join('\n'), /1 control\(s\) while a request runs, 2 counted: it was moved/);
});

test("busy areas: a sheet's wait says what it waits for; a widget's need not", () => {
  const sheet = { 'work/s.h': 'class S : public QDialog {};' };
  assert.match(check({ ...sheet, 'work/s.cpp': 'ui::setBusy(*this, true);' }).join('\n'), /^work\/s\.cpp:1: a sheet waits without saying for what/m);
  assert.match(check({ ...sheet, 'work/s.cpp': 'ui::setBusy(*area(f(1, 2)), true);' }).join('\n'), /a sheet waits/);
  assert.deepEqual(check({ ...sheet, 'work/s.cpp': 'ui::setBusy(*this, true, QStringLiteral("Saving"));' }), []);
  assert.deepEqual(check({ ...sheet, 'work/s.cpp': 'ui::setBusy(*this, false);' }), []);
  assert.deepEqual(check({ 'work/w.h': 'class W : public QWidget {};', 'work/w.cpp': 'ui::setBusy(*this, true);' }), []);
});
