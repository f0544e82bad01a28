// A text shortened to a width is shortened by one rule, ui::ElidedLabel::elided(), which puts the "…" at the
// end of the text as its script reads it: the toolkit's elidedText() appends it after a right-to-left text,
// where a line read left to right shows it at the text's start.
'use strict';

const HELPER = 'ui/text/elided_label.cpp';
const CALL = /(?:\.|->)\s*elidedText\s*\(/g;

function checkSource(source) {
  if (source.file === HELPER) return [];
  return [...source.bare.matchAll(CALL)].map(
    (match) => `${source.file}:${source.lineOf(match.index)}: shortens a text past ui::ElidedLabel::elided(), which ends a right-to-left text on its own side`,
  );
}

module.exports = {
  name: 'elided-text',
  summary: 'text(s) shortened past ui::ElidedLabel::elided()',
  check: (tree) => tree.files().flatMap(checkSource),
  // The helper itself calls the toolkit: without that call found, the search is broken.
  sanity: (tree) =>
    tree.files((file) => file === HELPER).some((source) => /elidedText\s*\(/.test(source.bare))
      ? []
      : [`${HELPER} calls no elidedText(): the search is looking in the wrong place`],
};
