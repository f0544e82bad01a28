// The one reader of the sources for every source rule: one walk of the tree, and one pass over each file that
// takes out the comments, keeping each line where it was, and gives the code with the texts kept or emptied.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

// Every .h and .cpp below `dir`, relative to it, with forward slashes, in a stable order.
function sourceFiles(dir, base = dir, out = []) {
  const entries = fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => a.name.localeCompare(b.name));
  for (const entry of entries) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) sourceFiles(full, base, out);
    else if (/\.(h|cpp)$/.test(entry.name)) out.push(path.relative(base, full).split(path.sep).join('/'));
  }
  return out;
}

// A quote opens a character literal unless it separates digits (1'000, 0xFF'FF); u'x', U'x', L'x' and
// u8'x' are literals too.
function opensCharacter(text, at) {
  const before = text.slice(Math.max(0, at - 3), at);
  if (!/\w$/.test(before)) return true;
  return /(?:^|\W)(?:u8|[uUL])$/.test(before);
}

// The text with its comments blanked out, every offset and line kept where it was: `code` keeps the texts
// (string and character literals, raw strings included), `bare` blanks their insides too, so that a mention
// in a text is no code.
function strip(text) {
  let code = '';
  let bare = '';
  const blank = (s) => s.replace(/[^\n]/g, ' ');
  for (let i = 0; i < text.length; ) {
    const c = text[i];
    const next = text[i + 1];
    let stop;
    if (c === '/' && next === '/') {
      stop = text.indexOf('\n', i);
      if (stop < 0) stop = text.length;
      code += blank(text.slice(i, stop));
      bare += blank(text.slice(i, stop));
    } else if (c === '/' && next === '*') {
      const end = text.indexOf('*/', i + 2);
      stop = end < 0 ? text.length : end + 2;
      code += blank(text.slice(i, stop));
      bare += blank(text.slice(i, stop));
    } else if (c === 'R' && next === '"' && !/\w/.test(text[i - 1] || '')) {
      const open = text.indexOf('(', i + 2);
      const delimiter = open < 0 ? '' : text.slice(i + 2, open);
      const end = open < 0 ? -1 : text.indexOf(`)${delimiter}"`, open);
      stop = end < 0 ? text.length : end + delimiter.length + 2;
      code += text.slice(i, stop);
      bare += `R"${blank(text.slice(i + 2, stop - 1))}"`.slice(0, stop - i);
    } else if (c === '"' || (c === "'" && opensCharacter(text, i))) {
      // A literal runs to its closing quote, or to the end of the line when it has none.
      let j = i + 1;
      while (j < text.length && text[j] !== c && text[j] !== '\n') j += text[j] === '\\' ? 2 : 1;
      stop = Math.min(text[j] === c ? j + 1 : j, text.length);
      code += text.slice(i, stop);
      bare += c + blank(text.slice(i + 1, text[j] === c ? stop - 1 : stop)) + (text[j] === c ? c : '');
    } else {
      stop = i + 1;
      code += c;
      bare += c;
    }
    i = stop;
  }
  return { code, bare };
}

// One file of the tree: its path, its text, its code with and without the texts (an offset is the same in all
// three), and the line of an offset.
class Source {
  constructor(file, text) {
    this.file = file;
    this.text = text;
    const { code, bare } = strip(text);
    this.code = code;
    this.bare = bare;
  }
  lineOf(at) {
    let line = 1;
    for (let i = this.code.indexOf('\n'); i >= 0 && i < at; i = this.code.indexOf('\n', i + 1)) ++line;
    return line;
  }
}

// The sources a rule reads, from a folder or (for a rule's own fixtures) from a map of path to text.
class SourceTree {
  constructor(read, files) {
    this.read = read;
    this.names = files;
    this.cache = new Map();
  }
  static fromFolder(dir) {
    return new SourceTree((file) => {
      try {
        return fs.readFileSync(path.join(dir, file), 'utf8');
      } catch {
        return null;
      }
    }, sourceFiles(dir));
  }
  static fromTexts(texts) {
    return new SourceTree((file) => (file in texts ? texts[file] : null), Object.keys(texts).filter((f) => /\.(h|cpp)$/.test(f)).sort());
  }
  // Every source file, or those whose path `filter` accepts.
  files(filter = () => true) {
    return this.names.filter(filter).map((file) => this.source(file));
  }
  // One file by its path below the root, or null when there is none.
  source(file) {
    if (!this.cache.has(file)) {
      const text = this.read(file);
      this.cache.set(file, text === null ? null : new Source(file, text));
    }
    return this.cache.get(file);
  }
  exists(file) {
    return this.read(file) !== null;
  }
}

module.exports = { sourceFiles, strip, Source, SourceTree };
