#!/usr/bin/env node
// The source lint: every rule the sources keep, read through one reader (scripts/lint/source_tree.cjs) and
// each rule a module of scripts/lint/rules/ with its fixtures in tests/lint/. A rule may also say what a
// real tree must hold for its search to be looking in the right place (its sanity), which the fixtures skip.
// Usage: check-sources.cjs [SOURCE_DIR] [--rule NAME]...
'use strict';
const path = require('node:path');
const { SourceTree } = require('./lint/source_tree.cjs');

const RULES = [
  'layers',
  'thread_pools',
  'application_rules',
  'hand_built_text',
  'menu_names',
  'announced_lines',
  'busy_areas',
  'link_sites',
  'markdown_windows',
  'stacked_pages',
  'elided_text',
].map((name) => require(`./lint/rules/${name}.cjs`));

// Fewer files than this: the tree is not the application's sources.
const LEAST_FILES = 100;

// Each named rule (every rule when none is named) over the tree, with its sanity: [{ rule, problems }].
function check(tree, names = []) {
  const rules = names.length ? RULES.filter((rule) => names.includes(rule.name)) : RULES;
  const unknown = names.filter((name) => !RULES.some((rule) => rule.name === name));
  if (unknown.length) throw new Error(`no rule named ${unknown.join(', ')}`);
  const results = rules.map((rule) => ({
    rule,
    problems: [...rule.check(tree), ...(rule.sanity ? rule.sanity(tree) : [])],
  }));
  if (tree.files().length < LEAST_FILES)
    results.push({ rule: { name: 'sources', summary: 'tree(s) too small' }, problems: [`only ${tree.files().length} source files: not the application's sources`] });
  return results;
}

function main(args) {
  const names = [];
  let sourceDir = path.join(__dirname, '..', 'src');
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--rule') names.push(args[++i]);
    else sourceDir = args[i];
  }
  let results;
  try {
    results = check(SourceTree.fromFolder(sourceDir), names);
  } catch (error) {
    console.error(`check-sources: ${error.message}`);
    return 2;
  }
  let failed = 0;
  for (const { rule, problems } of results) {
    for (const problem of problems) console.error(`${problem} [${rule.name}]`);
    if (problems.length) {
      console.error(`check-sources: ${rule.name}: ${problems.length} ${rule.summary}`);
      ++failed;
    }
  }
  if (failed) return 1;
  console.log(`check-sources: the sources keep ${results.map(({ rule }) => rule.name).join(', ')}`);
  return 0;
}

if (require.main === module) process.exit(main(process.argv.slice(2)));

module.exports = { check, main, RULES };
