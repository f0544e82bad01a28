// A menu item or heading that shows a name goes through menuItemText or addMenuSection, which keep it as
// written and cut it to a menu's width.
'use strict';

const DIRECT = /addAction\(\s*(ui::)?asWritten\(/g;

function checkSource(source) {
  return [...source.bare.matchAll(DIRECT)].map(
    (match) =>
      `${source.file}:${source.lineOf(match.index)}: a menu item made of a name that is not cut to a menu's width; use menuItemText or addMenuSection`,
  );
}

module.exports = {
  name: 'menu-names',
  summary: "menu item(s) made of a name that is not cut to a menu's width",
  check: (tree) => tree.files().flatMap(checkSource),
};
