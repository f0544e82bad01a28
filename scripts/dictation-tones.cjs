#!/usr/bin/env node
'use strict';
// Writes a WAV the dictation page can hear instead of a microphone: two seconds of
// silence, then three half-second tone bursts a second apart, then silence.
// Usage: node scripts/dictation-tones.cjs OUT.wav
const fs = require('node:fs');

const out = process.argv[2];
if (!out) {
  process.stderr.write('Usage: node scripts/dictation-tones.cjs OUT.wav\n');
  process.exit(2);
}
const rate = 16000;
const samples = Math.round(rate * 5.5);
const bursts = [2.0, 3.0, 4.0];
const wav = Buffer.alloc(44 + samples * 2);
wav.write('RIFF', 0);
wav.writeUInt32LE(36 + samples * 2, 4);
wav.write('WAVEfmt ', 8);
wav.writeUInt32LE(16, 16);
wav.writeUInt16LE(1, 20);
wav.writeUInt16LE(1, 22);
wav.writeUInt32LE(rate, 24);
wav.writeUInt32LE(rate * 2, 28);
wav.writeUInt16LE(2, 32);
wav.writeUInt16LE(16, 34);
wav.write('data', 36);
wav.writeUInt32LE(samples * 2, 40);
for (let i = 0; i < samples; i++) {
  const t = i / rate;
  const voiced = bursts.some((start) => t >= start && t < start + 0.5);
  wav.writeInt16LE(voiced ? Math.round(12000 * Math.sin(2 * Math.PI * 440 * t)) : 0, 44 + i * 2);
}
fs.writeFileSync(out, wav);
