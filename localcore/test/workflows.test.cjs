'use strict';
const { describe, it, before, after, CoreProcess, removeDir, projectFixture } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { randomUUID } = require('node:crypto');
const { records, checkRecord } = require('../test-support/records.cjs');

// What the steps editor sends: the stored steps and groups, as it loaded them.
function storedWorkflow(snapshot, collectionId) {
  const steps = snapshot.steps.filter((step) => step.collectionId === collectionId).sort((a, b) => a.position - b.position);
  const groups = snapshot.groups.filter((group) => group.collectionId === collectionId);
  const named = [];
  for (const step of steps) if (step.groupId && !named.includes(step.groupId)) named.push(step.groupId);
  return {
    groups: named.map((id) => ({ id, title: groups.find((group) => group.id === id).title })),
    steps: steps.map((step) => ({
      id: step.id,
      title: step.title,
      instructions: step.instructions,
      requireApproval: step.requireApproval === true,
      groupId: step.groupId ?? null,
      fields: step.fields,
    })),
  };
}

const newStep = (title, extra = {}) => ({ title, instructions: '', requireApproval: false, groupId: null, fields: [], ...extra });
const field = (label, type, options = []) => ({ id: randomUUID(), label, type, required: false, options });

// The stored steps of a collection as "group/title" lines, in order.
function outline(snapshot, collectionId) {
  const titles = new Map(snapshot.groups.map((group) => [group.id, group.title]));
  return snapshot.steps
    .filter((step) => step.collectionId === collectionId)
    .sort((a, b) => a.position - b.position)
    .map((step) => (step.groupId ? `${titles.get(step.groupId)}/${step.title}` : step.title));
}

const collectionIn = (snapshot, id) => snapshot.collections.find((collection) => collection.id === id);

let core;
let fixture;
before(async () => {
  core = new CoreProcess();
  fixture = await projectFixture(core, 'Website');
});
after(async () => {
  await core.stop();
  removeDir(core.dataDir);
});

async function save(collectionId, workflow) {
  const snapshot = await core.snapshot(fixture.project.id);
  return core.ok('workflow.save', { collectionId, expectedRevision: collectionIn(snapshot, collectionId).revision, ...workflow });
}

