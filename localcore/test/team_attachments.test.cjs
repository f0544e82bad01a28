'use strict';
// Image files beside the workspace follow their records: written before the
// change that adds a record is saved, removed only after the change that
// drops it is, and files no record names are swept when the core starts.
const { describe, it, after, tempDir, removeDir, removedAfter } = require('../test-support/harness.cjs');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { teamCore, memberParams } = require('../test-support/team.cjs');

const PNG = Buffer.from('89504e470d0a1a0a0000000d4948445200000002000000030806000000', 'hex');

function setUp(dataDir = tempDir()) {
  const t = teamCore(dataDir);
  const project = t.ok('project.create', { name: 'Website', timezone: 'Europe/Berlin' });
  const { memberId } = t.ok('team.save', memberParams(project.id));
  const { conversationId } = t.ok('team.state', { memberId, historyOnly: true });
  const key = { memberId, conversationId };
  const files = () => {
    const folder = path.join(dataDir, 'attachments');
    return fs.existsSync(folder) ? fs.readdirSync(folder).sort() : [];
  };
  const drafts = () => t.ok('team.state', { ...key, historyOnly: true }).draftAttachments.map((image) => image.id);
  const attach = (name = 'shot.png') => t.ok('team.attachment.import', { ...key, dataBase64: PNG.toString('base64'), name });
  return { ...t, dataDir, key, files, drafts, attach };
}

// The next journal write fails as a full disk would.
function failNextSave(t, s) {
  const failing = t.mock.method(s.core.workspace.journal, 'append', () => {
    failing.mock.restore();
    throw Object.assign(new Error('no space left on device'), { code: 'ENOSPC' });
  });
}

describe('attached images on disk', () => {
  const fresh = removedAfter(setUp);

  it('keeps the file of an image whose removal could not be saved', (t) => {
    const s = fresh();
    const image = s.attach();
    failNextSave(t, s);
    const reply = s.call('team.attachment.remove', { ...s.key, attachmentId: image.id });
    assert.equal(reply.ok, false);
    assert.match(reply.error.message, /could not save the change/);
    assert.deepEqual(s.drafts(), [image.id]);
    assert.deepEqual(s.files(), [path.basename(image.path)], 'the record still has its file');
    assert.ok(fs.existsSync(image.path));
  });

  it('leaves no file behind for an import that could not be saved', (t) => {
    const s = fresh();
    const kept = s.attach('kept.png');
    failNextSave(t, s);
    const reply = s.call('team.attachment.import', { ...s.key, dataBase64: PNG.toString('base64'), name: 'lost.png' });
    assert.equal(reply.ok, false);
    assert.deepEqual(s.drafts(), [kept.id]);
    assert.deepEqual(s.files(), [path.basename(kept.path)]);
  });

  it('removes the file once the removal is saved, and announces the Team change', () => {
    const s = fresh();
    const [first, second] = [s.attach('one.png'), s.attach('two.png')];
    const before = s.events();
    s.ok('team.attachment.remove', { ...s.key, attachmentId: first.id });
    assert.ok(s.events() > before, 'team.changed follows the removal');
    assert.deepEqual(s.drafts(), [second.id]);
    assert.deepEqual(s.files(), [path.basename(second.path)]);
  });

  it('removes the images of a member that is removed', () => {
    const s = fresh();
    s.attach('one.png');
    s.attach('two.png');
    const { revision } = s.ok('team.list', { projectId: s.ok('system.snapshot', {}).projects[0].id }).members[0];
    s.ok('team.remove', { memberId: s.key.memberId, expectedRevision: revision });
    assert.deepEqual(s.files(), []);
  });

  it('sweeps files no record names when the core starts, and keeps the others', () => {
    const s = fresh();
    const image = s.attach();
    s.core.workspace.close();
    const folder = path.join(s.dataDir, 'attachments');
    fs.writeFileSync(path.join(folder, 'orphan.png'), PNG);
    fs.writeFileSync(path.join(folder, 'half-written.png.tmp-123'), PNG.subarray(0, 4));
    const again = teamCore(s.dataDir);
    try {
      assert.deepEqual(s.files(), [path.basename(image.path)]);
      assert.deepEqual(again.ok('team.state', { ...s.key, historyOnly: true }).draftAttachments.map((draft) => draft.id), [image.id]);
    } finally {
      again.core.workspace.close();
    }
  });
});
