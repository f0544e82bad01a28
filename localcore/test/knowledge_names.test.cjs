'use strict';
// A project's or a member's library is named by the project or member as it is now, unless the owner gave
// the library a name of its own.
const { describe, it, tempDirsRemovedAfter } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { teamCoreWithMember, memberParams } = require('../test-support/team.cjs');

const dir = tempDirsRemovedAfter();

function spaces(t) {
  return t.ok('team.knowledge.spaces').spaces;
}

function projectLibrary(t, projectId) {
  return spaces(t).find((space) => space.scope === 'project' && space.projectId === projectId);
}

function memberLibrary(t, memberId) {
  return spaces(t).find((space) => space.scope === 'member' && space.memberId === memberId);
}

function renameProject(t, projectId, name) {
  const project = t.ok('system.snapshot', { projectId }).projects.find((candidate) => candidate.id === projectId);
  t.ok('project.rename', { id: projectId, expectedRevision: project.revision, name });
}

describe('library names', () => {
  it('follow a renamed project and a renamed member', () => {
    const { t, projectId, memberId } = teamCoreWithMember(dir());
    const before = projectLibrary(t, projectId);
    assert.equal(before.name, 'Website');
    renameProject(t, projectId, 'Company Website');
    const after = projectLibrary(t, projectId);
    assert.equal(after.name, 'Company Website');
    assert.ok(after.revision > before.revision, 'an access sheet opened on the old name is refused as stale');

    const member = t.ok('team.list', { projectId }).members.find((candidate) => candidate.id === memberId);
    t.ok('team.save', { ...memberParams(projectId, { name: 'Site Engineer' }), id: memberId, expectedRevision: member.revision });
    assert.equal(memberLibrary(t, memberId).name, 'Site Engineer');
  });

  it('keep a name the owner gave the library, and follow again once the owner gives the project’s back', () => {
    const { t, projectId } = teamCoreWithMember(dir());
    const configure = (name) => {
      const library = projectLibrary(t, projectId);
      t.ok('team.knowledge.configure', { id: library.id, expectedRevision: library.revision, name, grants: [], membershipVersion: library.membershipVersion });
    };
    configure('Web handbook');
    renameProject(t, projectId, 'Company Website');
    assert.equal(projectLibrary(t, projectId).name, 'Web handbook');
    configure('Company Website');
    renameProject(t, projectId, 'Website 2');
    assert.equal(projectLibrary(t, projectId).name, 'Website 2');
  });
});
