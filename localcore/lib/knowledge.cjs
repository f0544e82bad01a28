'use strict';
// Knowledge libraries: one library a project, one a member, and the
// organization's once it is created; documents filed in folders, every
// save, trash and restore kept as a revision; member grants that decide who
// reads and writes a library. Records live in the workspace lists
// knowledgeSpaces, knowledgeDocuments and knowledgeRevisions.

const { createHash, randomUUID } = require('node:crypto');
const { CoreError, isPlainObject } = require('./protocol.cjs');
const { requireId, requireString, requireBoolean, requireInteger, requireArray, optionalString, has } = require('./params.cjs');
const { registerLinkResolver } = require('./snapshot.cjs');
const store = require('./team_store.cjs');
const { shorten } = require('./text.cjs');

const ACCESS = new Set(['none', 'read', 'write']);
const MAX_LIMIT = 200;
const MAX_UNITS = 128000;
const EXCERPT_LENGTH = 160;
const OWNER_NAME = 'You';

function space(ws, id) {
  const found = ws.state.knowledgeSpaces.find((record) => record.id === id);
  if (!found) throw new CoreError('This library no longer exists. Refresh Company Docs to see the current libraries.');
  return found;
}

function documentOf(ws, id) {
  const found = ws.state.knowledgeDocuments.find((record) => record.id === id);
  if (!found) throw new CoreError('This document no longer exists.');
  return found;
}

function liveMembers(ws) {
  return ws.state.teamMembers.filter((member) => !member.revoked);
}

// Opaque to the application: it changes whenever the project's members do.
function membershipVersion(ws, projectId) {
  const ids = liveMembers(ws)
    .filter((member) => member.projectId === projectId)
    .map((member) => member.id)
    .sort();
  return createHash('sha256').update(ids.join('\n')).digest('hex').slice(0, 16);
}

// The name of the project or member a library belongs to; null for the organization's.
function ownerName(ws, record) {
  if (record.scope === 'project') return ws.project(record.projectId)?.name ?? null;
  if (record.scope === 'member') return ws.state.teamMembers.find((member) => member.id === record.memberId)?.name ?? null;
  return null;
}

// Every project and member has its library; a member's goes with the member.
function settleSpaces(ws) {
  const spaces = ws.state.knowledgeSpaces;
  const now = ws.now();
  for (const project of ws.state.projects) {
    if (!spaces.some((record) => record.scope === 'project' && record.projectId === project.id)) {
      store.create(ws, 'knowledgeSpaces', { id: randomUUID(), scope: 'project', name: project.name, projectId: project.id, revision: 1, grants: [], createdAt: now });
    }
  }
  for (const member of ws.state.teamMembers) {
    if (!spaces.some((record) => record.scope === 'member' && record.memberId === member.id)) {
      const record = { id: randomUUID(), scope: 'member', name: member.name, memberId: member.id, revision: 1, grants: [{ memberId: member.id, access: 'write' }], createdAt: now };
      if (member.projectId) record.projectId = member.projectId;
      store.create(ws, 'knowledgeSpaces', record);
    }
  }
  const memberIds = new Set(ws.state.teamMembers.map((member) => member.id));
  const gone = new Set(spaces.filter((record) => record.scope === 'member' && !memberIds.has(record.memberId)).map((record) => record.id));
  if (gone.size > 0) {
    const documents = new Set(ws.state.knowledgeDocuments.filter((record) => gone.has(record.spaceId)).map((record) => record.id));
    store.drop(ws, 'knowledgeRevisions', (record) => documents.has(record.documentId));
    store.drop(ws, 'knowledgeDocuments', (record) => documents.has(record.id));
    store.drop(ws, 'knowledgeSpaces', (record) => gone.has(record.id));
  }
  // A project's or a member's library is named by it as it is now, until the owner names the library.
  for (const record of ws.state.knowledgeSpaces) {
    const owner = ownerName(ws, record);
    if (record.named || owner === null || owner === record.name) continue;
    record.name = owner;
    record.revision += 1;
    store.put(ws, record);
  }
  // A member moved to another project takes its library along.
  for (const record of ws.state.knowledgeSpaces) {
    if (record.scope !== 'member') continue;
    const member = ws.state.teamMembers.find((other) => other.id === record.memberId);
    if (member && (member.projectId ?? null) !== (record.projectId ?? null)) {
      if (member.projectId) record.projectId = member.projectId;
      else delete record.projectId;
      store.put(ws, record);
    }
  }
}

