'use strict';
// What a rule of the source lint says of a small tree of sources given as path -> text.
const { SourceTree } = require('../../scripts/lint/source_tree.cjs');

function problemsOf(rule, files, ...rest) {
  return rule.check(SourceTree.fromTexts(files), ...rest);
}

module.exports = { problemsOf, SourceTree };
