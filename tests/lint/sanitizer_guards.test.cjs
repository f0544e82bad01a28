'use strict';
// The sanitizer-guards check refuses a guard written with one compiler's own name, or our name read without
// the header that defines it, and lets the header itself and mentions in comments through.
const test = require('node:test');
const assert = require('node:assert/strict');
const rule = require('../../scripts/lint/rules/sanitizer_guards.cjs');
const { problemsOf } = require('./lint_fixture.cjs');

const HEADER = '#if defined(__SANITIZE_ADDRESS__)\n#define KELM_ADDRESS_SANITIZER 1\n#elif defined(__has_feature)\n#if __has_feature(address_sanitizer)\n#define KELM_ADDRESS_SANITIZER 1\n#endif\n#endif';

const cases = [
  { name: "GCC's name", text: '#if defined(__SANITIZE_ADDRESS__)\nvoid f();\n#endif', refused: true },
  { name: "clang's question", text: '#if __has_feature(address_sanitizer)\nvoid f();\n#endif', refused: true },
  { name: 'our name without its header', text: '#include "platform/log_areas.h"\n#if KELM_ADDRESS_SANITIZER\nvoid f();\n#endif', refused: true },
  { name: 'our name with its header', text: '#include "platform/sanitizers.h"\n#if KELM_ADDRESS_SANITIZER\nvoid f();\n#endif', refused: false },
  { name: 'a mention in a comment', text: '// GCC defines __SANITIZE_ADDRESS__\nint x;', refused: false },
];

for (const c of cases) {
  test(`sanitizer guards: ${c.name}`, () => {
    const problems = problemsOf(rule, { 'platform/sanitizers.h': HEADER, 'a.cpp': c.text });
    assert.equal(problems.length > 0, c.refused, problems.join('\n') || 'nothing refused');
  });
}
