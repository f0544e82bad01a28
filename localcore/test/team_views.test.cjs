'use strict';
const { describe, it } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const LIB = path.join(__dirname, '..', 'lib');

// Every module the store names, wherever in the file it asks for it.
function requiredBy(file) {
  const text = fs.readFileSync(path.join(LIB, file), 'utf8');
  return [...text.matchAll(/require\(\s*['"]\.\/([^'"]+)['"]\s*\)/g)].map((match) => match[1]);
}

describe('the Team store', () => {
  it('is the floor of the Team area: it asks none of the areas built on it', () => {
    const above = fs.readdirSync(LIB).filter((file) => /^team_.*\.cjs$/.test(file) && file !== 'team_store.cjs');
    above.push('team.cjs', 'worktrees.cjs', 'dictation.cjs', 'schedules.cjs', 'tasks.cjs');
    const wrong = requiredBy('team_store.cjs').filter((name) => above.includes(name));
    assert.deepEqual(wrong, []);
  });
});
