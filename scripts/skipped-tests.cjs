#!/usr/bin/env node
// Finds the tests a run skipped: in the test programs' GoogleTest XML reports (a skip, or a test
// disabled with DISABLED_), in CTest's JUnit report (a test CTest did not run) and in the TAP output of
// node's test runner (a skip, or a test left to do), and counts the GoogleTest tests. A skip is allowed
// only when its reason starts with one of the reasons given; every other one is printed with its reason
// and makes the exit status 1. So do a CTest run of no tests, a report named that is not there, and a
// test program whose reports are missing a shard or add up to fewer tests than the program lists
// (--programs: lines of "PROGRAM SHARDS LISTED", LISTED being -1 for a program that was not built).
// Usage: skipped-tests.cjs [--gtest FILE]... --junit FILE [--tap FILE]... [--programs FILE] [--allow REASON]...
'use strict';

const fs = require('fs');
const path = require('path');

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
    const name = `${attribute(match[1], 'classname')}.${attribute(match[1], 'name')}`;
    // GoogleTest reports a DISABLED_ test as suppressed; it runs no more than a skipped one.
    if (attribute(match[1], 'result') === 'suppressed') {
      skips.push({ name, reason: 'disabled (DISABLED_ in its name)' });
      continue;
    }
    if (attribute(match[1], 'result') !== 'skipped') continue;
    const skipped = (match[3] || '').match(/<skipped\b[^>]*>/);
    const message = skipped ? attribute(skipped[0], 'message') : '';
    const reason = message.split('\n').slice(1).join('\n').trim();
    skips.push({ name, reason });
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

