'use strict';
// A collection's workflow (its steps and step groups) and the workspace's one
// library of shared workflows: "workflow.save", "workflow.library" and
// "workflow.template.save", ".create", ".unlink" and ".apply".
//
// A collection linked to a shared workflow carries its id as `templateId`.
// Each collection keeps its own copies of the shared steps and groups under
// ids of its own (every stored step and group id is unique in the
// workspace); a copy notes the shared step or group it came from, so saving
// the shared workflow again keeps the ids of the copies that remain.
//
// Every accepted change raises the collection's revision by one, even one
// that leaves the steps as they were: the editor reloads once it sees that
// revision.

const { randomUUID } = require('node:crypto');
const { CoreError, isPlainObject } = require('./protocol.cjs');
const { requireId, requireString, requireInteger, requireBoolean, requireArray } = require('./params.cjs');
const { quote, cleanTitle, checkTitleLength, requireName, findCollection, findLiveCollection } = require('./guards.cjs');
const { isLive } = require('./outline.cjs');

const FIELD_TYPES = new Set(['link', 'text', 'select', 'checkbox']);
const TEMPLATES = 'workflowTemplates';

const REOPEN = 'Close the steps and open them again to see the latest version.';

function ordinal(index) {
  return `step ${index + 1}`;
}

function checkWorkflowRevision(collection, params) {
  if (collection.revision !== requireInteger(params, 'expectedRevision')) {
    throw new CoreError(`The steps of ${quote(collection.name)} were changed elsewhere. ${REOPEN}`);
  }
}

function findTemplate(ws, id) {
  const template = ws.state[TEMPLATES].find((candidate) => candidate.id === id);
  if (!template) throw new CoreError(`This shared workflow no longer exists. ${REOPEN}`);
  return template;
}

function checkTemplateRevision(template, params) {
  if (template.revision !== requireInteger(params, 'expectedTemplateRevision')) {
    throw new CoreError(`The shared workflow ${quote(template.name)} was changed elsewhere. ${REOPEN}`);
  }
}

function requireTitleOf(value, what) {
  if (typeof value !== 'string') throw new CoreError(`The title of ${what} must be text.`);
  const title = cleanTitle(value);
  if (title === '') throw new CoreError(`Enter a title for ${what}.`);
  return checkTitleLength(title, 'title');
}

function readField(value, where) {
  if (!isPlainObject(value)) throw new CoreError(`Each output of ${where} must be an object.`);
  const id = requireId(value, 'id');
  const label = requireString(value, 'label');
  const type = requireString(value, 'type');
  if (!FIELD_TYPES.has(type)) {
    throw new CoreError(`An output of ${where} has the unknown type ${quote(type)}. Choose Link, Text, Selection or Checkbox.`);
  }
  const required = requireBoolean(value, 'required');
  const options = requireArray(value, 'options');
  if (!options.every((option) => typeof option === 'string')) {
    throw new CoreError(`The choices of ${quote(label || type)} in ${where} must be text.`);
  }
  return { id, label, type, required, options: [...options] };
}

