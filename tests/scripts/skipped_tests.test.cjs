// How the test run finds skipped tests and tells the allowed ones from the rest.
'use strict';

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const script = path.resolve(__dirname, '../../scripts/skipped-tests.cjs');
const { gtestSkips, gtestFailures, tapFailures, gtestCounts, junitSkips, tapSkips } = require(script);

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
    ['a test disabled by its name', '<testcase name="DISABLED_Later" status="notrun" result="suppressed" classname="A" />',
      [{ name: 'A.DISABLED_Later', reason: 'disabled (DISABLED_ in its name)' }]],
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
    ['a test left to do', 'ok 5 - todo # TODO later', [{ name: 'todo', reason: 'to do: later' }]],
    ['a test left to do without a reason', 'not ok 6 - undone # TODO', [{ name: 'undone', reason: 'to do' }]],
    ['the summary', '# skipped 3', []],
  ];
  for (const [label, tap, expected] of cases) {
    it(label, () => assert.deepEqual(tapSkips(tap), expected));
  }
});

// CI shows the end of a run's output, so each failure's own words are repeated there.
describe('failures, with why they failed', () => {
  it('names each failed GoogleTest test with its messages, and no passed one', () => {
    const xml = report('<testcase name="Fails" status="run" result="completed" classname="A">' +
      '<failure message="x.cpp:3&#x0A;the link opens no &quot;conversation&quot;"/><failure message="x.cpp:9&#x0A;twice"/></testcase>' +
      '<testcase name="Passes" status="run" result="completed" classname="A"/>');
    assert.deepEqual(gtestFailures(xml), [{ name: 'A.Fails', message: 'x.cpp:3\nthe link opens no "conversation"\nx.cpp:9\ntwice' }]);
  });

  it('names each failed node test with its error and stack, not the suite it failed', () => {
    const tap = [
      '# Subtest: deep outlines', '    not ok 1 - loads a \\# chain', '      ---', '      duration_ms: 2.7',
      "      failureType: 'testCodeFailure'", '      error: |-', '        Expected values to be strictly equal:', '',
      "        'x' !== ''", "      code: 'ERR_ASSERTION'", '      stack: |-', '        at outline.test.cjs:46:14', '      ...',
      '    ok 2 - passes', 'not ok 1 - deep outlines', '  ---', "  failureType: 'subtestsFailed'", "  error: '1 subtest failed'", '  ...',
      'not ok 2 - to do later # TODO',
    ].join('\n');
    assert.deepEqual(tapFailures(tap), [
      { name: 'loads a # chain', message: "failureType: 'testCodeFailure'\nerror: |-\n  Expected values to be strictly equal:\n\n  'x' !== ''\nstack: |-\n  at outline.test.cjs:46:14" },
      { name: 'to do later', message: '' },
    ]);
  });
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
        fs.writeFileSync(path.join(dir, 'ctest.xml'), '<testsuite><testcase name="tests_a.1of2" status="run"/></testsuite>');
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

  it('a report that is not there is named, not a clean run', () => {
    for (const option of ['--junit', '--gtest', '--tap', '--programs']) {
      const result = spawnSync(process.execPath, [script, option, '/nonexistent/report.xml'], { encoding: 'utf8', timeout: 30000 });
      assert.equal(result.status, 1, option + result.stderr);
      assert.match(result.stdout, /not counted: no report at \/nonexistent\/report\.xml/, option);
    }
  });

  it('a report that cannot be read is an error, not a clean run', () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelm-skips-'));
    try {
      for (const option of ['--junit', '--gtest']) {
        const result = spawnSync(process.execPath, [script, option, dir], { encoding: 'utf8', timeout: 30000 });
        assert.equal(result.status, 2, option);
      }
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});

// Each way a run could look green while tests did not run, or ran without counting, fails it.
describe('a run that did not run or count its tests', () => {
  const ctestOf = (names) => `<testsuite>${names.map((name) => `<testcase name="${name}" status="run"/>`).join('')}</testsuite>`;
  const clean = {
    junit: ctestOf(['tests_a.1of2', 'tests_a.2of2']),
    reports: { 'tests_a.1of2.xml': report('', { tests: 2 }), 'tests_a.2of2.xml': report('', { tests: 1 }) },
    programs: 'tests_a 2 3\n',
    taps: { 'scripts.check.tap': 'ok 1 - runs\n' },
  };
  const cases = [
    ['a clean run passes', {}, 0, /Skipped: 0/],
    ['CTest found no tests (a build folder configured without them)', { junit: '<testsuite name="Tests"/>', reports: {} }, 1,
      /not counted: CTest ran no tests[\s\S]*tests_a: shard 1 of 2 left no report/],
    ['a shard that exited without writing its report', { reports: { 'tests_a.1of2.xml': report('', { tests: 2 }) } }, 1,
      /not counted: tests_a: shard 2 of 2 left no report/],
    ['reports that add up to fewer tests than the program lists', { programs: 'tests_a 2 4\n' }, 1,
      /not counted: tests_a: its reports hold 3 tests of the 4 it lists/],
    ['a test program that was not built', { programs: 'tests_a 2 3\ntests_b 2 -1\n' }, 1, /not counted: tests_b was not built/],
    ['an it.skip in a node suite CTest runs', { taps: { 'scripts.check.tap': '    ok 1 - bundle # SKIP\n' } }, 1,
      /skipped without an allowed reason: bundle/],
    ['a node test left to do', { taps: { 'scripts.check.tap': 'ok 1 - later # TODO\n' } }, 1,
      /skipped without an allowed reason: later\n    to do/],
    ['a GoogleTest test disabled by its name',
      { reports: { ...clean.reports, 'tests_a.2of2.xml': report('<testcase name="DISABLED_B" status="notrun" result="suppressed" classname="A" />') } },
      1, /skipped without an allowed reason: A\.DISABLED_B/],
    ['a node suite CTest runs that wrote no TAP', { taps: { 'scripts.check.tap': null } }, 1,
      /^GoogleTest: 3 tests[\s\S]*not counted: no report at \S*scripts\.check\.tap\n$/],
    // A folder configured without tests, holding the programs it built before: CTest finds nothing, so no
    // program leaves a report and neither node suite under CTest writes its TAP.
    ['a build folder configured without tests after a run with them',
      { junit: '<testsuite name="Tests"/>', reports: {}, programs: 'tests_a 1 3\ntests_b 1 7\n',
        taps: { 'layering.check.tap': null, 'scripts.check.tap': null } }, 1,
      new RegExp('^GoogleTest: 0 tests, 0 failed, 0 skipped, in 0 reports\nSkipped: 0 [^\n]*\n' +
        '  not counted: CTest ran no tests\n  not counted: tests_a: shard 1 of 1 left no report\n' +
        '  not counted: tests_b: shard 1 of 1 left no report\n' +
        '  not counted: no report at \\S*layering\\.check\\.tap\n  not counted: no report at \\S*scripts\\.check\\.tap\n$')],
  ];
  for (const [label, change, status, output] of cases) {
    it(label, () => {
      const run = { ...clean, ...change };
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelm-counts-'));
      try {
        const args = [script, '--junit', path.join(dir, 'ctest.xml'), '--programs', path.join(dir, 'programs.txt')];
        fs.writeFileSync(path.join(dir, 'ctest.xml'), run.junit);
        fs.writeFileSync(path.join(dir, 'programs.txt'), run.programs);
        for (const [name, xml] of Object.entries(run.reports)) {
          fs.writeFileSync(path.join(dir, name), xml);
          args.push('--gtest', path.join(dir, name));
        }
        for (const [name, tap] of Object.entries(run.taps)) {
          if (tap !== null) fs.writeFileSync(path.join(dir, name), tap);
          args.push('--tap', path.join(dir, name));
        }
        const result = spawnSync(process.execPath, args, { encoding: 'utf8', timeout: 30000 });
        assert.equal(result.status, status, result.stdout + result.stderr);
        assert.match(result.stdout, output);
      } finally {
        fs.rmSync(dir, { recursive: true, force: true });
      }
    });
  }
});
