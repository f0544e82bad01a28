'use strict';
// The layering check must refuse each kind of include that could close a
// cycle between folders, and accept the ones the layers allow.
const test = require('node:test');
const assert = require('node:assert');
const rule = require('../../scripts/lint/rules/layers.cjs');
const { problemsOf } = require('./lint_fixture.cjs');

const MAP = `
platform  platform
model     model
outline   logic
team/model logic
ui        ui
state     state
services/views views
team/composer  views
team/dock      views
shell     shell
`;

const check = (files) => problemsOf(rule, { 'layers.txt': MAP, ...files });

const cases = [
  { name: 'down a layer', file: 'state/a.cpp', include: 'model/b.h', fault: null },
  { name: 'own folder', file: 'state/a.cpp', include: 'state/b.h', fault: null },
  { name: 'earlier folder of the same layer', file: 'team/model/a.cpp', include: 'outline/b.h', fault: null },
  { name: 'upward', file: 'model/a.h', include: 'state/b.h', fault: /includes upward/ },
  { name: 'upward from the bottom', file: 'platform/a.cpp', include: 'shell/b.h', fault: /includes upward/ },
  { name: 'sideways to a later folder', file: 'outline/a.cpp', include: 'team/model/b.h', fault: /includes sideways/ },
  { name: 'relative path', file: 'state/a.cpp', include: '../shell/b.h', fault: /name headers from the source root/ },
  { name: 'views of its own subsystem', file: 'team/dock/a.cpp', include: 'team/composer/b.h', fault: null },
  { name: 'shell over any views', file: 'shell/a.cpp', include: 'services/views/b.h', fault: null },
  { name: 'views of another subsystem', file: 'team/dock/a.cpp', include: 'services/views/b.h', fault: /views of another subsystem/ },
  { name: 'views of a later subsystem', file: 'services/views/a.cpp', include: 'team/dock/b.h', fault: /views of another subsystem/ },
  { name: 'unmapped folder', file: 'extra/a.cpp', include: 'model/b.h', fault: /has no layer/ },
  { name: 'into an unmapped folder', file: 'state/a.cpp', include: 'extra/b.h', fault: /whose folder has no layer/ },
];

for (const c of cases) {
  test(`layering: ${c.name}`, () => {
    const target = c.include.replace(/^\.\.\//, '');
    const problems = check({ [c.file]: `#include "${c.include}"\n`, [target]: '// target\n' }).filter((p) =>
      p.startsWith(c.file),
    );
    if (c.fault === null) assert.deepStrictEqual(problems, []);
    else assert.ok(problems.some((p) => c.fault.test(p)), problems.join('\n') || 'no problem reported');
  });
}

test('layering: an unknown layer name stops the check', () => {
  assert.throws(() => problemsOf(rule, { 'layers.txt': 'state statte\n' }), /unknown layer "statte"/);
});

test('layering: an include in a comment is no include', () => {
  assert.deepStrictEqual(check({ 'model/a.h': '// #include "state/b.h"\n/*\n#include "shell/c.h"\n*/\n' }), []);
});
