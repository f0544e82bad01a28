'use strict';
// A lived-in workspace built directly as stored data, for the tests and
// benchmarks that need one of many thousand entries: one project, its
// collection holding `topLevel` entries that each carry an even share of the
// rest as children, and a full activity log.

const { randomUUID } = require('node:crypto');
const { ACTIVITY_LIMIT, emptyState } = require('../lib/workspace.cjs');

const NOTES = 'Agreed with design on the layout; check the empty state, the loading state and the error text before this ships. '.repeat(2);

function largeWorkspace({ entries: count = 20000, topLevel = 100, now = '2025-06-02T09:00:00.000Z' } = {}) {
  const state = emptyState(now);
  const project = { id: randomUUID(), name: 'Large', timezone: 'Europe/Berlin', createdAt: now, revision: 1 };
  const collection = {
    id: randomUUID(),
    projectId: project.id,
    name: 'Features',
    position: 0,
    dailyLimit: 3,
    noDailyLimit: false,
    roadmapMode: 'list',
    revision: 1,
  };
  state.projects.push(project);
  state.collections.push(collection);
  state.selectedProjectId = project.id;
  const entry = (position, parentId, index) => ({
    id: randomUUID(),
    collectionId: collection.id,
    ...(parentId ? { parentId } : {}),
    position,
    title: `Entry ${index}: tighten the onboarding flow`,
    notes: NOTES,
    origin: 'human',
    creatorId: 'owner',
    suggestion: 'accepted',
    placement: index % 3 === 0 ? 'roadmap' : 'backlog',
    isTask: false,
    revision: 1,
    createdAt: now,
    updatedAt: now,
  });
  const tops = [];
  for (let index = 0; index < topLevel; index += 1) tops.push(entry(index, null, index));
  state.entries.push(...tops);
  const perTop = Math.floor((count - topLevel) / topLevel);
  let index = topLevel;
  tops.forEach((top, at) => {
    const children = at === tops.length - 1 ? count - index : perTop;
    for (let position = 0; position < children; position += 1) {
      // Every tenth roadmap child is a task, so there are forecasts to make.
      const isTask = top.placement === 'roadmap' && position % 10 === 0;
      state.entries.push({ ...entry(position, top.id, index), placement: top.placement, isTask });
      index += 1;
    }
  });
  for (let id = 1; id <= ACTIVITY_LIMIT; id += 1) {
    state.activity.push({
      id,
      projectId: project.id,
      entityId: count > 0 ? state.entries[id % count].id : project.id,
      kind: 'entry.renamed',
      actor: 'owner',
      text: `Renamed “Entry ${id}” to “Entry ${id}: tighten the onboarding flow”.`,
      createdAt: now,
    });
  }
  state.nextActivityId = ACTIVITY_LIMIT + 1;
  state.seq = ACTIVITY_LIMIT;
  return { state, project, collection, tops };
}

module.exports = { largeWorkspace };
