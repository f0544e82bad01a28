// A separate window that shows Markdown may show a diagram, which the web engine draws: a window not made
// ready for it when it is built is made again when the first diagram shows, and flickers and loses the
// keyboard. A dialog class, or a dialog built in place, holding anything that holds a Markdown view, however
// deep, calls prepareWindowForWebContent when it is built.
'use strict';

const DECLARED = /\bclass\s+(\w+)\b[^;{]*\{/g;
const MADE = /\bnew\s+(\w+)\s*[({]/g;
const DIALOG_CLASS = /class\s+\w+\s*(final\s*)?:\s*public\s+QDialog/;

const headerOf = (file) => file.replace(/\.cpp$/, '.h');

// What each .cpp makes with `new`, and for each class the .cpp beside the header declaring it.
function readSources(tree) {
  const byPath = new Map();
  const classSource = new Map();
  const builds = new Map();
  for (const source of tree.files((file) => file.endsWith('.cpp'))) {
    byPath.set(source.file, source);
    builds.set(source.file, new Set([...source.bare.matchAll(MADE)].map((match) => match[1])));
    const header = tree.source(headerOf(source.file));
    for (const match of header ? header.bare.matchAll(DECLARED) : []) classSource.set(match[1], source.file);
  }
  return { tree, byPath, classSource, builds };
}

function makesOwnWindow(sources, file) {
  const header = sources.tree.source(headerOf(file));
  return (header !== null && DIALOG_CLASS.test(header.bare)) || sources.byPath.get(file).bare.includes('new QDialog(');
}

// The sources whose code makes a Markdown view, directly or through what it makes; what a window of its own
// holds shows there, not in the window of whoever makes it.
function markdownHolders(sources) {
  const holders = new Set();
  for (const [file, source] of sources.byPath) if (source.bare.includes('new TeamMarkdownView')) holders.add(file);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [file, made] of sources.builds) {
      if (holders.has(file)) continue;
      for (const name of made) {
        const madeSource = sources.classSource.get(name);
        if (madeSource && holders.has(madeSource) && !makesOwnWindow(sources, madeSource)) {
          holders.add(file);
          grew = true;
          break;
        }
      }
    }
  }
  return holders;
}

// The windows of their own that show Markdown, and whether each is made ready.
function windows(tree) {
  const sources = readSources(tree);
  const found = [];
  for (const file of markdownHolders(sources)) {
    if (!makesOwnWindow(sources, file)) continue;
    const header = tree.source(headerOf(file));
    const isDialog = header !== null && DIALOG_CLASS.test(header.bare);
    const code = sources.byPath.get(file).bare;
    found.push({ file, ready: code.includes(isDialog ? 'prepareWindowForWebContent(this)' : 'prepareWindowForWebContent(') });
  }
  return found.sort((a, b) => a.file.localeCompare(b.file));
}

module.exports = {
  name: 'markdown-windows',
  summary: 'window(s) showing Markdown not made ready for the web engine',
  check: (tree) =>
    windows(tree)
      .filter((window) => !window.ready)
      .map((window) => `${window.file}: shows Markdown, and a diagram in it makes the window again, flickering and losing the keyboard; call prepareWindowForWebContent when it is built`),
  // Too few such windows: the search is broken.
  sanity: (tree) => {
    const found = windows(tree).map((window) => window.file);
    return found.length >= 4 ? [] : [`too few dialogs of the sources show Markdown (${found.join(', ')}): the search is broken`];
  },
};
