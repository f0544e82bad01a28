// Includes that break the layers of src/layers.txt: an include may reach its own folder, any folder of a
// lower layer, or a folder listed earlier in its own layer. In the views layer that last case holds only
// within a subsystem, the first component of a folder's path (team/dock and team/members are both team): a
// screen of one subsystem reaches another through state or logic, and the shell builds the other's widgets
// for it.
'use strict';
const path = require('node:path');

const LAYERS = ['platform', 'core', 'model', 'logic', 'ui', 'state', 'views', 'shell'];

const subsystem = (folder) => folder.split('/')[0];

// folder -> { layer, rank, order }, from the text of layers.txt.
function readMap(text) {
  const folders = new Map();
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

function check(tree) {
  const map = tree.read('layers.txt');
  if (map === null) return ['layers.txt: missing; it names the layer of every folder'];
  const folders = readMap(map);
  const problems = [];
  const folderOf = (file) => path.posix.dirname(file);
  for (const source of tree.files()) {
    const file = source.file;
    const from = folderOf(file);
    if (from === '.') continue; // main.cpp and the precompiled header sit above every layer
    const own = folders.get(from);
    if (!own) {
      problems.push(`${file}: folder ${from} has no layer in layers.txt`);
      continue;
    }
    source.code.split('\n').forEach((line, index) => {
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
        if (tree.exists(match[1])) problems.push(`${where}: includes ${match[1]}, whose folder has no layer`);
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

module.exports = { name: 'layers', summary: 'include(s) break the layers', check, readMap, subsystem, LAYERS };
