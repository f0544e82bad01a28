'use strict';
// The tools the tool server offers, one list for both transports. Each tool belongs to one capability: a
// connection lists and calls only the tools of the capabilities it holds, within the projects it may reach.
// Reads look at the workspace as it stands; every change runs the same method the application calls, as a
// change of its own (written to the journal, then announced), so the application sees it at its next
// snapshot like any other.

const { CoreError, isPlainObject } = require('./protocol.cjs');
const { isLive, outlineOrder } = require('./outline.cjs');
const {
  ID,
  REVISION,
  PLACEMENT,
  schema,
  reachableProjects,
  requireProject,
  requireCollection,
  requireEntry,
  entrySummary,
  entryDetail,
  runMethod,
} = require('./mcp_scope.cjs');
const { KNOWLEDGE_TOOLS } = require('./mcp_knowledge.cjs');
const { WORK_TOOLS } = require('./mcp_work.cjs');

// Arguments that do not fit a tool's schema: answered as invalid parameters, not as a failed tool.
class ToolArgumentError extends Error {}

function typeFits(value, spec) {
  switch (spec.type) {
    case 'string':
      return typeof value === 'string' && (!spec.enum || spec.enum.includes(value));
    case 'integer':
      return Number.isSafeInteger(value) && (spec.minimum === undefined || value >= spec.minimum) && (spec.maximum === undefined || value <= spec.maximum);
    case 'boolean':
      return typeof value === 'boolean';
    default:
      return true;
  }
}

function describeType(spec) {
  if (spec.enum) return `one of ${spec.enum.map((value) => `"${value}"`).join(', ')}`;
  if (spec.type === 'integer') {
    const bounds = [spec.minimum !== undefined ? `at least ${spec.minimum}` : '', spec.maximum !== undefined ? `at most ${spec.maximum}` : ''].filter(Boolean);
    return bounds.length > 0 ? `an integer ${bounds.join(' and ')}` : 'an integer';
  }
  return spec.type === 'boolean' ? 'true or false' : 'a string';
}

// Characters as JSON Schema's maxLength counts them: code points. A text within the bound in UTF-16 units
// is within it in code points, so only a longer one is walked.
function characterCount(text, bound) {
  if (text.length <= bound) return text.length;
  let count = 0;
  for (const _ of text) count += 1;
  return count;
}

// The arguments as the tool's schema allows them; an optional argument given as null counts as absent.
function checkArguments(tool, args) {
  if (args === undefined || args === null) args = {};
  if (!isPlainObject(args)) throw new ToolArgumentError(`The arguments of ${tool.name} must be an object.`);
  const { properties, required } = tool.inputSchema;
  const problem = (text) => new ToolArgumentError(`Invalid arguments for ${tool.name}: ${text}`);
  const checked = {};
  for (const key of Object.keys(args)) {
    if (!Object.hasOwn(properties, key)) throw problem(`"${key}" is not one of its arguments.`);
  }
  for (const [key, spec] of Object.entries(properties)) {
    const value = args[key];
    if (value === undefined || (value === null && !required.includes(key))) {
      if (required.includes(key)) throw problem(`"${key}" is missing.`);
      continue;
    }
    if (!typeFits(value, spec)) throw problem(`"${key}" must be ${describeType(spec)}.`);
    const length = spec.maxLength === undefined ? 0 : characterCount(value, spec.maxLength);
    if (length > spec.maxLength) {
      throw problem(`"${key}" can be at most ${spec.maxLength.toLocaleString('en-US')} characters; this one has ${length.toLocaleString('en-US')}.`);
    }
    checked[key] = value;
  }
  return checked;
}

