'use strict';
// Images attached to a conversation's draft: checked to be PNG or JPEG,
// stored in the data folder, and listed as draft attachments until a message
// takes them.

const fs = require('node:fs');
const path = require('node:path');
const { randomUUID } = require('node:crypto');
const { CoreError } = require('./protocol.cjs');
const { requireString } = require('./params.cjs');
const storage = require('./storage.cjs');
const store = require('./team_store.cjs');
const { cutText } = require('./text.cjs');

const LARGEST = 10 * 1024 * 1024;
const PER_MESSAGE = 8;
const MESSAGE_TOTAL = 25 * 1024 * 1024;
const TOTAL_MESSAGE = 'Images in one message may total up to 25 MB.';

// Refuses images that together would make one message too large to send.
function requireMessageTotal(images, extra = 0) {
  const total = images.reduce((sum, image) => sum + image.byteCount, extra);
  if (total > MESSAGE_TOTAL) throw new CoreError(TOTAL_MESSAGE);
}

// Width and height from the PNG header or a JPEG frame marker; null for
// anything else.
function imageSize(bytes) {
  if (bytes.length >= 24 && bytes.readUInt32BE(0) === 0x89504e47 && bytes.toString('latin1', 12, 16) === 'IHDR') {
    return { mimeType: 'image/png', width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
  }
  if (bytes.length >= 4 && bytes[0] === 0xff && bytes[1] === 0xd8) {
    let at = 2;
    while (at + 9 < bytes.length) {
      if (bytes[at] !== 0xff) return null;
      const marker = bytes[at + 1];
      const length = bytes.readUInt16BE(at + 2);
      if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
        return { mimeType: 'image/jpeg', width: bytes.readUInt16BE(at + 7), height: bytes.readUInt16BE(at + 5) };
      }
      at += 2 + length;
    }
  }
  return null;
}

function importImage(ws, record, params) {
  const encoded = requireString(params, 'dataBase64');
  const name = cutText(requireString(params, 'name'), 200) || 'Image';
  if (!/^[A-Za-z0-9+/]*={0,2}$/.test(encoded)) throw new CoreError('The image could not be read. Choose a PNG or JPEG file up to 10 MB.');
  const bytes = Buffer.from(encoded, 'base64');
  const size = imageSize(bytes);
  if (bytes.length === 0 || bytes.length > LARGEST || !size || size.width < 1 || size.height < 1) {
    throw new CoreError('Only PNG and JPEG images up to 10 MB can be attached.');
  }
  const waiting = ws.state.teamAttachments.filter((attachment) => attachment.conversationId === record.id && attachment.messageSeq === undefined);
  if (waiting.length >= PER_MESSAGE) throw new CoreError(`A message can carry at most ${PER_MESSAGE} images.`);
  requireMessageTotal(waiting, bytes.length);
  const id = randomUUID();
  const folder = path.join(ws.dataDir, 'attachments');
  storage.ensureDir(folder);
  const file = path.join(folder, `${id}${size.mimeType === 'image/png' ? '.png' : '.jpg'}`);
  // The file is on disk before its record is, so a saved record never lacks
  // its file; a change that is not saved takes the file away again.
  storage.writeFileAtomic(file, bytes);
  const attachment = store.create(ws, 'teamAttachments', {
    id,
    conversationId: record.id,
    name,
    mimeType: size.mimeType,
    path: file,
    byteCount: bytes.length,
    width: size.width,
    height: size.height,
  });
  ws.onSettle({ undone: () => fs.rmSync(file, { force: true }) });
  return store.publicAttachment(attachment);
}

// Removes the files of records a change drops, once the change is on disk:
// until then a failed write would leave records whose files are gone.
function removeFilesAfter(ws, removed) {
  if (removed.length === 0) return;
  ws.onSettle({
    committed: () => {
      for (const attachment of removed) fs.rmSync(attachment.path, { force: true });
    },
  });
}

function removeImage(ws, record, id) {
  const removed = store.drop(ws, 'teamAttachments', (attachment) => attachment.id === id && attachment.conversationId === record.id && attachment.messageSeq === undefined);
  removeFilesAfter(ws, removed);
  return {};
}

// Files in the attachments folder that no record names: left by a core that
// stopped between writing a file and saving its record, or after saving a
// removal and before removing the file.
function sweepOrphans(ws, log = () => {}) {
  const folder = path.join(ws.dataDir, 'attachments');
  let names;
  try {
    names = fs.readdirSync(folder);
  } catch (error) {
    if (error.code === 'ENOENT') return;
    throw error;
  }
  // By name: a data folder moved since keeps its records' old paths.
  const kept = new Set(ws.state.teamAttachments.map((attachment) => path.basename(attachment.path)));
  for (const name of names) {
    const file = path.join(folder, name);
    if (kept.has(name)) continue;
    try {
      fs.rmSync(file, { force: true });
    } catch (error) {
      log(`Kelm could not remove the unused image ${file}: ${error.message}`);
    }
  }
}

module.exports = { importImage, removeImage, removeFilesAfter, sweepOrphans, imageSize, requireMessageTotal, MESSAGE_TOTAL };
