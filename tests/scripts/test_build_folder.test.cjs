// The test run refuses a build folder configured without its tests, whatever old test programs it holds,
// before it builds or runs anything, and says how to mend it.
'use strict';

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '../..');
const check = path.join(root, 'scripts/check-test-build.cjs');
const { refusal } = require(check);

function withFolder(work) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelm-build-check-'));
  try {
    return work(dir);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

function cacheWith(line) {
  return `# This is the CMakeCache file.\nCMAKE_BUILD_TYPE:STRING=RelWithDebInfo\n${line}\nKELM_TEST_SHARDS:STRING=4\n`;
}

describe('a build folder\'s tests setting', () => {
  const cases = [
    ['tests on', cacheWith('KELM_BUILD_TESTS:BOOL=ON'), false],
    ['tests on, as a number', cacheWith('KELM_BUILD_TESTS:BOOL=1'), false],
    ['tests off', cacheWith('KELM_BUILD_TESTS:BOOL=OFF'), true],
    ['tests off in lower case', cacheWith('KELM_BUILD_TESTS:BOOL=off'), true],
    ['tests off as 0', cacheWith('KELM_BUILD_TESTS:BOOL=0'), true],
    ['tests off as FALSE, without a type', cacheWith('KELM_BUILD_TESTS=FALSE'), true],
    ['tests off as NO', cacheWith('KELM_BUILD_TESTS:BOOL=NO'), true],
    ['an empty value', cacheWith('KELM_BUILD_TESTS:BOOL='), true],
    ['a value ending in -NOTFOUND', cacheWith('KELM_BUILD_TESTS:BOOL=X-NOTFOUND'), true],
    ['written with Windows line ends', cacheWith('KELM_BUILD_TESTS:BOOL=OFF\r'), true],
    ['a cache that does not name the setting', cacheWith('OTHER_BUILD_TESTS:BOOL=OFF'), false],
    ['a setting of another name that starts the same', cacheWith('KELM_BUILD_TESTS_EXTRA:BOOL=OFF'), false],
  ];
  for (const [label, cache, refused] of cases) {
    it(label, () => withFolder((dir) => {
      fs.writeFileSync(path.join(dir, 'CMakeCache.txt'), cache);
      assert.equal(refusal(dir) !== null, refused);
    }));
  }

  it('a folder not configured yet passes', () => withFolder((dir) => assert.equal(refusal(dir), null)));
});

// test.sh in a copy of the scripts, over a fake build folder, with every tool it would reach next
// standing in as a recorder: a refused folder stops the run before any of them.
describe('the test run over a build folder', () => {
  function runTests(cache) {
    return withFolder((dir) => {
      const scripts = path.join(dir, 'scripts');
      const bin = path.join(dir, 'bin');
      const calls = path.join(dir, 'calls.txt');
      fs.mkdirSync(scripts);
      fs.mkdirSync(bin);
      for (const name of ['test.sh', 'check-test-build.cjs', 'skipped-tests.cjs'])
        fs.copyFileSync(path.join(root, 'scripts', name), path.join(scripts, name));
      const recorder = (name, status) =>
        `#!/bin/sh\necho "${name} $*" >> '${calls}'\nexit ${status}\n`;
      fs.writeFileSync(path.join(scripts, 'setup.sh'), '#!/bin/sh\nexit 0\n', { mode: 0o755 });
      // The build stops the run once reached: what comes after it is not what is tried here.
      fs.writeFileSync(path.join(scripts, 'build.sh'), recorder('build.sh', 1), { mode: 0o755 });
      fs.writeFileSync(path.join(scripts, 'bundle.sh'), recorder('bundle.sh', 0), { mode: 0o755 });
      for (const tool of ['cmake', 'ctest', 'dbus-run-session'])
        fs.writeFileSync(path.join(bin, tool), recorder(tool, 0), { mode: 0o755 });
      // The old test program a folder keeps after its tests were turned off.
      fs.mkdirSync(path.join(dir, 'build/tests'), { recursive: true });
      fs.writeFileSync(path.join(dir, 'build/tests/tests_a'), recorder('tests_a', 0), { mode: 0o755 });
      fs.writeFileSync(path.join(dir, 'build/CMakeCache.txt'), cache);
      const result = spawnSync('bash', [path.join(scripts, 'test.sh')], {
        encoding: 'utf8',
        timeout: 60000,
        env: { ...process.env, PATH: `${bin}:${path.dirname(process.execPath)}:/usr/bin:/bin` },
      });
      const called = fs.existsSync(calls) ? fs.readFileSync(calls, 'utf8').trim().split('\n') : [];
      return { ...result, called };
    });
  }

  it('fails at once, saying how to mend it, when the tests are off', () => {
    const run = runTests(cacheWith('KELM_BUILD_TESTS:BOOL=OFF'));
    assert.notEqual(run.status, 0, run.stdout + run.stderr);
    assert.deepEqual(run.called, [], 'nothing was configured, built or run');
    assert.match(run.stderr, /build\/ was configured without its tests \(KELM_BUILD_TESTS=OFF/);
    assert.match(run.stderr, /cmake -S \. -B build -DKELM_BUILD_TESTS=ON/);
  });

  it('goes on to configure and build when the tests are on', () => {
    const run = runTests(cacheWith('KELM_BUILD_TESTS:BOOL=ON'));
    assert.equal(run.stderr.includes('configured without its tests'), false, run.stderr);
    assert.equal(run.called[0].split(' ')[0], 'cmake', run.called.join('\n'));
    assert.equal(run.called[1].split(' ')[0], 'build.sh', run.called.join('\n'));
  });
});

// CMake itself, over a throwaway folder that holds what a tests-on configuration and build left: turned
// off, the folder keeps no test program and no CTest file, so the route README gives for one test
// (`ctest --test-dir build -R ...`) finds nothing old to run and says so.
describe('a build folder configured without its tests', () => {
  it('keeps none of the test programs or CTest files it had', () => withFolder((dir) => {
    const ran = path.join(dir, 'ran.txt');
    fs.mkdirSync(path.join(dir, 'tests'));
    fs.writeFileSync(path.join(dir, 'tests/tests_core'), `#!/bin/sh\necho ran >> '${ran}'\n`, { mode: 0o755 });
    fs.writeFileSync(path.join(dir, 'CTestTestfile.cmake'), 'subdirs("tests")\n');
    fs.writeFileSync(path.join(dir, 'tests/CTestTestfile.cmake'), `add_test(tests_core "${dir}/tests/tests_core")\n`);
    const configured = spawnSync('cmake', ['-S', root, '-B', dir, '-G', 'Ninja', '-DKELM_BUILD_TESTS=OFF'], { encoding: 'utf8', timeout: 120000 });
    assert.equal(configured.status, 0, configured.stdout + configured.stderr);
    assert.equal(fs.existsSync(path.join(dir, 'tests/tests_core')), false, 'the old test program is still there');
    const run = spawnSync('ctest', ['--test-dir', dir, '-R', 'tests_core', '--no-tests=error'], { encoding: 'utf8', timeout: 60000 });
    assert.equal(fs.existsSync(ran), false, 'CTest ran the old test program');
    assert.notEqual(run.status, 0, `CTest found tests to run: ${run.stdout}`);
  }));
});
