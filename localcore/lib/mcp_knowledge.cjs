'use strict';
// Knowledge tools: the live documents of the libraries shared with a connection. A project's library is
// shared with every connection that reaches the project; the organization's library with the connections
// that reach every project, the organization's whole scope. A member's own library stays the member's.

const { CoreError } = require('./protocol.cjs');
const { publicDocument, fold, matches, newestFirst } = require('./knowledge.cjs');
const { ID, TEXT, schema, reaches } = require('./mcp_scope.cjs');

const PAGE = 50;
const MAX_PAGE = 200;

function sharedLibraries(ws, credential) {
  return ws.state.knowledgeSpaces.filter((space) => {
    if (space.scope === 'organization') return credential.accessMode === 'all';
    return space.scope === 'project' && Boolean(ws.project(space.projectId)) && reaches(credential, space.projectId);
  });
}

function libraryFilter({ ws, credential }, libraryId) {
  const shared = sharedLibraries(ws, credential);
  if (libraryId === undefined) return new Map(shared.map((space) => [space.id, space]));
  const space = shared.find((candidate) => candidate.id === libraryId);
  if (!space) throw new CoreError('No library with that id is shared with this connection.');
  return new Map([[space.id, space]]);
}

function listed(record, libraries) {
  const { body, createdAt, updatedBy, sourceUrl, spaceId, ...shown } = publicDocument(record, { withBody: false });
  return { ...shown, libraryId: spaceId, library: libraries.get(spaceId).name };
}

// A page of the shared live documents that hold every word of `query`, newest first.
function page(context, { libraryId, query = '', offset = 0, limit = PAGE }) {
  const libraries = libraryFilter(context, libraryId);
  const words = fold(query).split(/\s+/).filter((word) => word !== '');
  const found = context.ws.state.knowledgeDocuments
    .filter((record) => !record.deletedAt && libraries.has(record.spaceId) && matches(record, words))
    .sort(newestFirst);
  const result = { documents: found.slice(offset, offset + limit).map((record) => listed(record, libraries)) };
  if (offset + limit < found.length) result.nextOffset = offset + limit;
  return result;
}

const PAGING = {
  libraryId: { ...ID, description: 'Only this library; every library shared with the connection when left out.' },
  offset: { type: 'integer', minimum: 0, description: 'Where the page starts, as nextOffset of the page before said.' },
  limit: { type: 'integer', minimum: 1, maximum: MAX_PAGE, description: `How many documents a page holds; ${PAGE} when left out.` },
};

const KNOWLEDGE_TOOLS = [
  {
    name: 'list_knowledge_documents',
    description: 'The knowledge documents shared with this connection, newest first, a page at a time, each with its library and an excerpt.',
    capability: 'knowledge.read',
    inputSchema: schema(PAGING),
    run: (context, args) => page(context, args),
  },
  {
    name: 'search_knowledge',
    description: 'The knowledge documents shared with this connection whose title, folder or text hold every word of the query (case and accents aside).',
    capability: 'knowledge.read',
    inputSchema: schema({ query: TEXT, ...PAGING }, ['query']),
    run: (context, args) => page(context, args),
  },
  {
    name: 'read_knowledge_document',
    description: 'One knowledge document shared with this connection, with its Markdown text.',
    capability: 'knowledge.read',
    inputSchema: schema({ documentId: ID }, ['documentId']),
    run: (context, { documentId }) => {
      const libraries = libraryFilter(context, undefined);
      const record = context.ws.state.knowledgeDocuments.find((candidate) => candidate.id === documentId);
      if (!record || record.deletedAt || !libraries.has(record.spaceId)) throw new CoreError('No document with that id is shared with this connection.');
      const { spaceId, excerpt, ...shown } = publicDocument(record);
      return { ...shown, libraryId: spaceId, library: libraries.get(spaceId).name };
    },
  },
];

module.exports = { KNOWLEDGE_TOOLS, sharedLibraries };
