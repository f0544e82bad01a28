#!/usr/bin/env node
// Finds the tests a run skipped: in CTest's JUnit report (a GoogleTest skip, or a test CTest did not
// run) and in the TAP output of node's test runner. A skip is allowed only when its reason starts with
// one of the reasons given; every other one is printed with its reason and makes the exit status 1.
// Usage: skipped-tests.cjs --junit FILE --tap FILE [--allow REASON]...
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

// GoogleTest prints the reason between "FILE:LINE: Skipped" and "[  SKIPPED ] NAME".
function gtestReason(output) {
  const lines = output.split('\n');
  const start = lines.findIndex((line) => /: Skipped$/.test(line));
  if (start < 0) return '';
  const reason = [];
  for (const line of lines.slice(start + 1)) {
    if (line.startsWith('[  SKIPPED ]')) break;
    reason.push(line);
  }
  return reason.join('\n').trim();
}

// [{name, reason}] of each test case the JUnit report marks as skipped.
function junitSkips(xml) {
  const skips = [];
  for (const match of xml.matchAll(/<testcase\b([^>]*?)(\/>|>([\s\S]*?)<\/testcase>)/g)) {
    const body = match[3] || '';
    const skipped = body.match(/<skipped\b[^>]*>/);
    if (!skipped) continue;
    const out = body.match(/<system-out>([\s\S]*?)<\/system-out>/);
    const reason = gtestReason(out ? unescapeXml(out[1]) : '') || attribute(skipped[0], 'message');
    skips.push({ name: attribute(match[1], 'name'), reason });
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
  const options = { junit: [], tap: [], allow: [] };
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '');
    if (!(key in options) || i + 1 >= argv.length) {
      console.error(`skipped-tests: unknown or incomplete option ${argv[i]}`);
      return 2;
    }
    options[key].push(argv[i + 1]);
  }
  const ctest = options.junit.flatMap((file) => junitSkips(fs.readFileSync(file, 'utf8')));
  const node = options.tap.flatMap((file) => tapSkips(fs.readFileSync(file, 'utf8')));
  const skips = [...ctest, ...node];
  const refused = skips.filter((skip) => !allowed(skip, options.allow));
  console.log(`Skipped: ${skips.length} (CTest ${ctest.length}, node ${node.length}), ` +
              `of which ${skips.length - refused.length} for an allowed reason`);
  for (const skip of refused) {
    const reason = skip.reason ? skip.reason.replace(/\n/g, '\n    ') : '(no reason given)';
    console.log(`  skipped without an allowed reason: ${skip.name}\n    ${reason}`);
  }
  return refused.length ? 1 : 0;
}

module.exports = { junitSkips, tapSkips, allowed };

if (require.main === module) {
  try {
    process.exitCode = main(process.argv.slice(2));
  } catch (error) {
    console.error(`skipped-tests: ${error.message}`);
    process.exitCode = 2;
  }
}
