'use strict';
// The markdown-windows rule follows what each source makes, however deep, to the windows of their own that
// end up holding a Markdown view, and refuses each that is not made ready for the web engine when built.
const test = require('node:test');
const assert = require('node:assert/strict');
const rule = require('../../scripts/lint/rules/markdown_windows.cjs');
const { problemsOf, SourceTree } = require('./lint_fixture.cjs');

// A panel that holds a Markdown view, and a row that holds the panel.
const holders = {
  'ui/panel.h': 'class Panel : public QWidget {\n};',
  'ui/panel.cpp': 'Panel::Panel() { auto *view = new TeamMarkdownView(text, actions); }',
  'ui/row.h': 'class Row : public QWidget {\n};',
  'ui/row.cpp': 'Row::Row() { auto *panel = new Panel(this); }',
};
const sheet = (body) => ({ 'work/sheet.h': 'class Sheet final : public QDialog {\n};', 'work/sheet.cpp': body });

test('markdown windows: a dialog holding a view through another widget must be made ready', () => {
  const problems = problemsOf(rule, { ...holders, ...sheet('Sheet::Sheet() { new Row(this); }') });
  assert.deepEqual(problems.map((p) => p.split(':')[0]), ['work/sheet.cpp']);
});

test('markdown windows: a dialog made ready passes', () => {
  assert.deepEqual(problemsOf(rule, { ...holders, ...sheet('Sheet::Sheet() { prepareWindowForWebContent(this); new Row(this); }') }), []);
});

test('markdown windows: a dialog built in place must be made ready', () => {
  const built = { 'work/open.cpp': 'void open() { auto *d = new QDialog(w); new Panel(d); }' };
  assert.deepEqual(problemsOf(rule, { ...holders, ...built }).map((p) => p.split(':')[0]), ['work/open.cpp']);
  const ready = { 'work/open.cpp': 'void open() { auto *d = new QDialog(w); prepareWindowForWebContent(d); new Panel(d); }' };
  assert.deepEqual(problemsOf(rule, { ...holders, ...ready }), []);
});

test('markdown windows: what a window of its own holds is not held by whoever makes that window', () => {
  const files = {
    ...holders,
    ...sheet('Sheet::Sheet() { prepareWindowForWebContent(this); new Row(this); }'),
    'work/view.h': 'class View : public QWidget {\n};',
    'work/view.cpp': 'void View::more() { auto *s = new Sheet(this); }',
  };
  assert.deepEqual(problemsOf(rule, files), []);
});

test('markdown windows: a window without any Markdown need not be made ready', () => {
  assert.deepEqual(problemsOf(rule, sheet('Sheet::Sheet() { new QLabel(this); }')), []);
});

test('markdown windows: a search that finds fewer than four such windows is broken', () => {
  assert.match(rule.sanity(SourceTree.fromTexts({ ...holders, ...sheet('new Row(this);') })).join('\n'), /too few dialogs/);
});