// The workflow a request sends, checked whole before anything is stored:
// { groups: [{ id, title }], steps: [{ id|null, title, instructions,
// requireApproval, groupId|null, fields }] }. Groups that no step names are
// left out; groups keep the ids the application gave them.
function readWorkflow(ws, params, collection) {
  const groupList = requireArray(params, 'groups');
  const stepList = requireArray(params, 'steps');
  const groups = new Map();
  groupList.forEach((value, index) => {
    if (!isPlainObject(value)) throw new CoreError('Each item of "groups" must be an object.');
    const id = requireId(value, 'id');
    if (groups.has(id)) throw new CoreError('The same group is listed twice. Reload the steps and try again.');
    groups.set(id, { id, title: requireTitleOf(value.title, `group ${index + 1}`) });
  });
  for (const other of ws.state.groups) {
    if (groups.has(other.id) && other.collectionId !== collection.id) {
      throw new CoreError(`A group belongs to another collection's workflow. ${REOPEN}`);
    }
  }
  if (stepList.length === 0) throw new CoreError('Add at least one step before saving.');

  const ownSteps = new Set();
  const otherSteps = new Set();
  for (const step of ws.state.steps) (step.collectionId === collection.id ? ownSteps : otherSteps).add(step.id);
  const seenIds = new Set();
  const closedGroups = new Set();
  let previousGroup = null;
  const steps = stepList.map((value, index) => {
    const what = ordinal(index);
    if (!isPlainObject(value)) throw new CoreError('Each item of "steps" must be an object.');
    let id = null;
    if (value.id !== undefined && value.id !== null) {
      id = requireId(value, 'id');
      if (otherSteps.has(id)) throw new CoreError(`Step ${index + 1} belongs to another collection's workflow. ${REOPEN}`);
      if (!ownSteps.has(id)) throw new CoreError(`Step ${index + 1} no longer exists. ${REOPEN}`);
      if (seenIds.has(id)) throw new CoreError(`Step ${index + 1} is listed twice. ${REOPEN}`);
      seenIds.add(id);
    }
    const title = requireTitleOf(value.title, what);
    const instructions = requireString(value, 'instructions');
    const requireApproval = requireBoolean(value, 'requireApproval');
    let groupId = null;
    if (value.groupId !== undefined && value.groupId !== null) {
      groupId = requireString(value, 'groupId');
      if (!groups.has(groupId)) {
        throw new CoreError(`Step ${index + 1} names a group that is not in the list of groups. Reload the steps and try again.`);
      }
    }
    if (groupId !== previousGroup) {
      if (previousGroup !== null) closedGroups.add(previousGroup);
      if (groupId !== null && closedGroups.has(groupId)) {
        throw new CoreError(
          `The steps of the group ${quote(groups.get(groupId).title)} must stand together. Move them next to each other, then save again.`,
        );
      }
      previousGroup = groupId;
    }
    const fields = requireArray(value, 'fields').map((field) => readField(field, what));
    return { id, title, instructions, requireApproval, groupId, fields };
  });
  const named = new Set(steps.map((step) => step.groupId).filter((id) => id !== null));
  return { groups: [...groups.values()].filter((group) => named.has(group.id)), steps };
}

function stepsOf(ws, collectionId) {
  return ws.state.steps.filter((step) => step.collectionId === collectionId);
}

function groupsOf(ws, collectionId) {
  return ws.state.groups.filter((group) => group.collectionId === collectionId);
}

// Puts `next` in place of the record's members, keeping the object (and so
// its place in the stored list); a record dropped and written again under
// the same id in one change would be lost on replay.
function overwrite(change, record, next) {
  for (const key of Object.keys(record)) delete record[key];
  Object.assign(record, next);
  change.touch(record);
}

// Stores the collection's groups and steps as given, in order, under the
// ids they carry: records with those ids are rewritten, missing ones are
// added, and the collection's other steps and groups go. Groups are
// numbered in the order their steps stand.
function storeWorkflow(change, collection, { groups, steps }) {
  const { ws } = change;
  const keptSteps = new Set(steps.map((step) => step.id));
  const keptGroups = new Set(groups.map((group) => group.id));
  const oldSteps = new Map(stepsOf(ws, collection.id).map((step) => [step.id, step]));
  const oldGroups = new Map(groupsOf(ws, collection.id).map((group) => [group.id, group]));
  ws.removeWhere('steps', (step) => step.collectionId === collection.id && !keptSteps.has(step.id));
  ws.removeWhere('groups', (group) => group.collectionId === collection.id && !keptGroups.has(group.id));

  const write = (key, existing, record) => {
    if (existing) {
      overwrite(change, existing, record);
    } else {
      ws.insert(key, record);
      change.created(record);
    }
  };
  const order = [];
  for (const step of steps) if (step.groupId !== null && !order.includes(step.groupId)) order.push(step.groupId);
  for (const group of groups) {
    const record = { id: group.id, collectionId: collection.id, title: group.title, position: order.indexOf(group.id) };
    if (group.templateGroupId) record.templateGroupId = group.templateGroupId;
    write('groups', oldGroups.get(group.id), record);
  }
  steps.forEach((step, position) => {
    const record = {
      id: step.id,
      collectionId: collection.id,
      position,
      title: step.title,
      instructions: step.instructions,
      fields: step.fields.map((field) => ({ ...field, options: [...field.options] })),
      requireApproval: step.requireApproval,
    };
    if (step.groupId !== null) record.groupId = step.groupId;
    if (step.templateStepId) record.templateStepId = step.templateStepId;
    write('steps', oldSteps.get(step.id), record);
  });
}

// The sent workflow with an id for every step: stored steps keep theirs,
// new ones get new ones.
function withIds(workflow) {
  return { groups: workflow.groups, steps: workflow.steps.map((step) => ({ ...step, id: step.id ?? randomUUID() })) };
}

