// Counts agree with their noun and the parts of a line are joined by one rule that leaves out the empty
// ones: a text still put together by hand reads "1 agents", "Build ·" or "()" on screen.
'use strict';

// The helpers themselves, wherever they live.
const HELPERS = /(^|\/)(text_parts|count_text)\.h$/;

const dot = String.raw`(?:\u00b7|\\u00[bB]7)`;
const number = String.raw`QString::number\((?:[^()]|\([^()]*\))*\)`;
const wrapped = String.raw`(?:QStringLiteral|QString::fromUtf8|QLatin1String)?\(?`;

// Each way a count or a join was built by hand before, and what it looked like on screen.
const KINDS = [
  {
    kind: 'a part joined to a separator',
    looked: '"Build ·" when the part after it is empty',
    pattern: String.raw`"\s${dot}\s*(?:[^"\\\n]|\\.)*"|"(?:[^"\\\n]|\\.)*\s${dot}\s"`,
  },
  {
    kind: 'a number before a plural noun',
    looked: '"1 agents"',
    pattern: number + String.raw`\s*\+\s*` + wrapped + String.raw`" (?!is\b|was\b|has\b)[a-z]+s\b`,
  },
  {
    kind: 'a plural chosen by hand',
    looked: 'a second rule of its own beside the shared one',
    pattern: String.raw`==\s*1\s*\?\s*(?:QStringLiteral|QString::fromUtf8|QLatin1String|")`,
  },
  {
    kind: 'a number in a template before a plural noun',
    looked: '"This collection contains 1 entries"',
    pattern: String.raw`"(?:[^"\\\n]|\\.)*(?<![/\d])%\d (?!is\b|adds\b|sends\b)[a-z]+(?:s|ies)\b`,
  },
  {
    kind: 'a note in brackets',
    looked: '"()" when the note is empty',
    pattern: String.raw`\s\("\)?\s*\+(?!\s*QString::number)`,
  },
].map((kind) => ({ ...kind, pattern: new RegExp(kind.pattern, 'g') }));

function checkSource(source) {
  const problems = [];
  for (const { kind, looked, pattern } of KINDS) {
    for (const match of source.code.matchAll(pattern))
      problems.push(`${source.file}:${source.lineOf(match.index)}: ${kind} (reads like ${looked}): ${match[0].replace(/\s+/g, ' ').trim()}; use countText, joinedParts or withNote`);
  }
  return problems;
}

module.exports = {
  name: 'hand-built-text',
  summary: 'text(s) built by hand; use countText, joinedParts or withNote',
  check: (tree) => tree.files((file) => !HELPERS.test(file)).flatMap(checkSource),
  KINDS,
};
