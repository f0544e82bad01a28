'use strict';
// Lookups and checks shared by the methods, each refusing with a message the
// owner can act on.

const { CoreError } = require('./protocol.cjs');
const { requireInteger, requireString, optionalString } = require('./params.cjs');
const { isLive } = require('./outline.cjs');
const { shorten } = require('./text.cjs');

const PLACEMENTS = new Set(['backlog', 'roadmap']);
// Titles are shown on one line and notes are kept in every snapshot the
// application loads: both stay well below what would slow every refresh.
const MAX_TITLE_CHARACTERS = 2000;
const MAX_NOTES_BYTES = 1024 * 1024;

// Titles shown inside messages, in typographic quotes and cut short.
function quote(text) {
  const single = String(text).replace(/\s+/g, ' ').trim();
  return `“${shorten(single, 80)}”`;
}

// An outline title is one line: surrounding blanks go and line breaks fold
// into spaces.
function cleanTitle(text) {
  return text.replace(/\s*[\r\n]+\s*/g, ' ').trim();
}

// Characters as a person counts them: an emoji of two UTF-16 units is one,
// and never more than there are units.
function checkTitleLength(title, noun) {
  if (title.length <= MAX_TITLE_CHARACTERS) return title;
  let count = 0;
  for (const _ of title) count += 1;
  if (count > MAX_TITLE_CHARACTERS) {
    throw new CoreError(
      `A ${noun} can be at most ${MAX_TITLE_CHARACTERS.toLocaleString('en-US')} characters; this one has ${count.toLocaleString('en-US')}. Shorten it and try again.`,
    );
  }
  return title;
}

function requireTitle(params, key = 'title', what = 'the entry') {
  const title = cleanTitle(requireString(params, key));
  if (title === '') throw new CoreError(`Enter a title for ${what}.`);
  return checkTitleLength(title, 'title');
}

function requireName(params, what) {
  const name = cleanTitle(requireString(params, 'name'));
  if (name === '') throw new CoreError(`Enter a name for ${what}.`);
  return checkTitleLength(name, 'name');
}

function requireNotes(params, { optional = false } = {}) {
  const notes = optional ? (optionalString(params, 'notes') ?? '') : requireString(params, 'notes');
  const bytes = Buffer.byteLength(notes, 'utf8');
  if (bytes > MAX_NOTES_BYTES) {
    throw new CoreError(
      `Notes can be at most 1 MB; these are ${(Math.ceil((bytes / MAX_NOTES_BYTES) * 10) / 10).toFixed(1)} MB. Shorten them, or keep long material in a file and link to it.`,
    );
  }
  return notes;
}

function requirePlacement(params, key = 'placement') {
  const placement = requireString(params, key);
  if (!PLACEMENTS.has(placement)) {
    throw new CoreError(`"${key}" must be "backlog" or "roadmap".`);
  }
  return placement;
}

function findEntry(ws, id) {
  const entry = ws.entry(id);
  if (!entry) throw new CoreError('This entry no longer exists. Refresh to see the latest outline.');
  return entry;
}

function requireLiveEntry(entry, doing = 'changing it') {
  if (!isLive(entry)) {
    throw new CoreError(`${quote(entry.title)} is in the trash. Restore it before ${doing}.`);
  }
  return entry;
}

function checkEntryRevision(entry, params, key = 'expectedRevision') {
  const expected = requireInteger(params, key);
  if (entry.revision !== expected) {
    throw new CoreError(
      `${quote(entry.title)} was changed elsewhere. Refresh to see the latest version, then try again.`,
    );
  }
}

function findCollection(ws, id) {
  const collection = ws.collection(id);
  if (!collection) throw new CoreError('This collection no longer exists. Refresh and choose another one.');
  return collection;
}

function requireLiveCollection(collection) {
  if (!isLive(collection)) {
    throw new CoreError(`The collection ${quote(collection.name)} is in the trash. Restore it from Trash first.`);
  }
  return collection;
}

function findLiveCollection(ws, id) {
  return requireLiveCollection(findCollection(ws, id));
}

function checkCollectionRevision(collection, params) {
  const expected = requireInteger(params, 'expectedRevision');
  if (collection.revision !== expected) {
    throw new CoreError(
      `The collection ${quote(collection.name)} was changed elsewhere. Refresh to see the latest version, then try again.`,
    );
  }
}

function findProject(ws, id) {
  const project = ws.project(id);
  if (!project) throw new CoreError('This project no longer exists. Refresh and choose another one.');
  return project;
}

// The project an entry belongs to, through its collection.
function projectIdOf(ws, entry) {
  return ws.collection(entry.collectionId)?.projectId ?? '';
}

module.exports = {
  PLACEMENTS,
  quote,
  cleanTitle,
  checkTitleLength,
  requireTitle,
  requireName,
  requireNotes,
  requirePlacement,
  findEntry,
  requireLiveEntry,
  checkEntryRevision,
  findCollection,
  requireLiveCollection,
  findLiveCollection,
  checkCollectionRevision,
  findProject,
  projectIdOf,
};