// The shared workflow's contents from a collection's workflow, the shared
// ids chosen by `sharedStepId` and `sharedGroupId`; the collection's steps
// and groups are tagged with them.
function share(workflow, sharedStepId, sharedGroupId) {
  const groupIds = new Map(workflow.groups.map((group) => [group.id, sharedGroupId(group)]));
  const groups = workflow.groups.map((group) => ({ ...group, templateGroupId: groupIds.get(group.id) }));
  const steps = workflow.steps.map((step) => ({ ...step, templateStepId: sharedStepId(step) }));
  const template = {
    groups: groups.map((group) => ({ id: group.templateGroupId, title: group.title })),
    steps: steps.map((step) => ({
      id: step.templateStepId,
      title: step.title,
      instructions: step.instructions,
      requireApproval: step.requireApproval,
      groupId: step.groupId === null ? null : groupIds.get(step.groupId),
      fields: step.fields,
    })),
  };
  return { own: { groups, steps }, template };
}

// Copies the shared workflow into the collection under the collection's own
// ids. A linked copy (`tagged`) notes where each step and group came from and
// reuses the ids of copies that came from the same shared step or group; an
// independent copy starts afresh.
function copyTemplate(change, collection, template, tagged) {
  const { ws } = change;
  const stepIds = new Map();
  const groupIds = new Map();
  if (tagged) {
    for (const step of stepsOf(ws, collection.id)) if (step.templateStepId) stepIds.set(step.templateStepId, step.id);
    for (const group of groupsOf(ws, collection.id)) if (group.templateGroupId) groupIds.set(group.templateGroupId, group.id);
  }
  for (const group of template.groups) if (!groupIds.has(group.id)) groupIds.set(group.id, randomUUID());
  const groups = template.groups.map((group) => ({
    id: groupIds.get(group.id),
    title: group.title,
    ...(tagged ? { templateGroupId: group.id } : {}),
  }));
  const steps = template.steps.map((step) => ({
    id: stepIds.get(step.id) ?? randomUUID(),
    title: step.title,
    instructions: step.instructions,
    requireApproval: step.requireApproval,
    groupId: step.groupId === null ? null : groupIds.get(step.groupId),
    fields: step.fields,
    ...(tagged ? { templateStepId: step.id } : {}),
  }));
  storeWorkflow(change, collection, { groups, steps });
}

function linkedCollections(ws, template) {
  return ws.state.collections.filter((collection) => collection.templateId === template.id);
}

function templateName(ws, collection) {
  const template = collection.templateId ? ws.state[TEMPLATES].find((candidate) => candidate.id === collection.templateId) : null;
  return template ? template.name : null;
}

function requireWorkflowObject(params) {
  if (params.workflow === undefined || params.workflow === null) throw new CoreError('The request is missing "workflow".');
  if (!isPlainObject(params.workflow)) throw new CoreError('"workflow" must be an object.');
  return params.workflow;
}

function save(params, change) {
  const { ws } = change;
  const collection = findLiveCollection(ws, requireId(params, 'collectionId'));
  checkWorkflowRevision(collection, params);
  const linkedName = templateName(ws, collection);
  if (linkedName !== null) {
    throw new CoreError(`${quote(collection.name)} follows the shared workflow ${quote(linkedName)}. Save the shared workflow, or unlink it first.`);
  }
  storeWorkflow(change, collection, withIds(readWorkflow(ws, params, collection)));
  change.touch(collection);
  change.activity(collection.projectId, collection.id, 'workflow.saved', `Saved the steps of ${quote(collection.name)}.`);
  return { revision: collection.revision };
}

function saveTemplate(params, change) {
  const { ws } = change;
  const template = findTemplate(ws, requireId(params, 'id'));
  checkTemplateRevision(template, params);
  const workflowParams = requireWorkflowObject(params);
  const collection = findLiveCollection(ws, requireId(workflowParams, 'collectionId'));
  checkWorkflowRevision(collection, workflowParams);
  if (collection.templateId !== template.id) {
    throw new CoreError(`${quote(collection.name)} is no longer linked to ${quote(template.name)}. ${REOPEN}`);
  }
  const workflow = withIds(readWorkflow(ws, workflowParams, collection));
  const stored = new Map(stepsOf(ws, collection.id).map((step) => [step.id, step]));
  const storedGroups = new Map(groupsOf(ws, collection.id).map((group) => [group.id, group]));
  const { own, template: contents } = share(
    workflow,
    (step) => stored.get(step.id)?.templateStepId ?? randomUUID(),
    (group) => storedGroups.get(group.id)?.templateGroupId ?? randomUUID(),
  );
  storeWorkflow(change, collection, own);
  change.touch(collection);
  template.groups = contents.groups;
  template.steps = contents.steps;
  change.touch(template);
  const others = linkedCollections(ws, template).filter((other) => other.id !== collection.id);
  for (const other of others) {
    copyTemplate(change, other, template, true);
    change.touch(other);
  }
  const count = others.length + 1;
  change.activity(
    collection.projectId,
    collection.id,
    'workflow.template.saved',
    `Saved the shared workflow ${quote(template.name)} for ${count === 1 ? '1 collection' : `${count} collections`}.`,
  );
  return { revision: collection.revision, templateRevision: template.revision };
}

