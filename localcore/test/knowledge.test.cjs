'use strict';
const { describe, it, tempDirsRemovedAfter } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { teamCore, teamCoreWithMember, memberParams } = require('../test-support/team.cjs');

function spacesOf(t) {
  return t.ok('team.knowledge.spaces');
}

function save(t, params) {
  return t.ok('team.knowledge.save', { folder: '', body: '', sourceUrl: '', ...params });
}

describe('knowledge libraries', () => {
  const fresh = tempDirsRemovedAfter();

  it('keeps a library per project and per member, and one organization library on request', () => {
    const { t, projectId, memberId } = teamCoreWithMember(fresh());
    const first = spacesOf(t);
    assert.deepEqual(first.spaces.map((space) => space.scope).sort(), ['member', 'project']);
    const project = first.spaces.find((space) => space.scope === 'project');
    const own = first.spaces.find((space) => space.scope === 'member');
    assert.equal(project.projectId, projectId);
    assert.equal(typeof project.membershipVersion, 'string');
    assert.equal(own.memberId, memberId);
    assert.deepEqual(own.grants, [{ memberId, access: 'write' }]);
    assert.deepEqual(first.members.map((member) => member.id), [memberId]);
    assert.equal(first.members[0].projectName, 'Website');
    assert.equal(first.projects.length, 1);

    const organization = t.ok('team.knowledge.createOrganization');
    assert.equal(organization.scope, 'organization');
    assert.match(t.call('team.knowledge.createOrganization').error.message, /already exists/);
    assert.equal(spacesOf(t).spaces.filter((space) => space.scope === 'organization').length, 1);

    // A project's membership version follows its members.
    t.ok('team.save', memberParams(projectId, { name: 'Designer' }));
    const after = spacesOf(t).spaces.find((space) => space.id === project.id);
    assert.notEqual(after.membershipVersion, project.membershipVersion);
    assert.equal(spacesOf(t).spaces.filter((space) => space.scope === 'member').length, 2);
  });

  it('searches every word in title, folder or body, ignoring case and accents, newest first, in pages', () => {
    const t = teamCore(fresh());
    const { id: spaceId } = t.ok('team.knowledge.createOrganization');
    const made = [];
    for (let index = 0; index < 7; index += 1) {
      t.timers.advance(1000);
      made.push(save(t, { spaceId, title: `Note ${index}`, folder: index % 2 ? 'Taxes/2026' : '', body: index === 3 ? 'Le résumé du CAFÉ' : 'plain' }));
    }
    const search = (query, offset = 0, limit = 3, deleted = false) => t.ok('team.knowledge.search', { spaceId, query, deleted, offset, limit });
    const page = search('');
    assert.deepEqual(page.documents.map((doc) => doc.title), ['Note 6', 'Note 5', 'Note 4']);
    assert.equal(page.nextOffset, 3);
    assert.equal(page.documents[0].body, undefined, 'no body in results');
    assert.equal(typeof page.documents[0].excerpt, 'string');
    assert.deepEqual(search('', 6).documents.map((doc) => doc.title), ['Note 0']);
    assert.equal(search('', 6).nextOffset, undefined);
    const table = [
      ['resume cafe', ['Note 3']],
      ['RÉSUMÉ', ['Note 3']],
      ['taxes note', ['Note 5', 'Note 3', 'Note 1']],
      ['taxes missing', []],
      ['  ', ['Note 6', 'Note 5', 'Note 4']],
    ];
    for (const [query, titles] of table) assert.deepEqual(search(query).documents.map((doc) => doc.title), titles, query);
    assert.deepEqual(search('', 0, 3, true).documents, []);
  });

  it('keeps every save, trash and restore as a revision and reads a document as it stood', () => {
    const t = teamCore(fresh());
    const { id: spaceId } = t.ok('team.knowledge.createOrganization');
    const doc = save(t, { spaceId, title: 'Plan', body: 'first' });
    assert.equal(doc.revision, 1);
    const edited = save(t, { spaceId, id: doc.id, expectedRevision: 1, title: 'Plan', body: 'second' });
    assert.equal(edited.revision, 2);
    const stale = t.call('team.knowledge.save', { spaceId, id: doc.id, expectedRevision: 1, title: 'Plan', folder: '', body: 'lost?', sourceUrl: '' });
    assert.match(stale.error.message, /changed elsewhere/);
    assert.match(t.call('team.knowledge.save', { spaceId, title: '  ', folder: '', body: '', sourceUrl: '' }).error.message, /title/);

    const trashed = t.ok('team.knowledge.trash', { id: doc.id, expectedRevision: 2 });
    assert.equal(typeof trashed.deletedAt, 'string');
    assert.match(t.call('team.knowledge.trash', { id: doc.id, expectedRevision: 3 }).error.message, /already in the Trash/);
    assert.match(t.call('team.knowledge.restore', { id: doc.id, expectedRevision: 2 }).error.message, /changed elsewhere/);
    assert.equal(t.ok('team.knowledge.search', { spaceId, query: '', deleted: true, offset: 0, limit: 50 }).documents.length, 1);
    const restored = t.ok('team.knowledge.restore', { id: doc.id, expectedRevision: 3 });
    assert.equal(restored.deletedAt, undefined);
    assert.match(t.call('team.knowledge.restore', { id: doc.id, expectedRevision: 4 }).error.message, /not in the Trash/);

    const history = t.ok('team.knowledge.history', { id: doc.id, offset: 0, limit: 50 });
    assert.deepEqual(history.history.map((item) => item.revision), [4, 3, 2, 1]);
    assert.equal(typeof history.history[1].deletedAt, 'string');
    assert.equal(history.history[0].deletedAt, undefined);
    assert.equal(t.ok('team.knowledge.read', { id: doc.id, revision: 1 }).body, 'first');
    assert.equal(t.ok('team.knowledge.read', { id: doc.id, revision: 3 }).deletedAt, trashed.deletedAt);
    assert.equal(t.ok('team.knowledge.read', { id: doc.id }).body, 'second');
    assert.match(t.call('team.knowledge.read', { id: doc.id, revision: 9 }).error.message, /not kept/);
  });

  it('pages a long history', () => {
    const t = teamCore(fresh());
    const { id: spaceId } = t.ok('team.knowledge.createOrganization');
    let doc = save(t, { spaceId, title: 'Log' });
    for (let index = 2; index <= 60; index += 1) doc = save(t, { spaceId, id: doc.id, expectedRevision: doc.revision, title: 'Log', body: `${index}` });
    const first = t.ok('team.knowledge.history', { id: doc.id, offset: 0, limit: 50 });
    assert.equal(first.history.length, 50);
    assert.equal(first.nextOffset, 50);
    const second = t.ok('team.knowledge.history', { id: doc.id, offset: 50, limit: 50 });
    assert.deepEqual(second.history.map((item) => item.revision), [10, 9, 8, 7, 6, 5, 4, 3, 2, 1]);
    assert.equal(second.nextOffset, undefined);
  });

  it('configures a library at its revision and membership version, dropping grants of members who are gone', () => {
    const { t, projectId, memberId } = teamCoreWithMember(fresh());
    const project = spacesOf(t).spaces.find((space) => space.scope === 'project');
    const base = { id: project.id, expectedRevision: project.revision, name: 'Website docs', membershipVersion: project.membershipVersion };
    const configured = t.ok('team.knowledge.configure', {
      ...base,
      grants: [
        { memberId, access: 'write' },
        { memberId: 'gone-member', access: 'read' },
        { memberId, access: 'read' },
      ],
    });
    assert.deepEqual(configured.grants, [{ memberId, access: 'read' }], 'the last grant wins, unknown members are dropped');
    assert.equal(configured.name, 'Website docs');
    assert.match(t.call('team.knowledge.configure', { ...base, grants: [] }).error.message, /changed elsewhere/);
    const now = spacesOf(t).spaces.find((space) => space.id === project.id);
    t.ok('team.save', memberParams(projectId, { name: 'Designer' }));
    const refused = t.call('team.knowledge.configure', { id: now.id, expectedRevision: now.revision, name: 'x', grants: [], membershipVersion: now.membershipVersion });
    assert.match(refused.error.message, /members changed/);
    assert.match(t.call('team.knowledge.configure', { id: now.id, expectedRevision: now.revision, name: ' ', grants: [] }).error.message, /name/);
    assert.match(t.call('team.knowledge.configure', { id: now.id, expectedRevision: now.revision, name: 'x', grants: [{ memberId, access: 'all' }] }).error.message, /access level/);
  });

  it('lets a member list the documents it may read, as links that resolve, trashed ones too', () => {
    const { t, projectId, memberId } = teamCoreWithMember(fresh());
    const { id: organization } = t.ok('team.knowledge.createOrganization');
    const project = spacesOf(t).spaces.find((space) => space.scope === 'project');
    const shared = save(t, { spaceId: organization, title: 'Handbook' });
    const local = save(t, { spaceId: project.id, title: 'Runbook' });
    const ask = () => {
      t.ok('team.send', { memberId, text: 'Which docs can you read?' });
      t.timers.advance(10000);
      const state = t.ok('team.state', { memberId });
      return state.messages.filter((message) => message.kind === 'agentMessage').at(-1).text;
    };
    let reply = ask();
    assert.match(reply, new RegExp(`kelm://knowledge/${local.id}`), 'a project member reads its project library');
    assert.doesNotMatch(reply, new RegExp(shared.id), 'the organization library needs a grant');
    const current = spacesOf(t).spaces.find((space) => space.id === organization);
    t.ok('team.knowledge.configure', { id: organization, expectedRevision: current.revision, name: current.name, grants: [{ memberId, access: 'read' }] });
    const projectNow = spacesOf(t).spaces.find((space) => space.id === project.id);
    t.ok('team.knowledge.configure', { id: project.id, expectedRevision: projectNow.revision, name: projectNow.name, grants: [{ memberId, access: 'none' }], membershipVersion: projectNow.membershipVersion });
    reply = ask();
    assert.match(reply, new RegExp(`\\[Handbook\\]\\(kelm://knowledge/${shared.id}\\)`));
    assert.doesNotMatch(reply, new RegExp(local.id), 'a grant of "none" overrides project membership');

    t.ok('team.knowledge.trash', { id: shared.id, expectedRevision: 1 });
    assert.deepEqual(t.ok('system.resolveLink', { kind: 'knowledge', id: shared.id }), { kind: 'knowledge', id: shared.id });
    assert.equal(t.ok('system.resolveLink', { kind: 'knowledge', id: local.id }).projectId, projectId);
    assert.match(t.call('system.resolveLink', { kind: 'knowledge', id: 'missing' }).error.message, /no longer exists/);
  });

  it('keeps libraries, documents and revisions across a restart', () => {
    const dir = fresh();
    const first = teamCore(dir);
    const { id: spaceId } = first.ok('team.knowledge.createOrganization');
    const doc = save(first, { spaceId, title: 'Kept', folder: 'A', body: 'body' });
    save(first, { spaceId, id: doc.id, expectedRevision: 1, title: 'Kept', folder: 'A', body: 'body 2' });
    first.core.agent.stop();
    first.core.workspace.close();
    const second = teamCore(dir);
    assert.equal(second.ok('team.knowledge.read', { id: doc.id }).body, 'body 2');
    assert.equal(second.ok('team.knowledge.read', { id: doc.id, revision: 1 }).body, 'body');
    assert.equal(spacesOf(second).spaces.filter((space) => space.scope === 'organization').length, 1);
    second.core.workspace.close();
  });

  it('removes a member’s library with the member', () => {
    const { t, memberId } = teamCoreWithMember(fresh());
    const own = spacesOf(t).spaces.find((space) => space.memberId === memberId);
    save(t, { spaceId: own.id, title: 'Private' });
    t.ok('team.remove', { memberId, expectedRevision: t.ok('team.overview').members[0].revision ?? 1 });
    assert.equal(spacesOf(t).spaces.some((space) => space.id === own.id), false);
  });
});
