'use strict';
// The Chief of Staff's turns are the organization's usage: listed in a row of their own after the projects,
// never under a project, and counted in the period's totals.
const { describe, it, tempDirsRemovedAfter } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { teamCore, memberParams } = require('../test-support/team.cjs');

const dir = tempDirsRemovedAfter();

describe('usage of the organization', () => {
  it('books the Chief of Staff’s turns to the organization and a member’s to its project', () => {
    const t = teamCore(dir());
    const website = t.ok('project.create', { name: 'Website', timezone: 'UTC' });
    t.ok('project.create', { name: 'Tablet App', timezone: 'UTC' });
    const { memberId } = t.ok('team.save', memberParams(website.id, { name: 'Ada' }));
    const { repositoryPath } = t.ok('team.chief.defaults', {});
    const { memberId: chiefId } = t.ok('team.save', memberParams(null, { role: 'chief_of_staff', name: 'Chief of Staff', repositoryPath }));
    const dashboard = () => t.ok('team.usage.dashboard', { days: 7, timezone: 'UTC' });
    assert.deepEqual(dashboard().projects.map((row) => row.name), ['Website', 'Tablet App'], 'no organization row without its usage');

    t.ok('team.send', { memberId: chiefId, text: 'What should we do first?' });
    t.timers.advance(20000);
    let result = dashboard();
    assert.deepEqual(result.projects.map((row) => row.name), ['Website', 'Tablet App', 'Organization']);
    const organization = result.projects.at(-1);
    assert.equal(organization.projectId, undefined);
    assert.equal(organization.removed, false);
    assert.ok(organization.root.totalTokens > 0);
    assert.equal(result.projects[0].root.totalTokens + result.projects[1].root.totalTokens, 0, 'no project is charged for the Chief of Staff');
    assert.equal(result.summary.root.totalTokens, organization.root.totalTokens);

    t.ok('team.send', { memberId, text: 'What should we do first?' });
    t.timers.advance(20000);
    result = dashboard();
    assert.equal(result.projects.at(-1).root.totalTokens, organization.root.totalTokens);
    assert.ok(result.projects[0].root.totalTokens > 0);
    assert.equal(result.projects[1].root.totalTokens, 0);
    t.core.workspace.close();
  });
});
