'use strict';
// Renaming, grouping, ordering and deleting projects.
const { describe, it, after, tempDir, removeDir, CoreProcess, projectFixture, createEntry, coreInProcess } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { randomUUID } = require('node:crypto');
const { FakeTimers, memberParams } = require('../test-support/team.cjs');

function inProcess(dataDir, timers = new FakeTimers()) {
  const core = coreInProcess(dataDir, { clock: () => timers.clock(), agentStepMs: null, schedulerTimers: timers, loopStepMs: 1000 });
  core.dispatcher.teamTimers = timers;
  const { lines, call, ok } = core;
  const snapshot = (projectId) => ok('system.snapshot', projectId ? { projectId } : {});
  const stop = () => {
    core.scheduler.stop();
    core.agent.stop();
    core.workspace.close();
  };
  return { core, lines, call, ok, snapshot, stop, timers };
}

const names = (snapshot) => snapshot.projects.map((project) => project.name);

describe('project arrangement', () => {
  const folders = [];
  after(() => folders.forEach(removeDir));

  it('renames, groups and orders with revisions checked, and keeps the order after a restart', () => {
    const dataDir = tempDir();
    folders.push(dataDir);
    let t = inProcess(dataDir);
    const [a, b, c] = ['A', 'B', 'C'].map((name) => t.ok('project.create', { name, timezone: 'UTC' }));
    t.ok('project.reorder', { id: c.id, expectedRevision: 1, beforeId: a.id });
    t.ok('project.reorder', { id: a.id, expectedRevision: 1, beforeId: null });
    assert.deepEqual(names(t.snapshot()), ['C', 'B', 'A']);
    assert.match(t.call('project.rename', { id: b.id, expectedRevision: 7, name: 'X' }).error.message, /changed elsewhere/);
    t.ok('project.rename', { id: b.id, expectedRevision: 1, name: 'Beta' });
    const group = t.ok('projectGroup.save', { name: 'Clients' });
    const other = t.ok('projectGroup.save', { name: 'Labs' });
    t.ok('projectGroup.reorder', { id: other.id, expectedRevision: other.revision, beforeId: group.id });
    const beta = t.snapshot().projects.find((project) => project.id === b.id);
    t.ok('project.group', { id: b.id, expectedRevision: beta.revision, groupId: group.id });
    assert.equal(t.snapshot().projects.find((project) => project.id === b.id).groupId, group.id);
    const current = t.snapshot().projectGroups.find((item) => item.id === group.id);
    t.ok('projectGroup.remove', { id: group.id, expectedRevision: current.revision });
    let after = t.snapshot();
    assert.equal(after.projects.find((project) => project.id === b.id).groupId, undefined, 'its projects are ungrouped at once');
    assert.deepEqual(after.projectGroups.map((item) => item.name), ['Labs']);
    t.stop();
    t = inProcess(dataDir);
    after = t.snapshot();
    assert.deepEqual(names(after), ['C', 'Beta', 'A']);
    assert.deepEqual(after.projectGroups.map((item) => item.name), ['Labs']);
    t.stop();
  });

  it('removes what the preview counted and nothing else, and refuses when the counts are stale', () => {
    const dataDir = tempDir();
    folders.push(dataDir);
    const t = inProcess(dataDir, new FakeTimers(Date.parse('2025-03-07T07:58:30Z')));
    const doomed = t.ok('project.create', { name: 'Doomed', timezone: 'Europe/Berlin' });
    const kept = t.ok('project.create', { name: 'Kept', timezone: 'UTC' });
    const { memberId } = t.ok('team.save', memberParams(doomed.id));
    t.ok('team.save', memberParams(kept.id));
    const [features] = t.snapshot(doomed.id).collections;
    t.ok('entry.create', { id: randomUUID(), collectionId: features.id, title: 'One', parentId: null, beforeId: null, placement: 'backlog' });
    t.ok('schedule.save', { projectId: doomed.id, title: 'Loop', notes: '', recurrence: 'daily', localTime: '09:00', startDate: '2025-03-03', weekday: 1, enabled: true, targets: [], notificationPolicy: 'attention', assignedMemberId: null });

    const params = { id: doomed.id, expectedRevision: 1, confirmation: 'Doomed', draftEntryIds: [] };
    assert.match(t.call('project.remove', params).error.message, /Check again/, 'nothing counted since start');
    const preview = t.ok('project.deletion', { projectId: doomed.id });
    assert.deepEqual(preview.counts, { collections: 3, entries: 1, tasks: 0, conversations: 1, members: 1, schedules: 1 });
    t.timers.advance(2 * 60 * 1000); // the loop falls due between the preview and the removal
    assert.equal(t.snapshot(doomed.id).occurrences.length, 1);
    assert.match(t.call('project.remove', params).error.message, /Check again/);
    t.ok('project.deletion', { projectId: doomed.id });
    assert.match(t.call('project.remove', { ...params, confirmation: 'doomed' }).error.message, /exactly/);
    const removed = t.ok('project.remove', params);
    assert.deepEqual(removed.memberIds, [memberId]);
    const after = t.snapshot();
    assert.deepEqual(names(after), ['Kept']);
    assert.equal(t.ok('team.list', { projectId: kept.id }).members.length >= 1, true, 'other projects keep their members');
    assert.equal(t.core.workspace.state.teamMembers.some((member) => member.id === memberId), false);
    assert.equal(t.core.workspace.state.occurrences.length, 0);
    t.stop();
  });
});

describe('deleting on the real core', () => {
  it('deletes a project after its preview', async () => {
    const core = new CoreProcess();
    try {
      const fixture = await projectFixture(core, 'Old');
      const keep = await core.ok('project.create', { name: 'Keep', timezone: 'UTC' });
      await createEntry(core, fixture.features, 'Idea');
      const preview = await core.ok('project.deletion', { projectId: fixture.project.id });
      assert.equal(preview.counts.entries, 1);
      const result = await core.ok('project.remove', { id: fixture.project.id, expectedRevision: 1, confirmation: 'Old', draftEntryIds: ['x'] });
      assert.deepEqual(result, { draftEntryIds: [], memberIds: [] });
      const snapshot = await core.snapshot();
      assert.deepEqual(snapshot.projects.map((project) => project.id), [keep.id]);
    } finally {
      await core.stop();
      removeDir(core.dataDir);
    }
  });
});