function publicSpace(ws, record) {
  const result = { id: record.id, scope: record.scope, name: record.name, revision: record.revision, grants: record.grants.map((grant) => ({ ...grant })) };
  if (record.memberId) result.memberId = record.memberId;
  if (record.projectId) result.projectId = record.projectId;
  if (record.scope === 'project') result.membershipVersion = membershipVersion(ws, record.projectId);
  return result;
}

function publicMember(ws, member) {
  const result = { id: member.id, name: member.name, role: member.role };
  if (member.projectId) {
    result.projectId = member.projectId;
    const project = ws.project(member.projectId);
    if (project) result.projectName = project.name;
  }
  return result;
}

function excerptOf(body) {
  const flat = body.replace(/\s+/g, ' ').trim();
  return shorten(flat, EXCERPT_LENGTH);
}

function publicDocument(record, { withBody = true } = {}) {
  const result = {
    id: record.id,
    spaceId: record.spaceId,
    title: record.title,
    folder: record.folder,
    sourceUrl: record.sourceUrl,
    createdAt: record.createdAt,
    updatedAt: record.updatedAt,
    updatedBy: record.updatedBy,
    revision: record.revision,
    excerpt: excerptOf(record.body),
  };
  if (withBody) result.body = record.body;
  if (record.deletedAt) result.deletedAt = record.deletedAt;
  return result;
}

// Case and accents aside: "Résumé" matches "resume".
function fold(text) {
  return text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();
}

function matches(record, words) {
  if (words.length === 0) return true;
  const haystack = fold(`${record.title}\n${record.folder}\n${record.body}`);
  return words.every((word) => haystack.includes(word));
}