// [{name, reason}] of each "ok N - NAME # SKIP REASON" or "# TODO REASON" line of node's TAP output:
// a test left to do does not count as passed, whatever it did.
function tapSkips(tap) {
  const skips = [];
  for (const line of tap.split('\n')) {
    const match = line.match(/^\s*(?:not )?ok \d+ - (.*?) # (SKIP|TODO)(?:\s+(.*))?$/);
    if (!match) continue;
    const reason = (match[3] || '').trim();
    skips.push({ name: match[1].replace(/\\#/g, '#'), reason: match[2] === 'TODO' ? `to do${reason ? `: ${reason}` : ''}` : reason });
  }
  return skips;
}

// [{name, message}] of each failed test of a GoogleTest XML report, its failures' messages joined.
function gtestFailures(xml) {
  const failures = [];
  for (const match of xml.matchAll(/<testcase\b([^>]*?)(\/>|>([\s\S]*?)<\/testcase>)/g)) {
    const messages = [...(match[3] || '').matchAll(/<failure\b[^>]*>/g)].map(([tag]) => attribute(tag, 'message'));
    if (messages.length === 0) continue;
    failures.push({ name: `${attribute(match[1], 'classname')}.${attribute(match[1], 'name')}`, message: messages.join('\n') });
  }
  return failures;
}

// [{name, message}] of each failed test of node's TAP output, with the error and stack of its diagnostic
// block. A suite that failed only because a test in it did is left out: that test is named itself.
function tapFailures(tap) {
  const failures = [];
  const lines = tap.split('\n');
  for (let i = 0; i < lines.length; ++i) {
    const match = lines[i].match(/^(\s*)not ok \d+ - (.*?)(?: # (?:SKIP|TODO).*)?$/);
    if (!match) continue;
    const block = [];
    if (lines[i + 1] !== undefined && lines[i + 1].trim() === '---') {
      for (i += 2; i < lines.length && lines[i].trim() !== '...'; ++i) block.push(lines[i].slice(match[1].length + 2));
    }
    if (block.some((line) => line.startsWith("failureType: 'subtestsFailed'"))) continue;
    // The keys worth reading; the rest (duration, location) says nothing of why.
    const kept = [];
    let keep = false;
    for (const line of block) {
      if (line.trim() && !line.startsWith(' ')) keep = /^(error|expected|actual|stack|failureType):/.test(line);
      if (keep) kept.push(line);
    }
    failures.push({ name: match[2].replace(/\\#/g, '#'), message: kept.join('\n') });
  }
  return failures;
}

// The number of tests CTest's JUnit report holds, whether they ran or not.
function junitCount(xml) {
  return [...xml.matchAll(/<testcase\b/g)].length;
}

// What is wrong with the reports of the test programs a run should have: a program that was not built,
// a shard that left no report (it crashed, or exited before writing one), or reports that add up to
// fewer tests than the program lists. programs: [{program, shards, listed}]; reports: {basename: xml}.
function programProblems(programs, reports) {
  const problems = [];
  for (const { program, shards, listed } of programs) {
    if (listed < 0) {
      problems.push(`${program} was not built`);
      continue;
    }
    let counted = 0;
    let complete = true;
    for (let shard = 1; shard <= shards; ++shard) {
      const xml = reports[`${program}.${shard}of${shards}.xml`];
      if (xml === undefined) {
        problems.push(`${program}: shard ${shard} of ${shards} left no report`);
        complete = false;
      } else {
        counted += gtestCounts(xml).tests;
      }
    }
    if (complete && counted !== listed) problems.push(`${program}: its reports hold ${counted} tests of the ${listed} it lists`);
  }
  return problems;
}

function parsePrograms(text) {
  return text.split('\n').filter((line) => line.trim()).map((line) => {
    const [program, shards, listed] = line.trim().split(/\s+/);
    if (!program || !Number.isInteger(Number(shards)) || !Number.isInteger(Number(listed))) {
      throw new Error(`a programs line that cannot be read: ${line}`);
    }
    return { program, shards: Number(shards), listed: Number(listed) };
  });
}

function allowed(skip, reasons) {
  return reasons.some((reason) => reason && skip.reason.startsWith(reason));
}

function main(argv) {
  const options = { gtest: [], junit: [], tap: [], programs: [], allow: [] };
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '');
    if (!(key in options) || i + 1 >= argv.length) {
      console.error(`skipped-tests: unknown or incomplete option ${argv[i]}`);
      return 2;
    }
    options[key].push(argv[i + 1]);
  }
  // A report that is not there is one more thing not counted, named below with the rest: a run that
  // ran too little to write its reports has more to say than the first file it lacks.
  const absent = [];
  const read = (file) => {
    try {
      return fs.readFileSync(file, 'utf8');
    } catch (error) {
      if (error.code !== 'ENOENT') throw error;
      absent.push(file);
      return undefined;
    }
  };
  const present = (files) => files.map((file) => ({ file, text: read(file) })).filter(({ text }) => text !== undefined);
  const gtestFiles = present(options.gtest);
  const reports = gtestFiles.map(({ text }) => text);
  const gtest = reports.flatMap(gtestSkips);
  const junit = present(options.junit).map(({ text }) => text);
  const ctest = junit.flatMap(junitSkips);
  const node = present(options.tap).flatMap(({ text }) => tapSkips(text));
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
  const problems = [];
  if (junit.length && junit.every((xml) => junitCount(xml) === 0)) problems.push('CTest ran no tests');
  const byName = Object.fromEntries(gtestFiles.map(({ file, text }) => [path.basename(file), text]));
  const programs = present(options.programs).flatMap(({ text }) => parsePrograms(text));
  problems.push(...programProblems(programs, byName));
  for (const file of absent) problems.push(`no report at ${file}`);
  for (const problem of problems) console.log(`  not counted: ${problem}`);
  // CI shows the end of a run's output; each failure's own words are repeated here so that it shows there.
  const failures = [...reports.flatMap(gtestFailures), ...present(options.tap).flatMap(({ text }) => tapFailures(text))];
  for (const failure of failures) {
    const message = failure.message.split('\n').slice(0, 30).join('\n    ');
    console.log(`  failed: ${failure.name}${message ? `\n    ${message}` : ''}`);
  }
  return refused.length || problems.length ? 1 : 0;
}

module.exports = { gtestSkips, gtestFailures, tapFailures, gtestCounts, junitSkips, junitCount, tapSkips, programProblems, allowed };

if (require.main === module) {
  try {
    process.exitCode = main(process.argv.slice(2));
  } catch (error) {
    console.error(`skipped-tests: ${error.message}`);
    process.exitCode = 2;
  }
}
