'use strict';
// A data folder with tracked work, written through the core's own storage
// (the core itself has no way to start runs): three projects, two of them in
// a project group, task runs in every state the Work views tell apart, steps
// in groups, a pending approval, a failed step, a task closed by hand and
// queued sessions. Leases are set around `now`, so the running run stays
// running for a year and the stale one is stale at once.
//
//   node localcore/test-support/work.cjs FOLDER   writes the folder for a manual look

const fs = require('node:fs');
const path = require('node:path');
const storage = require('../lib/storage.cjs');
const { FILE_NAME, emptyState } = require('../lib/workspace.cjs');

const MEMBER = '3f2a9c1e-5b7d-4e80-9a61-0c4d2b8e7f15';
const ids = {
  group: 'a0000000-0000-4000-8000-000000000001',
  website: 'a0000000-0000-4000-8000-000000000010',
  mobile: 'a0000000-0000-4000-8000-000000000020',
  docs: 'a0000000-0000-4000-8000-000000000030',
  backlog: 'a0000000-0000-4000-8000-000000000011',
  review: 'a0000000-0000-4000-8000-000000000012',
  ideas: 'a0000000-0000-4000-8000-000000000021',
  guides: 'a0000000-0000-4000-8000-000000000031',
};

function shifted(now, minutes) {
  return new Date(Date.parse(now) + minutes * 60000).toISOString();
}

