'use strict';
// "project.create": a new project starts with three collections so there is
// somewhere to put the first ideas.

const { randomUUID } = require('node:crypto');
const { CoreError } = require('./protocol.cjs');
const { requireString } = require('./params.cjs');
const { quote, requireName } = require('./guards.cjs');
const { isValidTimeZone } = require('./dates.cjs');
const { newCollection } = require('./collections.cjs');

const STARTER_COLLECTIONS = ['Features', 'Bugs', 'Improvements'];

function create(params, change) {
  const { ws } = change;
  const name = requireName(params, 'the project');
  const timezone = requireString(params, 'timezone');
  if (!isValidTimeZone(timezone)) {
    throw new CoreError(`Kelm does not know the time zone ${quote(timezone)}. Choose a time zone such as Europe/Berlin.`);
  }
  const project = {
    id: randomUUID(),
    name,
    timezone,
    createdAt: change.now,
    revision: 1,
  };
  ws.insert('projects', project);
  change.created(project);
  STARTER_COLLECTIONS.forEach((collectionName, position) => {
    const collection = newCollection(project.id, collectionName, position);
    ws.insert('collections', collection);
    change.created(collection);
  });
  change.activity(project.id, project.id, 'project.created', `Created the project ${quote(name)}.`);
  return project;
}

module.exports = { STARTER_COLLECTIONS, methods: { 'project.create': create } };
