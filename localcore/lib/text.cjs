'use strict';
// Text as a person counts it. A cut by UTF-16 units can split an emoji and
// leave half a surrogate pair, which no JSON reader on the other side accepts;
// these helpers cut only between characters (grapheme clusters).

const segmenter = new Intl.Segmenter(undefined, { granularity: 'grapheme' });

// The number of characters, an emoji with a skin tone or a flag counting as
// one; counting stops past `cap` when only "more than cap" matters.
function characterCount(text, cap = Infinity) {
  const segments = segmenter.segment(text)[Symbol.iterator]();
  let count = 0;
  while (count <= cap && !segments.next().done) count += 1;
  return count;
}

// The first `limit` characters of `text`, never part of one.
function cutText(text, limit) {
  if (text.length <= limit) return text;
  let end = 0;
  let count = 0;
  for (const { index, segment } of segmenter.segment(text)) {
    if (count === limit) break;
    end = index + segment.length;
    count += 1;
  }
  return text.slice(0, end);
}

// At most the first `units` UTF-16 units of `text`, ending between
// characters: for cuts by size in long text, where counting every character
// would cost too much. Only a window around the cut is read.
const WINDOW = 64;

function cutUnits(text, units) {
  if (text.length <= units) return text;
  const from = Math.max(0, units - WINDOW);
  let end = from;
  for (const { index } of segmenter.segment(text.slice(from, units + WINDOW))) {
    if (from + index > units) break;
    end = from + index;
  }
  // A window that starts inside a pair must not cut it either.
  if (end > 0 && end < text.length && isLowSurrogate(text.charCodeAt(end)) && isHighSurrogate(text.charCodeAt(end - 1))) end -= 1;
  return text.slice(0, end);
}

function isHighSurrogate(code) {
  return code >= 0xd800 && code <= 0xdbff;
}

function isLowSurrogate(code) {
  return code >= 0xdc00 && code <= 0xdfff;
}

// `text` cut to `limit` characters with an ellipsis when it is longer.
function shorten(text, limit) {
  // No text has more characters than UTF-16 units: a short one needs no count, which a rename's titles
  // would otherwise pay for on every write.
  if (text.length <= limit) return text;
  return characterCount(text, limit) > limit ? `${cutText(text, limit - 1)}…` : text;
}

// Strings written by an earlier core may hold half a surrogate pair (JSON
// keeps it as a \ud83d escape); reading them back replaces each with U+FFFD
// so the data opens again. Well-formed text has no such escape, so the
// common case parses without the reviver.
const LONE_SURROGATE_ESCAPE = /\\u[dD][89abcdefABCDEF][0-9a-fA-F]{2}/;

function parseJson(text) {
  if (!LONE_SURROGATE_ESCAPE.test(text)) return JSON.parse(text);
  return repairStrings(JSON.parse(text));
}

function repairStrings(value) {
  if (typeof value === 'string') return value.toWellFormed();
  if (Array.isArray(value)) {
    for (let i = 0; i < value.length; i += 1) value[i] = repairStrings(value[i]);
    return value;
  }
  if (value !== null && typeof value === 'object') {
    for (const key of Object.keys(value)) {
      const inner = repairStrings(value[key]);
      const wellFormed = key.toWellFormed();
      if (wellFormed !== key) delete value[key];
      // Defined, not assigned: a key "__proto__" stays a plain key.
      Object.defineProperty(value, wellFormed, { value: inner, writable: true, enumerable: true, configurable: true });
    }
    return value;
  }
  return value;
}

module.exports = { characterCount, cutText, cutUnits, shorten, parseJson };
