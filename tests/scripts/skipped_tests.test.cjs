// How the test run finds skipped tests and tells the allowed ones from the rest.
'use strict';

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const script = path.resolve(__dirname, '../../scripts/skipped-tests.cjs');
const { junitSkips, tapSkips } = require(script);

// A test case of CTest's JUnit report around GoogleTest output.
function testcase(name, gtest, skippedMessage) {
  const skipped = skippedMessage === undefined ? '' : `<skipped message="${skippedMessage}"/>`;
  return `<testcase name="${name}" classname="${name}" time="0.1" status="${skipped ? 'notrun' : 'run'}">` +
    `${skipped}<system-out>${gtest}</system-out></testcase>`;
}

function gtestSkip(name, reasonLines) {
  return `[ RUN      ] ${name}\n/src/tests/x_test.cpp:52: Skipped\n${reasonLines}\n\n[  SKIPPED ] ${name} (0 ms)\n` +
    `[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] ${name}\n`;
}

describe('skips in the CTest report', () => {
  const cases = [
    ['a GoogleTest skip with its reason', testcase('A.B', gtestSkip('A.B', 'needs a GPU'), 'SKIP_REGULAR_EXPRESSION_MATCHED'),
      [{ name: 'A.B', reason: 'needs a GPU' }]],
    ['a reason over lines, escaped as XML',
      testcase('Tls.Post', gtestSkip('Tls.Post', 'openssl could not make a certificate: &lt;none&gt;\nerror &amp; more'), 'SKIP_REGULAR_EXPRESSION_MATCHED'),
      [{ name: 'Tls.Post', reason: 'openssl could not make a certificate: <none>\nerror & more' }]],
    ['a passed test', testcase('A.Passes', '[ RUN      ] A.Passes\n[       OK ] A.Passes (0 ms)\n'), []],
    ['a failed test that printed "Skipped"', '<testcase name="A.Fails" status="fail"><failure message="Failed"/>' +
      '<system-out>x.cpp:3: Skipped\n[  FAILED  ] A.Fails</system-out></testcase>', []],
    ['a test CTest did not run', '<testcase name="layering.check" status="notrun"><skipped message="Disabled"/></testcase>',
      [{ name: 'layering.check', reason: 'Disabled' }]],
    ['a skip without a reason', testcase('A.Quiet', gtestSkip('A.Quiet', ''), 'SKIP_REGULAR_EXPRESSION_MATCHED'),
      [{ name: 'A.Quiet', reason: 'SKIP_REGULAR_EXPRESSION_MATCHED' }]],
  ];
  for (const [label, xml, expected] of cases) {
    it(label, () => assert.deepEqual(junitSkips(`<testsuite>${xml}</testsuite>`), expected));
  }
});

describe('skips in node\'s TAP output', () => {
  const cases = [
    ['a nested skip with its reason', '    ok 1 - draws # SKIP needs a GPU here', [{ name: 'draws', reason: 'needs a GPU here' }]],
    ['a skip without a reason', 'ok 2 - top # SKIP', [{ name: 'top', reason: '' }]],
    ['a name with an escaped hash', 'ok 3 - issue \\# 5 # SKIP later', [{ name: 'issue # 5', reason: 'later' }]],
    ['a passed test', 'ok 4 - runs', []],
    ['a test left to do', 'ok 5 - todo # TODO later', []],
    ['the summary', '# skipped 3', []],
  ];
  for (const [label, tap, expected] of cases) {
    it(label, () => assert.deepEqual(tapSkips(tap), expected));
  }
});

describe('the verdict', () => {
  const junit = `<testsuite>${testcase('Gpu.Draws', gtestSkip('Gpu.Draws', 'needs a GPU'), 'SKIP_REGULAR_EXPRESSION_MATCHED')}` +
    `${testcase('Tls.Post', gtestSkip('Tls.Post', 'openssl is missing'), 'SKIP_REGULAR_EXPRESSION_MATCHED')}</testsuite>`;
  const cases = [
    ['an allowed reason passes', '<testsuite/>', 'ok 1 - a # SKIP needs a GPU', 0, /Skipped: 1 \(CTest 0, node 1\), of which 1/],
    ['any other reason fails and is named', junit, 'ok 1 - quiet # SKIP', 1,
      /Skipped: 3 \(CTest 2, node 1\), of which 1[\s\S]*Tls\.Post\n    openssl is missing[\s\S]*quiet\n    \(no reason given\)/],
    ['nothing skipped passes', '<testsuite/>', 'ok 1 - a', 0, /Skipped: 0 \(CTest 0, node 0\)/],
  ];
  for (const [label, xml, tap, status, output] of cases) {
    it(label, () => {
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelm-skips-'));
      try {
        fs.writeFileSync(path.join(dir, 'ctest.xml'), xml);
        fs.writeFileSync(path.join(dir, 'node.txt'), tap);
        const result = spawnSync(process.execPath, [script, '--junit', path.join(dir, 'ctest.xml'),
          '--tap', path.join(dir, 'node.txt'), '--allow', 'needs a GPU'], { encoding: 'utf8', timeout: 30000 });
        assert.equal(result.status, status, result.stdout + result.stderr);
        assert.match(result.stdout, output);
      } finally {
        fs.rmSync(dir, { recursive: true, force: true });
      }
    });
  }

  it('a report that cannot be read is an error, not a clean run', () => {
    const result = spawnSync(process.execPath, [script, '--junit', '/nonexistent/ctest.xml'], { encoding: 'utf8', timeout: 30000 });
    assert.equal(result.status, 2);
  });
});
