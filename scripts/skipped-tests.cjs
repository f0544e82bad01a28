#!/usr/bin/env node
// Finds the tests a run skipped: in the test programs' GoogleTest XML reports, in CTest's JUnit report
// (a test CTest did not run) and in the TAP output of node's test runner, and counts the GoogleTest
// tests. A skip is allowed only when its reason starts with one of the reasons given; every other one
// is printed with its reason and makes the exit status 1.
// Usage: skipped-tests.cjs [--gtest FILE]... --junit FILE --tap FILE [--allow REASON]...
'use strict';

const fs = require('fs');

function unescapeXml(text) {
  return text.replace(/&(lt|gt|amp|quot|apos|#(\d+)|#x([0-9a-fA-F]+));/g, (whole, name, dec, hex) => {
    if (dec) return String.fromCodePoint(Number(dec));
    if (hex) return String.fromCodePoint(parseInt(hex, 16));
    return { lt: '<', gt: '>', amp: '&', quot: '"', apos: "'" }[name];
  });
}

function attribute(tag, name) {
  const match = tag.match(new RegExp(`\\s${name}="([^"]*)"`));
  return match ? unescapeXml(match[1]) : '';
}

// [{name, reason}] of each test a GoogleTest XML report marks as skipped. The report's message starts
// with the FILE:LINE of the skip; the reason follows it.
function gtestSkips(xml) {
  const skips = [];
  for (const match of xml.matchAll(/<testcase\b([^>]*?)(\/>|>([\s\S]*?)<\/testcase>)/g)) {
    if (attribute(match[1], 'result') !== 'skipped') continue;
    const skipped = (match[3] || '').match(/<skipped\b[^>]*>/);
    const message = skipped ? attribute(skipped[0], 'message') : '';
    const reason = message.split('\n').slice(1).join('\n').trim();
    skips.push({ name: `${attribute(match[1], 'classname')}.${attribute(match[1], 'name')}`, reason });
  }
  return skips;
}

// {tests, failed} of a GoogleTest XML report.
function gtestCounts(xml) {
  const top = xml.match(/<testsuites\b[^>]*>/);
  if (!top) throw new Error('a GoogleTest report without <testsuites>');
  return { tests: Number(attribute(top[0], 'tests')), failed: Number(attribute(top[0], 'failures')) };
}

// [{name, reason}] of each test CTest's JUnit report says it did not run.
function junitSkips(xml) {
  const skips = [];
  for (const match of xml.matchAll(/<testcase\b([^>]*?)(\/>|>([\s\S]*?)<\/testcase>)/g)) {
    const skipped = (match[3] || '').match(/<skipped\b[^>]*>/);
    if (skipped) skips.push({ name: attribute(match[1], 'name'), reason: attribute(skipped[0], 'message') });
  }
  return skips;
}

// [{name, reason}] of each "ok N - NAME # SKIP REASON" line of node's TAP output.
function tapSkips(tap) {
  const skips = [];
  for (const line of tap.split('\n')) {
    const match = line.match(/^\s*(?:not )?ok \d+ - (.*?) # SKIP(?:\s+(.*))?$/);
    if (match) skips.push({ name: match[1].replace(/\\#/g, '#'), reason: (match[2] || '').trim() });
  }
  return skips;
}

function allowed(skip, reasons) {
  return reasons.some((reason) => reason && skip.reason.startsWith(reason));
}

function main(argv) {
  const options = { gtest: [], junit: [], tap: [], allow: [] };
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '');
    if (!(key in options) || i + 1 >= argv.length) {
      console.error(`skipped-tests: unknown or incomplete option ${argv[i]}`);
      return 2;
    }
    options[key].push(argv[i + 1]);
  }
  const reports = options.gtest.map((file) => fs.readFileSync(file, 'utf8'));
  const gtest = reports.flatMap(gtestSkips);
  const ctest = options.junit.flatMap((file) => junitSkips(fs.readFileSync(file, 'utf8')));
  const node = options.tap.flatMap((file) => tapSkips(fs.readFileSync(file, 'utf8')));
  const skips = [...gtest, ...ctest, ...node];
  const refused = skips.filter((skip) => !allowed(skip, options.allow));
  const counts = reports.map(gtestCounts);
  const sum = (key) => counts.reduce((total, count) => total + count[key], 0);
  console.log(`GoogleTest: ${sum('tests')} tests, ${sum('failed')} failed, ${gtest.length} skipped, ` +
              `in ${reports.length} reports`);
  console.log(`Skipped: ${skips.length} (GoogleTest ${gtest.length}, CTest ${ctest.length}, node ${node.length}), ` +
              `of which ${skips.length - refused.length} for an allowed reason`);
  for (const skip of refused) {
    const reason = skip.reason ? skip.reason.replace(/\n/g, '\n    ') : '(no reason given)';
    console.log(`  skipped without an allowed reason: ${skip.name}\n    ${reason}`);
  }
  return refused.length ? 1 : 0;
}

module.exports = { gtestSkips, gtestCounts, junitSkips, tapSkips, allowed };

if (require.main === module) {
  try {
    process.exitCode = main(process.argv.slice(2));
  } catch (error) {
    console.error(`skipped-tests: ${error.message}`);
    process.exitCode = 2;
  }
}