describe('workflow.save', () => {
  it('stores steps in order, gives new steps ids, keeps the group ids it is sent and raises the revision by one', async () => {
    const { features } = fixture;
    const review = randomUUID();
    const events = core.events.length;
    const result = await core.ok('workflow.save', {
      collectionId: features.id,
      expectedRevision: features.revision,
      groups: [{ id: review, title: ' Review ' }],
      steps: [
        newStep('Plan', { instructions: 'Outline the change.', fields: [field('Preview', 'link')] }),
        newStep('Check', { groupId: review, requireApproval: true, fields: [field('Result', 'select', ['Passed', 'Failed', 'Not run'])] }),
        newStep('Ship', { groupId: review }),
      ],
    });
    assert.equal(result.revision, features.revision + 1);
    await core.eventsReach(events + 1);
    assert.deepEqual(core.events.slice(events), [{ event: 'changed' }]);

    const snapshot = await core.snapshot(fixture.project.id);
    checkRecord(records.Snapshot, snapshot);
    assert.equal(collectionIn(snapshot, features.id).revision, features.revision + 1);
    assert.deepEqual(outline(snapshot, features.id), ['Plan', 'Review/Check', 'Review/Ship']);
    const [plan, check] = snapshot.steps.filter((step) => step.collectionId === features.id).sort((a, b) => a.position - b.position);
    assert.match(plan.id, /^[0-9a-f-]{36}$/);
    assert.equal(plan.groupId, undefined);
    assert.equal(plan.requireApproval, false);
    assert.equal(check.requireApproval, true);
    assert.deepEqual(check.fields[0].options, ['Passed', 'Failed', 'Not run']);
    assert.deepEqual(snapshot.groups.filter((group) => group.collectionId === features.id).map((group) => [group.id, group.title, group.position]), [[review, 'Review', 0]]);
  });

  it('raises the revision for a save that changes nothing, keeping every id', async () => {
    const before = await core.snapshot(fixture.project.id);
    const workflow = storedWorkflow(before, fixture.features.id);
    const result = await save(fixture.features.id, workflow);
    const after = await core.snapshot(fixture.project.id);
    assert.equal(result.revision, collectionIn(before, fixture.features.id).revision + 1);
    assert.deepEqual(storedWorkflow(after, fixture.features.id), workflow);
  });

  it('keeps stored ids across edits and removes the steps and groups no longer sent', async () => {
    const before = await core.snapshot(fixture.project.id);
    const workflow = storedWorkflow(before, fixture.features.id);
    const [plan, , ship] = workflow.steps;
    await save(fixture.features.id, { groups: [], steps: [{ ...ship, title: 'Release', groupId: null }, plan] });
    const after = await core.snapshot(fixture.project.id);
    assert.deepEqual(outline(after, fixture.features.id), ['Release', 'Plan']);
    assert.deepEqual(storedWorkflow(after, fixture.features.id).steps.map((step) => step.id), [ship.id, plan.id]);
    assert.equal(after.groups.filter((group) => group.collectionId === fixture.features.id).length, 0);
  });

  describe('refuses, storing nothing', () => {
    const group = randomUUID();
    const cases = [
      ['a stale revision', (revision) => ({ expectedRevision: revision - 1, groups: [], steps: [newStep('A')] }), /were changed elsewhere\. Close the steps and open them again/],
      ['no steps', () => ({ groups: [], steps: [] }), /Add at least one step/],
      ['a blank step title', () => ({ groups: [], steps: [newStep('A'), newStep(' \n ')] }), /Enter a title for step 2/],
      ['a blank group title', () => ({ groups: [{ id: group, title: '  ' }], steps: [newStep('A', { groupId: group })] }), /Enter a title for group 1/],
      ['a group that is not listed', () => ({ groups: [], steps: [newStep('A', { groupId: group })] }), /Step 1 names a group that is not in the list/],
      [
        'a split group',
        () => ({ groups: [{ id: group, title: 'Review' }], steps: [newStep('A', { groupId: group }), newStep('B'), newStep('C', { groupId: group })] }),
        /steps of the group “Review” must stand together/,
      ],
      ['an unknown output type', () => ({ groups: [], steps: [newStep('A', { fields: [field('When', 'date')] })] }), /unknown type “date”\. Choose Link, Text, Selection or Checkbox/],
      ['an unknown step id', () => ({ groups: [], steps: [newStep('A', { id: randomUUID() })] }), /Step 1 no longer exists/],
      [
        'a group of another collection',
        () => ({ groups: [{ id: 'bugs-group', title: 'G' }], steps: [newStep('A', { groupId: 'bugs-group' })] }),
        /group belongs to another collection/,
        () => save(fixture.bugs.id, { groups: [{ id: 'bugs-group', title: 'G' }], steps: [newStep('B', { groupId: 'bugs-group' })] }),
      ],
    ];
    for (const [name, make, message, prepare] of cases) {
      it(name, async () => {
        const { improvements } = fixture;
        if (prepare) await prepare();
        const before = await core.snapshot(fixture.project.id);
        const revision = collectionIn(before, improvements.id).revision;
        const params = { collectionId: improvements.id, expectedRevision: revision, ...make(revision) };
        assert.match(await core.refusal('workflow.save', params), message);
        const after = await core.snapshot(fixture.project.id);
        assert.equal(collectionIn(after, improvements.id).revision, revision);
        assert.deepEqual(outline(after, improvements.id), outline(before, improvements.id));
      });
    }

    it("another collection's step id", async () => {
      const snapshot = await core.snapshot(fixture.project.id);
      const foreign = storedWorkflow(snapshot, fixture.features.id).steps[0];
      const params = { collectionId: fixture.improvements.id, expectedRevision: collectionIn(snapshot, fixture.improvements.id).revision, groups: [], steps: [foreign] };
      assert.match(await core.refusal('workflow.save', params), /Step 1 belongs to another collection's workflow/);
    });
  });
});

describe('shared workflows', () => {
  let project;
  let first;
  let second;
  let third;
  before(async () => {
    ({ project, features: first, bugs: second, improvements: third } = await projectFixture(core, 'Shared'));
  });
  const snapshot = () => core.snapshot(project.id);
  const library = (collectionId) => core.ok('workflow.library', { collectionId });

  it('lists no shared workflows and no link at first', async () => {
    const result = await library(first.id);
    assert.deepEqual(result, { linkedId: null, templates: [] });
  });

  it('creates a shared workflow from the steps and links the collection to it', async () => {
    const group = randomUUID();
    const result = await core.ok('workflow.template.create', {
      name: ' Release train ',
      workflow: {
        collectionId: first.id,
        expectedRevision: first.revision,
        groups: [{ id: group, title: 'Build' }],
        steps: [newStep('Code', { groupId: group }), newStep('Test', { groupId: group, requireApproval: true }), newStep('Ship')],
      },
    });
    const state = await snapshot();
    assert.equal(collectionIn(state, first.id).revision, first.revision + 1);
    assert.deepEqual(outline(state, first.id), ['Build/Code', 'Build/Test', 'Ship']);
    assert.deepEqual(await library(first.id), {
      linkedId: result.id,
      templates: [{ id: result.id, name: 'Release train', revision: 1, collections: [{ id: first.id, name: 'Features', projectName: 'Shared' }] }],
    });
    assert.equal((await library(second.id)).linkedId, null);
    assert.match(await core.refusal('workflow.template.create', { name: ' ', workflow: storedWorkflow(state, first.id) }), /Enter a name for the shared workflow/);
  });

  it('links a second collection with copies under its own ids, and copies a third independently', async () => {
    const [template] = (await library(first.id)).templates;
    await core.ok('workflow.template.apply', {
      collectionId: second.id,
      expectedRevision: second.revision,
      templateId: template.id,
      expectedTemplateRevision: template.revision,
      linked: true,
    });
    await core.ok('workflow.template.apply', {
      collectionId: third.id,
      expectedRevision: third.revision,
      templateId: template.id,
      expectedTemplateRevision: template.revision,
      linked: false,
    });
    const state = await snapshot();
    for (const collection of [second, third]) {
      assert.equal(collectionIn(state, collection.id).revision, collection.revision + 1);
      assert.deepEqual(outline(state, collection.id), ['Build/Code', 'Build/Test', 'Ship']);
    }
    const ids = (collectionId) => storedWorkflow(state, collectionId).steps.map((step) => step.id);
    assert.equal(new Set([...ids(first.id), ...ids(second.id), ...ids(third.id)]).size, 9);
    assert.equal(new Set(state.groups.map((group) => group.id)).size, state.groups.length);
    const listed = (await library(second.id)).templates[0].collections.map((use) => use.name);
    assert.deepEqual(listed, ['Bugs', 'Features']);
    assert.equal((await library(second.id)).linkedId, template.id);
    assert.equal((await library(third.id)).linkedId, null);
  });

  it('saves a shared edit into every linked collection, raising each revision, and leaves the copy alone', async () => {
    const before = await snapshot();
    const [template] = (await library(second.id)).templates;
    const workflow = storedWorkflow(before, second.id);
    workflow.steps[2].title = 'Ship it';
    workflow.steps.push(newStep('Announce', { fields: [field('Post', 'link')] }));
    const secondRevision = collectionIn(before, second.id).revision;
    await core.ok('workflow.template.save', {
      id: template.id,
      expectedTemplateRevision: template.revision,
      workflow: { collectionId: second.id, expectedRevision: secondRevision, ...workflow },
    });
    const after = await snapshot();
    for (const collection of [first, second]) {
      assert.equal(collectionIn(after, collection.id).revision, collectionIn(before, collection.id).revision + 1);
      assert.deepEqual(outline(after, collection.id), ['Build/Code', 'Build/Test', 'Ship it', 'Announce']);
    }
    assert.deepEqual(outline(after, third.id), ['Build/Code', 'Build/Test', 'Ship']);
    assert.equal(collectionIn(after, third.id).revision, collectionIn(before, third.id).revision);
    // The copies that remain keep their ids in every collection.
    for (const collection of [first, second]) {
      const kept = storedWorkflow(before, collection.id).steps.map((step) => step.id);
      assert.deepEqual(storedWorkflow(after, collection.id).steps.slice(0, 3).map((step) => step.id), kept);
    }
    assert.equal((await library(first.id)).templates[0].revision, template.revision + 1);

    // The revision it was saved against is stale now.
    assert.match(
      await core.refusal('workflow.template.save', {
        id: template.id,
        expectedTemplateRevision: template.revision,
        workflow: { collectionId: first.id, expectedRevision: collectionIn(after, first.id).revision, ...storedWorkflow(after, first.id) },
      }),
      /shared workflow “Release train” was changed elsewhere/,
    );
    assert.match(
      await core.refusal('workflow.save', { collectionId: first.id, expectedRevision: collectionIn(after, first.id).revision, ...storedWorkflow(after, first.id) }),
      /“Features” follows the shared workflow “Release train”\. Save the shared workflow, or unlink it first/,
    );
  });

  it('unlinks keeping the steps, and refuses to unlink an unlinked collection', async () => {
    const before = await snapshot();
    const revision = collectionIn(before, second.id).revision;
    await core.ok('workflow.template.unlink', { collectionId: second.id, expectedRevision: revision });
    const after = await snapshot();
    assert.equal(collectionIn(after, second.id).revision, revision + 1);
    assert.deepEqual(storedWorkflow(after, second.id), storedWorkflow(before, second.id));
    assert.equal((await library(second.id)).linkedId, null);
    assert.deepEqual((await library(first.id)).templates[0].collections.map((use) => use.name), ['Features']);
    assert.match(await core.refusal('workflow.template.unlink', { collectionId: second.id, expectedRevision: revision + 1 }), /“Bugs” is not linked to a shared workflow/);
    assert.match(await core.refusal('workflow.template.unlink', { collectionId: first.id, expectedRevision: 0 }), /changed elsewhere/);
  });

  it('keeps the library, links and steps across a restart', async () => {
    const before = await snapshot();
    const libraryBefore = await library(first.id);
    await core.stop();
    core = new CoreProcess({ dataDir: core.dataDir });
    const after = await core.snapshot(project.id);
    assert.deepEqual(after.steps, before.steps);
    assert.deepEqual(after.groups, before.groups);
    assert.deepEqual(await library(first.id), libraryBefore);
  });
});