function createTemplate(params, change) {
  const { ws } = change;
  const name = requireName(params, 'the shared workflow');
  const workflowParams = requireWorkflowObject(params);
  const collection = findLiveCollection(ws, requireId(workflowParams, 'collectionId'));
  checkWorkflowRevision(collection, workflowParams);
  const workflow = withIds(readWorkflow(ws, workflowParams, collection));
  const { own, template: contents } = share(workflow, () => randomUUID(), () => randomUUID());
  storeWorkflow(change, collection, own);
  const template = {
    id: randomUUID(),
    name,
    revision: 1,
    createdAt: change.now,
    updatedAt: change.now,
    groups: contents.groups,
    steps: contents.steps,
  };
  ws.insert(TEMPLATES, template);
  change.created(template);
  collection.templateId = template.id;
  change.touch(collection);
  change.activity(
    collection.projectId,
    collection.id,
    'workflow.template.created',
    `Saved the steps of ${quote(collection.name)} as the shared workflow ${quote(name)}.`,
  );
  return { id: template.id, revision: collection.revision, templateRevision: template.revision };
}

function unlink(params, change) {
  const { ws } = change;
  const collection = findLiveCollection(ws, requireId(params, 'collectionId'));
  checkWorkflowRevision(collection, params);
  if (!collection.templateId) throw new CoreError(`${quote(collection.name)} is not linked to a shared workflow.`);
  const name = templateName(ws, collection);
  delete collection.templateId;
  change.touch(collection);
  change.activity(
    collection.projectId,
    collection.id,
    'workflow.template.unlinked',
    name === null
      ? `Unlinked ${quote(collection.name)} from its shared workflow.`
      : `Unlinked ${quote(collection.name)} from the shared workflow ${quote(name)}; its steps stay as they are.`,
  );
  return { revision: collection.revision };
}

function apply(params, change) {
  const { ws } = change;
  const collection = findLiveCollection(ws, requireId(params, 'collectionId'));
  checkWorkflowRevision(collection, params);
  const template = findTemplate(ws, requireId(params, 'templateId'));
  checkTemplateRevision(template, params);
  const linked = requireBoolean(params, 'linked');
  copyTemplate(change, collection, template, linked);
  if (linked) collection.templateId = template.id;
  else delete collection.templateId;
  change.touch(collection);
  change.activity(
    collection.projectId,
    collection.id,
    linked ? 'workflow.template.linked' : 'workflow.template.copied',
    linked
      ? `Linked ${quote(collection.name)} to the shared workflow ${quote(template.name)}.`
      : `Copied the shared workflow ${quote(template.name)} into ${quote(collection.name)}.`,
  );
  return { revision: collection.revision };
}

function library(params, change) {
  const { ws } = change;
  const collection = findCollection(ws, requireId(params, 'collectionId'));
  const projectNames = new Map(ws.state.projects.map((project) => [project.id, project.name]));
  const byName = (a, b) => a.name.localeCompare(b.name, 'en', { sensitivity: 'base' }) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
  const templates = [...ws.state[TEMPLATES]].sort(byName).map((template) => ({
    id: template.id,
    name: template.name,
    revision: template.revision,
    collections: linkedCollections(ws, template)
      .filter(isLive)
      .map((linked) => ({ id: linked.id, name: linked.name, projectName: projectNames.get(linked.projectId) ?? '' }))
      .sort((a, b) => a.projectName.localeCompare(b.projectName) || a.name.localeCompare(b.name) || (a.id < b.id ? -1 : 1)),
  }));
  return { linkedId: collection.templateId ?? null, templates };
}

module.exports = {
  FIELD_TYPES,
  TEMPLATES,
  methods: {
    'workflow.save': save,
    'workflow.library': library,
    'workflow.template.save': saveTemplate,
    'workflow.template.create': createTemplate,
    'workflow.template.unlink': unlink,
    'workflow.template.apply': apply,
  },
};
