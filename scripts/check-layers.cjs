#!/usr/bin/env node
// Refuses includes that break the layers of src/layers.txt: an include may
// reach its own folder, any folder of a lower layer, or a folder listed
// earlier in its own layer. In the views layer that last case holds only
// within a subsystem, the first component of a folder's path (team/dock and
// team/members are both team): a screen of one subsystem reaches another
// through state or logic, and the shell builds the other's widgets for it.
// Usage: check-layers.cjs SOURCE_DIR
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const LAYERS = ['platform', 'core', 'model', 'logic', 'ui', 'state', 'views', 'shell'];

const subsystem = (folder) => folder.split('/')[0];

function readMap(sourceDir) {
  const folders = new Map(); // folder -> { layer, rank, order }
  const text = fs.readFileSync(path.join(sourceDir, 'layers.txt'), 'utf8');
  let order = 0;
  for (const raw of text.split('\n')) {
    const line = raw.replace(/#.*/, '').trim();
    if (!line) continue;
    const [folder, layer] = line.split(/\s+/);
    const rank = LAYERS.indexOf(layer);
    if (rank < 0) throw new Error(`layers.txt: unknown layer "${layer}" for ${folder}`);
    folders.set(folder, { layer, rank, order: order++ });
  }
  return folders;
}

function sourceFiles(dir, base = dir, out = []) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) sourceFiles(full, base, out);
    else if (/\.(h|cpp)$/.test(entry.name)) out.push(path.relative(base, full).split(path.sep).join('/'));
  }
  return out;
}

function check(sourceDir) {
  const folders = readMap(sourceDir);
  const problems = [];
  const folderOf = (file) => path.posix.dirname(file);
  for (const file of sourceFiles(sourceDir)) {
    const from = folderOf(file);
    if (from === '.') continue; // main.cpp and the precompiled header sit above every layer
    const own = folders.get(from);
    if (!own) {
      problems.push(`${file}: folder ${from} has no layer in layers.txt`);
      continue;
    }
    const text = fs.readFileSync(path.join(sourceDir, file), 'utf8');
    const lines = text.split('\n');
    lines.forEach((line, index) => {
      const match = /^\s*#\s*include\s+"([^"]+)"/.exec(line);
      if (!match) return;
      const where = `${file}:${index + 1}`;
      if (match[1].split('/').includes('..')) {
        problems.push(`${where}: includes ${match[1]}; name headers from the source root instead`);
        return;
      }
      const target = folderOf(match[1]);
      if (target === from || target === '.') return;
      const other = folders.get(target);
      if (!other) {
        if (fs.existsSync(path.join(sourceDir, match[1])))
          problems.push(`${where}: includes ${match[1]}, whose folder has no layer`);
        return;
      }
      if (other.rank > own.rank)
        problems.push(`${where}: includes upward, ${from} (${own.layer}) -> ${match[1]} (${other.layer})`);
      else if (other.layer === 'views' && own.layer === 'views' && subsystem(target) !== subsystem(from))
        problems.push(`${where}: includes the views of another subsystem, ${from} -> ${match[1]}; reach it through state or the shell`);
      else if (other.rank === own.rank && other.order > own.order)
        problems.push(`${where}: includes sideways, ${from} -> ${match[1]}; in layer ${own.layer} ${target} comes after ${from}`);
    });
  }
  return problems;
}

if (require.main === module) {
  const sourceDir = process.argv[2] || path.join(__dirname, '..', 'src');
  let problems;
  try {
    problems = check(sourceDir);
  } catch (error) {
    console.error(`check-layers: ${error.message}`);
    process.exit(2);
  }
  for (const problem of problems) console.error(problem);
  if (problems.length) {
    console.error(`check-layers: ${problems.length} include(s) break the layers`);
    process.exit(1);
  }
  console.log('check-layers: every include respects the layers');
}

module.exports = { check, readMap, sourceFiles, subsystem, LAYERS };
