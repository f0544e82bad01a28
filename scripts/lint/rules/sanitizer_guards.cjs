// Code that differs under the sanitizers asks platform/sanitizers.h, which says it alike for every compiler:
// GCC defines __SANITIZE_ADDRESS__, clang answers only through __has_feature, so a guard written with one
// compiler's name silently drops its check under the other. A file that reads KELM_ADDRESS_SANITIZER
// includes that header itself: without it the name reads as 0 and the guarded code is gone without a word.
'use strict';

const HOME = 'platform/sanitizers.h';
const COMPILER_NAMES = /\b__SANITIZE_(?:ADDRESS|THREAD)__\b|__has_feature\s*\(\s*(?:address|leak|thread)_sanitizer\s*\)/g;
const OURS = /\bKELM_ADDRESS_SANITIZER\b/;
const INCLUDED = /#\s*include\s*"platform\/sanitizers\.h"/;

function check(tree) {
  const problems = [];
  for (const source of tree.files()) {
    if (source.file === HOME) continue;
    for (const match of source.bare.matchAll(COMPILER_NAMES))
      problems.push(`${source.file}:${source.lineOf(match.index)}: ${match[0]} is one compiler's name; test KELM_ADDRESS_SANITIZER from ${HOME}`);
    const used = OURS.exec(source.bare);
    if (used && !INCLUDED.test(source.code))
      problems.push(`${source.file}:${source.lineOf(used.index)}: reads KELM_ADDRESS_SANITIZER without including "${HOME}", where it would read as 0`);
  }
  return problems;
}

module.exports = {
  name: 'sanitizer-guards',
  summary: 'sanitizer guard(s) that would not hold under every compiler',
  check,
};