const PROJECT_TOOLS = [
  {
    name: 'list_projects',
    description: 'The projects this connection may read.',
    capability: 'project.read',
    inputSchema: schema({}),
    run: ({ ws, credential }) => reachableProjects(ws, credential).map(({ id, name }) => ({ id, name })),
  },
  {
    name: 'list_collections',
    description: 'The collections of one project.',
    capability: 'project.read',
    inputSchema: schema({ projectId: ID }, ['projectId']),
    run: (context, { projectId }) => {
      requireProject(context, projectId);
      return context.ws.state.collections.filter((collection) => collection.projectId === projectId && isLive(collection)).map(({ id, name }) => ({ id, name }));
    },
  },
  {
    name: 'list_entries',
    description: 'The live entries of one collection in outline order, each with its parent, placement, revision and the run of a started task.',
    capability: 'project.read',
    inputSchema: schema({ collectionId: ID }, ['collectionId']),
    run: (context, { collectionId }) => {
      requireCollection(context, collectionId);
      return outlineOrder(context.ws.state.entries, collectionId).map((entry) => entrySummary(context.ws, entry));
    },
  },
  {
    name: 'read_entry',
    description: 'One entry with its notes and plan, and the steps of its run when it was started as a task.',
    capability: 'project.read',
    inputSchema: schema({ entryId: ID }, ['entryId']),
    run: (context, { entryId }) => entryDetail(context.ws, requireEntry(context, entryId)),
  },
];

const ENTRY_TOOLS = [
  {
    name: 'add_entry',
    description: 'Adds an entry to a collection: at the end of its Backlog unless told otherwise, optionally under a parent entry.',
    capability: 'entries.write',
    inputSchema: schema(
      { collectionId: ID, title: { type: 'string' }, notes: { type: 'string' }, placement: PLACEMENT, parentId: ID },
      ['collectionId', 'title'],
    ),
    run: (context, args) => {
      requireCollection(context, args.collectionId);
      if (args.parentId !== undefined) requireEntry(context, args.parentId, 'parentId');
      const params = { collectionId: args.collectionId, title: args.title, placement: args.placement ?? 'backlog', parentId: args.parentId ?? null };
      if (args.notes !== undefined) params.notes = args.notes;
      return entrySummary(context.ws, runMethod(context, 'entry.create', params));
    },
  },
  {
    name: 'rename_entry',
    description: 'Gives an entry a new title.',
    capability: 'entries.write',
    inputSchema: schema({ entryId: ID, title: { type: 'string' }, expectedRevision: REVISION }, ['entryId', 'title', 'expectedRevision']),
    run: (context, { entryId, title, expectedRevision }) => {
      requireEntry(context, entryId);
      return entrySummary(context.ws, runMethod(context, 'entry.rename', { id: entryId, title, expectedRevision }));
    },
  },
  {
    name: 'move_entry',
    description:
      'Moves an entry, with the entries under it, within its collection: to the Backlog or the Roadmap, under another entry (parentId) or to the top level, before a sibling (beforeId) or last.',
    capability: 'entries.write',
    inputSchema: schema(
      { entryId: ID, placement: PLACEMENT, parentId: ID, beforeId: ID, expectedRevision: REVISION },
      ['entryId', 'placement', 'expectedRevision'],
    ),
    run: (context, { entryId, placement, parentId, beforeId, expectedRevision }) => {
      const entry = requireEntry(context, entryId);
      if (parentId !== undefined) requireEntry(context, parentId, 'parentId');
      if (beforeId !== undefined) {
        // The core puts an entry whose sibling is not found last; an agent that named one is told instead.
        const before = requireEntry(context, beforeId, 'beforeId');
        if (before.id === entry.id || before.collectionId !== entry.collectionId || (before.parentId ?? null) !== (parentId ?? null)) {
          throw new CoreError('"beforeId" names no entry among those it would stand with: name one under the same parent in its collection, or leave it out to put the entry last.');
        }
      }
      const params = { id: entryId, placement, parentId: parentId ?? null, beforeId: beforeId ?? null, expectedRevision };
      return entrySummary(context.ws, runMethod(context, 'entry.move', params));
    },
  },
];

const TOOLS = [...PROJECT_TOOLS, ...ENTRY_TOOLS, ...WORK_TOOLS, ...KNOWLEDGE_TOOLS];

function toolsFor(credential) {
  return TOOLS.filter((tool) => credential.capabilities.includes(tool.capability));
}

module.exports = { TOOLS, ToolArgumentError, checkArguments, toolsFor };