function newestFirst(a, b) {
  if (a.updatedAt !== b.updatedAt) return a.updatedAt < b.updatedAt ? 1 : -1;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

function recordRevision(ws, record) {
  const revision = {
    id: `${record.id}#${record.revision}`,
    documentId: record.id,
    revision: record.revision,
    spaceId: record.spaceId,
    title: record.title,
    folder: record.folder,
    body: record.body,
    sourceUrl: record.sourceUrl,
    authorName: record.updatedBy,
    createdAt: record.updatedAt,
  };
  if (record.deletedAt) revision.deletedAt = record.deletedAt;
  store.create(ws, 'knowledgeRevisions', revision);
}

function expectDocumentRevision(params, record) {
  const expected = requireInteger(params, 'expectedRevision', { min: 0 });
  if (expected !== record.revision) {
    throw new CoreError(`“${record.title}” was changed elsewhere since you opened it (it is now at revision ${record.revision}). Reload the document and apply your changes again.`);
  }
}

function pageOf(params) {
  const offset = requireInteger(params, 'offset', { min: 0 });
  const limit = requireInteger(params, 'limit', { min: 1, max: MAX_LIMIT });
  return { offset, limit };
}

// What a member may do in a library: its own grant decides; without one, a
// project's members read and write its project library, and nobody else
// reads anything.
function accessOf(ws, record, memberId) {
  const grant = record.grants.findLast((candidate) => candidate.memberId === memberId);
  if (grant) return grant.access;
  if (record.scope === 'project') {
    const member = ws.state.teamMembers.find((other) => other.id === memberId);
    if (member && !member.revoked && member.projectId === record.projectId) return 'write';
  }
  return 'none';
}

// The documents a member may read, newest first: what a simulated member
// lists when asked for its docs.
function readableDocuments(ws, memberId) {
  const readable = new Set(ws.state.knowledgeSpaces.filter((record) => accessOf(ws, record, memberId) !== 'none').map((record) => record.id));
  return ws.state.knowledgeDocuments.filter((record) => !record.deletedAt && readable.has(record.spaceId)).sort(newestFirst);
}

function memberReply(ws, memberId) {
  settleSpaces(ws);
  const documents = readableDocuments(ws, memberId);
  if (documents.length === 0) return 'I cannot read any knowledge documents yet. Give me access to a library in Company Docs and ask again.';
  const lines = documents.slice(0, 20).map((record) => `- [${record.title.replace(/[[\]]/g, '')}](kelm://knowledge/${record.id})`);
  const more = documents.length > 20 ? `\n\n…and ${documents.length - 20} more.` : '';
  return `These are the knowledge documents I can read:\n\n${lines.join('\n')}${more}`;
}

registerLinkResolver('knowledge', (ws, id) => {
  const record = ws.state.knowledgeDocuments.find((candidate) => candidate.id === id || candidate.id.toLowerCase() === id.toLowerCase());
  if (!record) throw new CoreError('This document no longer exists.');
  const result = { kind: 'knowledge', id: record.id };
  const owner = ws.state.knowledgeSpaces.find((candidate) => candidate.id === record.spaceId);
  if (owner?.projectId) result.projectId = owner.projectId;
  return result;
});

function grantsOf(ws, list) {
  const known = new Set(ws.state.teamMembers.map((member) => member.id));
  const byMember = new Map();
  for (const item of list) {
    if (!isPlainObject(item) || typeof item.memberId !== 'string' || typeof item.access !== 'string') {
      throw new CoreError('Each grant needs a "memberId" and an "access".');
    }
    if (!ACCESS.has(item.access)) throw new CoreError(`"${item.access}" is not an access level. Choose No access, Read only or Read & write.`);
    // Members removed since the sheet opened are dropped, not refused; the
    // last grant of a member wins.
    if (!known.has(item.memberId)) continue;
    byMember.delete(item.memberId);
    byMember.set(item.memberId, item.access);
  }
  // "none" is kept: it is how a project's member is kept out of its library.
  return [...byMember].map(([memberId, access]) => ({ memberId, access }));
}

const methods = {
  'team.knowledge.spaces': (params, change) => {
    const { ws } = change;
    settleSpaces(ws);
    return {
      spaces: ws.state.knowledgeSpaces.map((record) => publicSpace(ws, record)),
      members: liveMembers(ws).map((member) => publicMember(ws, member)),
      projects: ws.state.projects,
      projectGroups: ws.state.projectGroups,
    };
  },
  'team.knowledge.search': (params, change) => {
    const { ws } = change;
    const spaceId = requireId(params, 'spaceId');
    const query = requireString(params, 'query');
    const deleted = requireBoolean(params, 'deleted');
    const { offset, limit } = pageOf(params);
    space(ws, spaceId);
    const words = fold(query).split(/\s+/).filter((word) => word !== '');
    const found = ws.state.knowledgeDocuments
      .filter((record) => record.spaceId === spaceId && Boolean(record.deletedAt) === deleted && matches(record, words))
      .sort(newestFirst);
    const page = { documents: found.slice(offset, offset + limit).map((record) => publicDocument(record, { withBody: false })) };
    if (offset + limit < found.length) page.nextOffset = offset + limit;
    return page;
  },
  'team.knowledge.read': (params, change) => {
    const { ws } = change;
    const record = documentOf(ws, requireId(params, 'id'));
    if (!has(params, 'revision') || params.revision === null) return publicDocument(record);
    const number = requireInteger(params, 'revision', { min: 1 });
    const revision = ws.state.knowledgeRevisions.find((candidate) => candidate.documentId === record.id && candidate.revision === number);
    if (!revision) throw new CoreError(`Revision ${number} of “${record.title}” is not kept.`);
    const result = publicDocument({ ...record, ...revision, id: record.id, updatedAt: revision.createdAt, updatedBy: revision.authorName });
    if (!revision.deletedAt) delete result.deletedAt;
    return result;
  },
  'team.knowledge.history': (params, change) => {
    const { ws } = change;
    const record = documentOf(ws, requireId(params, 'id'));
    const { offset, limit } = pageOf(params);
    const all = ws.state.knowledgeRevisions.filter((candidate) => candidate.documentId === record.id).sort((a, b) => b.revision - a.revision);
    const history = all.slice(offset, offset + limit).map((revision) => {
      const item = { revision: revision.revision, title: revision.title, folder: revision.folder, authorName: revision.authorName, createdAt: revision.createdAt };
      if (revision.deletedAt) item.deletedAt = revision.deletedAt;
      return item;
    });
    const page = { history };
    if (offset + limit < all.length) page.nextOffset = offset + limit;
    return page;
  },
  'team.knowledge.save': (params, change) => {
    const { ws } = change;
    const title = requireString(params, 'title');
    const folder = optionalString(params, 'folder') ?? '';
    const body = optionalString(params, 'body') ?? '';
    const sourceUrl = optionalString(params, 'sourceUrl') ?? '';
    if (title.trim() === '') throw new CoreError('Give the document a title before saving it.');
    if (body.length > MAX_UNITS) throw new CoreError('Documents support up to 128,000 text characters.');
    const now = ws.now();
    if (has(params, 'id') && params.id !== null) {
      const record = documentOf(ws, requireId(params, 'id'));
      expectDocumentRevision(params, record);
      if (record.deletedAt) throw new CoreError(`“${record.title}” is in the Trash. Restore it before editing it.`);
      Object.assign(record, { title, folder, body, sourceUrl, updatedAt: now, updatedBy: OWNER_NAME, revision: record.revision + 1 });
      store.put(ws, record);
      recordRevision(ws, record);
      return publicDocument(record);
    }
    const target = space(ws, requireId(params, 'spaceId'));
    const record = { id: randomUUID(), spaceId: target.id, title, folder, body, sourceUrl, createdAt: now, updatedAt: now, updatedBy: OWNER_NAME, revision: 1 };
    store.create(ws, 'knowledgeDocuments', record);
    recordRevision(ws, record);
    return publicDocument(record);
  },
  'team.knowledge.trash': (params, change) => {
    const { ws } = change;
    const record = documentOf(ws, requireId(params, 'id'));
    if (record.deletedAt) throw new CoreError(`“${record.title}” is already in the Trash.`);
    expectDocumentRevision(params, record);
    const now = ws.now();
    Object.assign(record, { deletedAt: now, updatedAt: now, updatedBy: OWNER_NAME, revision: record.revision + 1 });
    store.put(ws, record);
    recordRevision(ws, record);
    return publicDocument(record);
  },
  'team.knowledge.restore': (params, change) => {
    const { ws } = change;
    const record = documentOf(ws, requireId(params, 'id'));
    if (!record.deletedAt) throw new CoreError(`“${record.title}” is not in the Trash.`);
    expectDocumentRevision(params, record);
    delete record.deletedAt;
    Object.assign(record, { updatedAt: ws.now(), updatedBy: OWNER_NAME, revision: record.revision + 1 });
    store.put(ws, record);
    recordRevision(ws, record);
    return publicDocument(record);
  },
  'team.knowledge.createOrganization': (params, change) => {
    const { ws } = change;
    if (ws.state.knowledgeSpaces.some((record) => record.scope === 'organization')) {
      throw new CoreError('The organization library already exists. Choose it in the Space picker.');
    }
    const record = { id: randomUUID(), scope: 'organization', name: 'Organization library', revision: 1, grants: [], createdAt: ws.now() };
    store.create(ws, 'knowledgeSpaces', record);
    return publicSpace(ws, record);
  },
  'team.knowledge.configure': (params, change) => {
    const { ws } = change;
    settleSpaces(ws);
    const record = space(ws, requireId(params, 'id'));
    const expected = requireInteger(params, 'expectedRevision', { min: 0 });
    if (expected !== record.revision) {
      throw new CoreError('This library’s name or access was changed elsewhere since you opened the sheet. Close it and open it again to see the current access.');
    }
    const version = optionalString(params, 'membershipVersion');
    if (version !== null && record.scope === 'project' && version !== membershipVersion(ws, record.projectId)) {
      throw new CoreError('This project’s members changed since you opened the sheet. Close it and open it again to see them.');
    }
    const name = requireString(params, 'name').trim();
    if (name === '') throw new CoreError('Give the library a name.');
    record.name = name;
    // A name of the owner's own stays; the owner's name given back follows the project or member again.
    if (name !== ownerName(ws, record)) record.named = true;
    else delete record.named;
    record.grants = grantsOf(ws, requireArray(params, 'grants'));
    record.revision += 1;
    store.put(ws, record);
    return publicSpace(ws, record);
  },
};

module.exports = { methods, memberReply, accessOf, settleSpaces, publicDocument, fold, matches, newestFirst };
