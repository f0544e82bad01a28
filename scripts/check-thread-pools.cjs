#!/usr/bin/env node
// Refuses work of the application's own on Qt's global thread pool. Qt's raster engine splits large fills
// across that pool and waits for them on the main thread, so a long job of ours there holds up painting;
// jobs go to backgroundPool() or a pool of their own. Usage: check-thread-pools.cjs SOURCE_DIR
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { sourceFiles } = require('./check-layers.cjs');

// The text without comments and string literals, lines kept where they were.
function code(text) {
  return text
    .replace(/\/\*[\s\S]*?\*\//g, (comment) => comment.replace(/[^\n]/g, ' '))
    .replace(/"(?:[^"\\\n]|\\.)*"/g, '""')
    .replace(/\/\/[^\n]*/g, '');
}

// A first argument that names a pool: backgroundPool(), TeamMarkdownLayout::pool(), a variable `pool`.
const POOL_ARGUMENT = /^\s*&?\s*[\w:]*[pP]ool\s*(\(\s*\))?\s*,/;

function checkText(file, text) {
  const problems = [];
  const body = code(text);
  const lineOf = (at) => body.slice(0, at).split('\n').length;
  for (const match of body.matchAll(/QThreadPool\s*::\s*globalInstance\b/g))
    problems.push(`${file}:${lineOf(match.index)}: uses Qt's global thread pool; use backgroundPool()`);
  for (const match of body.matchAll(/QtConcurrent\s*::\s*run\s*\(/g)) {
    if (!POOL_ARGUMENT.test(body.slice(match.index + match[0].length)))
      problems.push(`${file}:${lineOf(match.index)}: QtConcurrent::run without a pool runs on Qt's global pool; pass &backgroundPool()`);
  }
  return problems;
}

function check(sourceDir) {
  return sourceFiles(sourceDir).flatMap((file) => checkText(file, fs.readFileSync(path.join(sourceDir, file), 'utf8')));
}

if (require.main === module) {
  const sourceDir = process.argv[2] || path.join(__dirname, '..', 'src');
  const problems = check(sourceDir);
  for (const problem of problems) console.error(problem);
  if (problems.length) {
    console.error(`check-thread-pools: ${problems.length} job(s) on Qt's global pool`);
    process.exit(1);
  }
  console.log("check-thread-pools: no job of ours on Qt's global pool");
}

module.exports = { check, checkText };