function workFixture({ now = new Date().toISOString() } = {}) {
  const state = emptyState(now);
  state.projectGroups.push({ id: ids.group, name: 'Clients', position: 0, revision: 1 });
  const project = (id, name, groupId) => ({
    id,
    name,
    timezone: 'Europe/Berlin',
    createdAt: now,
    revision: 1,
    ...(groupId ? { groupId } : {}),
  });
  state.projects.push(project(ids.website, 'Website', ids.group), project(ids.mobile, 'Mobile', ids.group), project(ids.docs, 'Docs'));
  const collection = (id, projectId, name, position) => ({
    id,
    projectId,
    name,
    position,
    dailyLimit: 3,
    noDailyLimit: false,
    roadmapMode: 'list',
    revision: 1,
  });
  state.collections.push(
    collection(ids.backlog, ids.website, 'Backlog', 0),
    collection(ids.review, ids.website, 'Review board', 1),
    collection(ids.ideas, ids.mobile, 'Ideas', 0),
    collection(ids.guides, ids.docs, 'Guides', 0),
  );
  state.selectedProjectId = ids.website;

  let counter = 0;
  const nextId = (prefix) => {
    counter += 1;
    return `${prefix}${String(counter).padStart(12, '0')}`;
  };
  const session = () => `kelm://team/${MEMBER}/${nextId('c0000000-0000-4000-8000-')}`;

  // One task entry and run each; `minutesAgo` orders the list, newest first.
  const run = (name, collectionId, title, minutesAgo, fields = {}) => {
    const entryId = nextId('e0000000-0000-4000-8000-');
    state.entries.push({
      id: entryId,
      collectionId,
      position: counter,
      title,
      notes: '',
      origin: 'human',
      creatorId: 'owner',
      suggestion: 'accepted',
      placement: 'roadmap',
      isTask: true,
      revision: 1,
      createdAt: now,
      updatedAt: now,
    });
    const record = {
      id: nextId('b0000000-0000-4000-8000-'),
      entryId,
      collectionId,
      title,
      status: 'active',
      actorId: MEMBER,
      actorName: 'Codex Agent',
      startedAt: shifted(now, -600),
      updatedAt: shifted(now, -minutesAgo),
      checkpoint: `Checkpoint of ${name}`,
      nextAction: '',
      statusSince: shifted(now, -minutesAgo),
      sessionUrl: session(),
      revision: 1,
      ...fields,
    };
    state.runs.push(record);
    return record;
  };
  const step = (owner, position, title, status, extra = {}) => {
    const record = {
      id: nextId('d0000000-0000-4000-8000-'),
      runId: owner.id,
      position,
      title,
      instructions: '',
      status,
      outcome: '',
      fields: [],
      outputs: {},
      ...extra,
    };
    state.runSteps.push(record);
    return record;
  };
  const group = (owner, title, position) => {
    const record = { id: nextId('f0000000-0000-4000-8000-'), runId: owner.id, title, position };
    state.runGroups.push(record);
    return record;
  };

  const running = run('running', ids.backlog, 'Build the pricing page', 5, {
    claimExpiresAt: shifted(now, 365 * 24 * 60),
    nextAction: 'Wire the checkout button',
  });
  const build = group(running, 'Build', 0);
  step(running, 1, 'Plan the layout', 'completed', { groupId: build.id });
  step(running, 2, 'Write the components', 'active', { groupId: build.id });
  step(running, 3, 'Ship it', 'pending');

  const approval = run('approval', ids.review, 'Design review of the landing page', 10, {
    claimExpiresAt: shifted(now, 365 * 24 * 60),
  });
  const quality = group(approval, 'Quality', 0);
  step(approval, 1, 'Draft the copy', 'completed', { groupId: quality.id });
  const decision = step(approval, 2, 'Owner approval', 'active', { groupId: quality.id, requireApproval: true });
  decision.approval = {
    id: nextId('aa000000-0000-4000-8000-'),
    runId: approval.id,
    stepId: decision.id,
    status: 'pending',
    completion: 'completed',
    summary: 'The copy is ready for review.',
    sessionUrl: approval.sessionUrl,
    submittedBy: 'Codex Agent',
    submittedAt: shifted(now, -10),
    outputs: {},
    comment: '',
  };

  const stale = run('stale', ids.backlog, 'Migrate the blog', 20, { claimExpiresAt: shifted(now, -60) });
  step(stale, 1, 'Export the posts', 'active');

  const failed = run('failed', ids.review, 'Fix the broken links', 30, { claimExpiresAt: shifted(now, 365 * 24 * 60) });
  step(failed, 1, 'Crawl the site', 'completed');
  step(failed, 2, 'Check the redirects', 'failed', { outcome: 'Two redirects loop.' });
  step(failed, 3, 'Report', 'pending');

  const ready = run('ready', ids.ideas, 'Offline mode', 40);
  step(ready, 1, 'Research the storage', 'skipped');
  step(ready, 2, 'Prototype', 'pending');

  run('needs input', ids.ideas, 'Push notifications', 50, { status: 'waiting' });
  run('external', ids.ideas, 'App store listing', 60, { status: 'waiting', waitingFor: 'external' });
  run('blocked', ids.guides, 'Install guide', 70, { status: 'blocked', nextAction: 'Needs the release build' });
  const completed = run('completed', ids.guides, 'API reference', 80, { status: 'completed' });
  step(completed, 1, 'Write it', 'completed');
  run('closed', ids.backlog, 'Retire the old theme', 90, {
    status: 'completed',
    closedAt: shifted(now, -90),
    closedBy: 'Owner',
    closureNote: 'Done by hand',
  });
  run('cancelled', ids.guides, 'Translate the docs', 100, { status: 'cancelled', sessionUrl: 'https://example.com/session/cancelled' });

  const queued = (title, collectionId, collectionName, projectId, queueState, detail, minutesAgo) => {
    const entryId = nextId('e0000000-0000-4000-8000-');
    state.queued.push({
      id: entryId,
      title,
      collectionId,
      collectionName,
      projectId,
      actorName: 'Codex Agent',
      memberId: MEMBER,
      conversationId: nextId('c0000000-0000-4000-8000-'),
      state: queueState,
      detail,
      createdAt: shifted(now, -minutesAgo),
    });
  };
  queued('Review the onboarding emails', ids.backlog, 'Backlog', ids.website, 'attention', 'The session asked a question.', 3);
  queued('Dark mode', ids.ideas, 'Ideas', ids.mobile, 'stopped', 'Stopped by the owner.', 15);
  queued('Glossary', ids.guides, 'Guides', ids.docs, 'queued', 'Waits for a free agent.', 25);
  return { state, ids, member: MEMBER };
}

// Writes the fixture as the core's snapshot file in `dataDir`.
function writeWorkFixture(dataDir, options = {}) {
  const fixture = workFixture(options);
  storage.ensureDir(dataDir);
  storage.writeFileAtomic(path.join(dataDir, FILE_NAME), JSON.stringify(fixture.state));
  return fixture;
}

module.exports = { workFixture, writeWorkFixture };

if (require.main === module) {
  const dataDir = process.argv[2];
  if (!dataDir) {
    process.stderr.write('usage: node work.cjs FOLDER\n');
    process.exit(2);
  }
  if (fs.existsSync(path.join(dataDir, FILE_NAME))) {
    process.stderr.write(`${dataDir} already holds a workspace; choose an empty folder.\n`);
    process.exit(1);
  }
  writeWorkFixture(path.resolve(dataDir));
}
