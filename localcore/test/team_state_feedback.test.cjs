'use strict';
// The Work requests of a conversation, as "team.state" carries them beside the overview: the application
// keeps an answer typed in the dock only while the state it loads still lists the request.
const { describe, it, coreInProcess, tempDirsRemovedAfter } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const { randomUUID } = require('node:crypto');
const { memberParams } = require('../test-support/team.cjs');

const dir = tempDirsRemovedAfter();

// A member's run waiting on the owner's answer in its conversation, with a second, quiet conversation.
function waitingRun() {
  let now = Date.parse('2025-03-03T09:00:00.000Z');
  const core = coreInProcess(dir(), { clock: () => new Date(now), agentStepMs: null });
  const project = core.ok('project.create', { name: 'Agents', timezone: 'Europe/Berlin' });
  const [collection] = core.ok('system.snapshot', { projectId: project.id }).collections;
  const step = (title, instructions = '') => ({ title, instructions, requireApproval: false, groupId: null, fields: [] });
  core.ok('workflow.save', { collectionId: collection.id, expectedRevision: collection.revision, groups: [], steps: [step('Build'), step('Ask', 'Which colour?'), step('Ship')] });
  const entry = core.ok('entry.create', { id: randomUUID(), collectionId: collection.id, title: 'Paint the door', parentId: null, beforeId: null, placement: 'backlog' });
  const { memberId } = core.ok('team.save', memberParams(project.id, { capabilities: ['project.read', 'work.execute'] }));
  const { conversationId } = core.ok('team.startTasks', {
    requestId: randomUUID().toUpperCase(),
    projectId: project.id,
    memberId,
    entries: [{ id: entry.id, expectedRevision: entry.revision }],
    instructions: '',
  });
  for (let index = 0; index < 4; index += 1) {
    now += 3000;
    core.agent.tick();
  }
  const other = core.ok('team.new', { memberId, conversationId }).id;
  return { core, memberId, conversationId, other };
}

const overviewOf = (core, conversationId) =>
  core.ok('team.overview', {}).members.flatMap((member) => member.conversations).find((conversation) => conversation.id === conversationId);

describe('Work requests in the conversation state', () => {
  it('lists exactly what the overview lists for the same conversation, in every form of the read', () => {
    const { core, memberId, conversationId, other } = waitingRun();
    const listed = overviewOf(core, conversationId).workFeedback;
    assert.deepEqual(listed.map((request) => [request.kind, request.question]), [['feedback', 'Which colour?']]);
    for (const params of [{ memberId, conversationId }, { memberId, conversationId, historyOnly: true }, { memberId, conversationId, before: 1 }]) {
      assert.deepEqual(core.ok('team.state', params).workFeedback, listed, JSON.stringify(params));
    }
    assert.deepEqual(core.ok('team.state', { memberId, conversationId: other }).workFeedback, [], 'another conversation of the member asks nothing');
    core.agent.stop();
    core.workspace.close();
  });

  it('drops the request from the state once it is answered', () => {
    const { core, memberId, conversationId } = waitingRun();
    const [request] = core.ok('team.state', { memberId, conversationId }).workFeedback;
    core.ok('team.send', { memberId, conversationId, text: `Feedback on ${request.title} (run ${request.runId}):\n${request.question}\n\nBlue` });
    assert.deepEqual(core.ok('team.state', { memberId, conversationId }).workFeedback, []);
    assert.deepEqual(overviewOf(core, conversationId).workFeedback, []);
    core.agent.stop();
    core.workspace.close();
  });
});
