'use strict';
// "entry.paste": turns pasted text into entries. Each non-blank line becomes
// an entry; list markers, task boxes and heading marks are dropped, and
// deeper indentation nests a line under the line above it.

const { CoreError } = require('./protocol.cjs');
const { requireString, optionalString, optionalId, requireId, has } = require('./params.cjs');
const {
  quote,
  cleanTitle,
  checkTitleLength,
  requirePlacement,
  findEntry,
  requireLiveEntry,
  checkEntryRevision,
  findLiveCollection,
} = require('./guards.cjs');
const { placeMany } = require('./outline.cjs');
const { resolveParent } = require('./structure.cjs');
const { addEntry } = require('./entries.cjs');

const MAX_ITEMS = 2000;
const TAB_WIDTH = 4;

function indentWidth(whitespace) {
  let width = 0;
  for (const char of whitespace) width += char === '\t' ? TAB_WIDTH : 1;
  return width;
}

// The lines of the text one at a time, so that reading can stop early.
function* lines(text) {
  const breaks = /\r\n|\r|\n/g;
  let start = 0;
  for (let match = breaks.exec(text); match !== null; match = breaks.exec(text)) {
    yield text.slice(start, match.index);
    start = breaks.lastIndex;
  }
  yield text.slice(start);
}

// Returns [{ title, depth }], depth 0 for the top level. A line indented
// further than the one before it is nested one level deeper, however far.
// Reading stops once there is one item more than `maxItems`.
function parseList(text, maxItems = Infinity) {
  const items = [];
  const indents = [];
  for (const raw of lines(text)) {
    const match = /^([ \t]*)(.*)$/s.exec(raw);
    let content = match[2]
      .replace(/^(?:[-*+•]|\d{1,9}[.)])\s+/, '')
      .replace(/^\[[ xX]\]\s+/, '')
      .replace(/^#{1,6}\s+/, '');
    content = cleanTitle(content);
    if (content === '' || /^[-*+•]$/.test(content)) continue;
    const indent = indentWidth(match[1]);
    while (indents.length > 0 && indents[indents.length - 1] >= indent) indents.pop();
    items.push({ title: content, depth: indents.length });
    if (items.length > maxItems) break;
    indents.push(indent);
  }
  return items;
}

function paste(params, change) {
  const { ws } = change;
  const collection = findLiveCollection(ws, requireId(params, 'collectionId'));
  const placement = has(params, 'placement') ? requirePlacement(params) : 'backlog';
  const items = parseList(requireString(params, 'text'), MAX_ITEMS);
  if (items.length === 0) throw new CoreError('There is nothing to paste. Copy some text or a list first.');
  if (items.length > MAX_ITEMS) {
    throw new CoreError(`Paste at most ${MAX_ITEMS.toLocaleString('en-US')} entries at a time.`);
  }
  for (const item of items) checkTitleLength(item.title, 'pasted line');
  const parentId = optionalId(params, 'parentId');
  resolveParent(ws, parentId, collection.id);
  const beforeId = optionalId(params, 'beforeId');

  // Replacing an entry keeps it (its id, notes, children and work) and gives
  // it the first pasted line as its title; nothing is thrown away.
  let replaced = null;
  const replaceId = optionalString(params, 'replaceId');
  if (replaceId !== null) {
    replaced = requireLiveEntry(findEntry(ws, replaceId), 'pasting into it');
    if (replaced.collectionId !== collection.id) {
      throw new CoreError('The entry to paste into is not in this collection. Refresh and try again.');
    }
    checkEntryRevision(replaced, params);
  }

  // Top-level lines go before `beforeId`, nested ones last under their
  // parent; each receiving group is renumbered once.
  const created = [];
  const topLevel = [];
  const nested = new Map();
  const parents = [];
  items.forEach((item, index) => {
    parents.length = Math.min(parents.length, item.depth);
    if (index === 0 && replaced) {
      if (replaced.title !== item.title) {
        replaced.title = item.title;
        change.touch(replaced);
      }
      parents.push(replaced.id);
      return;
    }
    const depth = Math.min(item.depth, parents.length);
    const under = depth > 0 ? parents[depth - 1] : parentId;
    const entry = addEntry(ws, change, {
      collectionId: collection.id,
      parentId: under,
      title: item.title,
      notes: '',
      placement: depth > 0 ? ws.entry(under).placement : placement,
    });
    created.push(entry.id);
    if (depth === 0) topLevel.push(entry);
    else if (nested.has(under)) nested.get(under).push(entry);
    else nested.set(under, [entry]);
    parents.length = depth;
    parents.push(entry.id);
  });
  placeMany(ws, change, collection.id, parentId, topLevel, beforeId);
  for (const [under, entries] of nested) placeMany(ws, change, collection.id, under, entries, null);

  if (change.count === 0) return { ids: created };
  const subject = replaced ?? ws.entry(created[0]);
  const count = created.length;
  change.activity(
    collection.projectId,
    subject.id,
    'entry.pasted',
    replaced
      ? `Pasted a list into ${quote(replaced.title)} (${count === 1 ? '1 new entry' : `${count} new entries`}).`
      : `Pasted ${count === 1 ? '1 entry' : `${count} entries`}.`,
  );
  return { ids: created };
}

module.exports = { parseList, MAX_ITEMS, methods: { 'entry.paste': paste } };
