#!/usr/bin/env node
// Refuses a build folder whose CMake cache has the tests turned off. Such a folder still holds the test
// programs it built while they were on; CTest would run them and they would pass, old as they are, without
// testing the sources in the tree. A folder not configured yet passes: it is configured with them.
// Usage: check-test-build.cjs BUILD_DIR
'use strict';

const fs = require('fs');
const path = require('path');

// CMake's false constants, and any value ending in -NOTFOUND.
function cmakeFalse(value) {
  const text = value.trim().toUpperCase();
  return ['', '0', 'OFF', 'NO', 'FALSE', 'N', 'IGNORE', 'NOTFOUND'].includes(text) || text.endsWith('-NOTFOUND');
}

// The value of KELM_BUILD_TESTS in the text of a CMakeCache.txt, or undefined when it has none.
function testsSetting(cache) {
  for (const line of cache.split(/\r?\n/)) {
    const match = line.match(/^KELM_BUILD_TESTS(?::[A-Za-z]+)?=(.*)$/);
    if (match) return match[1];
  }
  return undefined;
}

// Why the folder cannot be tested, or null when it can.
function refusal(buildDir) {
  let cache;
  try {
    cache = fs.readFileSync(path.join(buildDir, 'CMakeCache.txt'), 'utf8');
  } catch (error) {
    if (error.code === 'ENOENT') return null;
    throw error;
  }
  const setting = testsSetting(cache);
  if (setting === undefined || !cmakeFalse(setting)) return null;
  const dir = buildDir.replace(/\/+$/, '');
  return `${dir}/ was configured without its tests (KELM_BUILD_TESTS=${setting} in ${dir}/CMakeCache.txt): ` +
    'the test programs in it, if any, were built from older sources and would not test this tree.\n' +
    `Turn the tests on with "cmake -S . -B ${dir} -DKELM_BUILD_TESTS=ON", or delete ${dir}/, and run the tests again.`;
}

module.exports = { cmakeFalse, testsSetting, refusal };

if (require.main === module) {
  const buildDir = process.argv[2];
  if (!buildDir) {
    console.error('Usage: check-test-build.cjs BUILD_DIR');
    process.exitCode = 2;
  } else {
    try {
      const reason = refusal(buildDir);
      if (reason) {
        console.error(reason);
        process.exitCode = 1;
      }
    } catch (error) {
      console.error(`check-test-build: ${error.message}`);
      process.exitCode = 2;
    }
  }
}
