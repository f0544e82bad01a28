'use strict';
// "entry.paste": turns pasted text into entries. Each non-blank line becomes
// an entry; list markers, task boxes and heading marks are dropped, and
// deeper indentation nests a line under the line above it.

const { CoreError } = require('./protocol.cjs');
const { requireString, optionalString, optionalId, requireId, has } = require('./params.cjs');
const {
  quote,
  cleanTitle,
  requirePlacement,
  findEntry,
  requireLiveEntry,
  checkEntryRevision,
  findLiveCollection,
} = require('./guards.cjs');
const { resolveParent } = require('./structure.cjs');
const { insertEntry } = require('./entries.cjs');

const MAX_ITEMS = 2000;
const TAB_WIDTH = 4;

function indentWidth(whitespace) {
  let width = 0;
  for (const char of whitespace) width += char === '\t' ? TAB_WIDTH : 1;
  return width;
}

// Returns [{ title, depth }], depth 0 for the top level. A line indented
// further than the one before it is nested one level deeper, however far.
function parseList(text) {
  const items = [];
  const indents = [];
  for (const raw of text.split(/\r\n|\r|\n/)) {
    const match = /^([ \t]*)(.*)$/.exec(raw);
    let content = match[2]
      .replace(/^(?:[-*+•]|\d{1,9}[.)])\s+/, '')
      .replace(/^\[[ xX]\]\s+/, '')
      .replace(/^#{1,6}\s+/, '');
    content = cleanTitle(content);
    if (content === '' || /^[-*+•]$/.test(content)) continue;
    const indent = indentWidth(match[1]);
    while (indents.length > 0 && indents[indents.length - 1] >= indent) indents.pop();
    items.push({ title: content, depth: indents.length });
    indents.push(indent);
  }
  return items;
}

function paste(params, change) {
  const { ws } = change;
  const collection = findLiveCollection(ws, requireId(params, 'collectionId'));
  const placement = has(params, 'placement') ? requirePlacement(params) : 'backlog';
  const items = parseList(requireString(params, 'text'));
  if (items.length === 0) throw new CoreError('There is nothing to paste. Copy some text or a list first.');
  if (items.length > MAX_ITEMS) {
    throw new CoreError(`Paste at most ${MAX_ITEMS.toLocaleString('en-US')} entries at a time.`);
  }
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

  const created = [];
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
    const nested = depth > 0;
    const entry = insertEntry(ws, change, {
      collectionId: collection.id,
      parentId: nested ? parents[depth - 1] : parentId,
      beforeId: nested ? null : beforeId,
      title: item.title,
      notes: '',
      placement: nested ? ws.entry(parents[depth - 1]).placement : placement,
    });
    created.push(entry.id);
    parents.length = depth;
    parents.push(entry.id);
  });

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
