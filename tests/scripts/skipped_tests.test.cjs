// How the test run finds skipped tests and tells the allowed ones from the rest.
'use strict';

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const script = path.resolve(__dirname, '../../scripts/skipped-tests.cjs');
const { gtestSkips, gtestCounts, junitSkips, tapSkips } = require(script);

// A GoogleTest XML report of the given test cases.
function report(testcases, { tests = 1, failures = 0 } = {}) {
  return `<?xml version="1.0" encoding="UTF-8"?>\n<testsuites tests="${tests}" failures="${failures}" disabled="0" ` +
    `errors="0" name="AllTests">\n<testsuite name="A">${testcases}</testsuite>\n</testsuites>\n`;
}

function skippedCase(suite, name, message) {
  return `<testcase name="${name}" status="run" result="skipped" classname="${suite}">` +
    `<skipped message="${message}"><![CDATA[ignored]]></skipped></testcase>`;
}

describe('skips in a GoogleTest report', () => {
  const cases = [
    ['a skip with its reason', skippedCase('A', 'B', 'x_test.cpp:52&#x0A;needs a GPU'), [{ name: 'A.B', reason: 'needs a GPU' }]],
    ['a reason over lines, escaped as XML', skippedCase('Tls', 'Post', 'x_test.cpp:9&#x0A;no certificate: &lt;none&gt;&#x0A;error &amp; more'),
      [{ name: 'Tls.Post', reason: 'no certificate: <none>\nerror & more' }]],
    ['a skip without a reason', skippedCase('A', 'Quiet', 'x_test.cpp:3'), [{ name: 'A.Quiet', reason: '' }]],
    ['a passed test', '<testcase name="Passes" status="run" result="completed" classname="A" />', []],
    ['a failed test whose message says "skipped"', '<testcase name="Fails" status="run" result="completed" classname="A">' +
      '<failure message="x.cpp:3&#x0A;skipped"/></testcase>', []],
  ];
  for (const [label, xml, expected] of cases) {
    it(label, () => assert.deepEqual(gtestSkips(report(xml)), expected));
  }

  it('counts the tests and failures of the report', () => {
    assert.deepEqual(gtestCounts(report('', { tests: 12, failures: 2 })), { tests: 12, failed: 2 });
    assert.throws(() => gtestCounts('<testsuite/>'), /without <testsuites>/);
  });
});

describe('skips in the CTest report', () => {
  it('names a test CTest did not run, with its reason', () => {
    const xml = '<testsuite><testcase name="layering.check" status="notrun"><skipped message="Disabled"/></testcase>' +
      '<testcase name="tests_core.1of4" status="run"><system-out>[  SKIPPED ] A.B</system-out></testcase></testsuite>';
    assert.deepEqual(junitSkips(xml), [{ name: 'layering.check', reason: 'Disabled' }]);
  });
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
  const gtest = report(skippedCase('Gpu', 'Draws', 'x.cpp:1&#x0A;needs a GPU') + skippedCase('Tls', 'Post', 'x.cpp:2&#x0A;openssl is missing'),
    { tests: 5, failures: 1 });
  const cases = [
    ['an allowed reason passes', report(''), 'ok 1 - a # SKIP needs a GPU', 0,
      /GoogleTest: 1 tests, 0 failed, 0 skipped, in 1 reports\nSkipped: 1 \(GoogleTest 0, CTest 0, node 1\), of which 1/],
    ['any other reason fails and is named', gtest, 'ok 1 - quiet # SKIP', 1,
      /GoogleTest: 5 tests, 1 failed, 2 skipped[\s\S]*Skipped: 3 \(GoogleTest 2, CTest 0, node 1\), of which 1[\s\S]*Tls\.Post\n    openssl is missing[\s\S]*quiet\n    \(no reason given\)/],
    ['nothing skipped passes', report(''), 'ok 1 - a', 0, /Skipped: 0 \(GoogleTest 0, CTest 0, node 0\)/],
  ];
  for (const [label, xml, tap, status, output] of cases) {
    it(label, () => {
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelm-skips-'));
      try {
        fs.writeFileSync(path.join(dir, 'tests_a.1of2.xml'), xml);
        fs.writeFileSync(path.join(dir, 'ctest.xml'), '<testsuite/>');
        fs.writeFileSync(path.join(dir, 'node.txt'), tap);
        const result = spawnSync(process.execPath, [script, '--gtest', path.join(dir, 'tests_a.1of2.xml'),
          '--junit', path.join(dir, 'ctest.xml'), '--tap', path.join(dir, 'node.txt'), '--allow', 'needs a GPU'],
        { encoding: 'utf8', timeout: 30000 });
        assert.equal(result.status, status, result.stdout + result.stderr);
        assert.match(result.stdout, output);
      } finally {
        fs.rmSync(dir, { recursive: true, force: true });
      }
    });
  }

  it('a report that cannot be read is an error, not a clean run', () => {
    for (const option of ['--junit', '--gtest']) {
      const result = spawnSync(process.execPath, [script, option, '/nonexistent/report.xml'], { encoding: 'utf8', timeout: 30000 });
      assert.equal(result.status, 2, option);
    }
  });
});
