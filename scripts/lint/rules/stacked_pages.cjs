// A stack of pages the sources keep (a QStackedWidget held in a member) shows its pages through
// ui::showPage(), which gives the keyboard to the new page's opening control when it was on the page that
// went: switching the stack itself (setCurrentWidget, setCurrentIndex) leaves the keyboard to the toolkit,
// on a control that is no longer shown or nowhere.
'use strict';

const STACK = /(\bm_\w+)\s*(?:=\s*new\s+QStackedWidget\b|\(\s*new\s+QStackedWidget\b)/g;

function checkSource(source) {
  const body = source.bare;
  const problems = [];
  for (const stack of body.matchAll(STACK)) {
    const name = stack[1];
    const switched = new RegExp(`\\b${name}\\s*->\\s*setCurrent(?:Widget|Index)\\s*\\(`, 'g');
    for (const match of body.matchAll(switched))
      problems.push(`${source.file}:${source.lineOf(match.index)}: ${name} switches its page itself; show it through ui::showPage()`);
  }
  return problems;
}

module.exports = {
  name: 'stacked-pages',
  summary: 'stack(s) switched past ui::showPage()',
  check: (tree) => tree.files().flatMap(checkSource),
};
