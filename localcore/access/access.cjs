#!/usr/bin/env node
'use strict';
// A stand-in for Corvanta Access, enough to pair Kelm with it and to check a connection.
//
//   access.cjs URL            read the pairing request at URL, print its verification text and approve it
//                             with a new profile and token after a moment (--delay MS, default 1500);
//                             --decline declines instead, --ignore only prints the text
//   access.cjs --new-token    print a new token for the newest profile (or --profile ID)
//   access.cjs --mcp          serve tools as JSON-RPC lines on the standard streams to the token in
//                             CORVANTA_ACCESS_TOKEN; an unknown token is refused
//
// Profiles and the SHA-256 of their tokens live in $CORVANTA_ACCESS_HOME, else
// $XDG_DATA_HOME/corvanta-access-standin, else ~/.local/share/corvanta-access-standin.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const http = require('node:http');
const readline = require('node:readline');
const { createHash, randomBytes, randomUUID } = require('node:crypto');

function home() {
  if (process.env.CORVANTA_ACCESS_HOME) return process.env.CORVANTA_ACCESS_HOME;
  const data = process.env.XDG_DATA_HOME || path.join(os.homedir(), '.local', 'share');
  return path.join(data, 'corvanta-access-standin');
}

const PROFILES = () => path.join(home(), 'profiles.json');
const hash = (token) => createHash('sha256').update(token, 'utf8').digest('hex');

function readProfiles() {
  try {
    const value = JSON.parse(fs.readFileSync(PROFILES(), 'utf8'));
    return Array.isArray(value.profiles) ? value : { profiles: [] };
  } catch {
    return { profiles: [] };
  }
}

function writeProfiles(value) {
  fs.mkdirSync(home(), { recursive: true });
  const temporary = `${PROFILES()}.${process.pid}.tmp`;
  fs.writeFileSync(temporary, JSON.stringify(value, null, 2), { mode: 0o600 });
  fs.renameSync(temporary, PROFILES());
}

function newToken() {
  return `cax_${randomBytes(24).toString('base64url')}`;
}

function option(name) {
  const index = process.argv.indexOf(name);
  return index === -1 ? undefined : process.argv[index + 1];
}

function request(method, url, body) {
  return new Promise((resolve, reject) => {
    const text = body === undefined ? undefined : JSON.stringify(body);
    const call = http.request(url, { method, headers: text ? { 'content-type': 'application/json' } : {} }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => {
        let value = {};
        try {
          value = JSON.parse(Buffer.concat(chunks).toString('utf8'));
        } catch {}
        if (response.statusCode !== 200) reject(new Error(value.error ?? `status ${response.statusCode}`));
        else resolve(value);
      });
    });
    call.on('error', reject);
    call.end(text);
  });
}

async function pair(url) {
  const { verification } = await request('GET', url);
  process.stdout.write(`Corvanta Access: a pairing request from Corvanta Kelm.\nVerification: ${verification}\n`);
  if (process.argv.includes('--ignore')) return;
  const delay = Number(option('--delay') ?? 1500);
  await new Promise((resolve) => setTimeout(resolve, Number.isFinite(delay) ? delay : 1500));
  if (process.argv.includes('--decline')) {
    await request('POST', url, { approved: false });
    process.stdout.write('Declined.\n');
    return;
  }
  const profiles = readProfiles();
  const token = newToken();
  const profile = { id: randomUUID(), name: 'Kelm (read-only)', tokens: [hash(token)], createdAt: new Date().toISOString() };
  profiles.profiles.push(profile);
  writeProfiles(profiles);
  await request('POST', url, { approved: true, profileId: profile.id, token });
  process.stdout.write(`Approved: profile ${profile.id}\n`);
}

function printNewToken() {
  const profiles = readProfiles();
  const wanted = option('--profile');
  const profile = wanted ? profiles.profiles.find((item) => item.id === wanted) : profiles.profiles.at(-1);
  if (!profile) {
    process.stderr.write('No such Access profile. Pair with Kelm first.\n');
    process.exit(1);
  }
  const token = newToken();
  profile.tokens.push(hash(token));
  writeProfiles(profiles);
  process.stdout.write(`${token}\n`);
}

const TOOLS = [
  { name: 'search_sources', description: 'Search the saved connection Access shares with this profile.', inputSchema: { type: 'object', properties: { query: { type: 'string' } } } },
  { name: 'read_document', description: 'Read one document by id.', inputSchema: { type: 'object', properties: { id: { type: 'string' } } } },
  { name: 'list_samples', description: 'List the sample documents.', inputSchema: { type: 'object', properties: {} } },
];

function serveMcp() {
  const token = process.env.CORVANTA_ACCESS_TOKEN ?? '';
  const known = token !== '' && readProfiles().profiles.some((profile) => profile.tokens.includes(hash(token)));
  const send = (message) => process.stdout.write(`${JSON.stringify(message)}\n`);
  const lines = readline.createInterface({ input: process.stdin });
  lines.on('line', (line) => {
    let message;
    try {
      message = JSON.parse(line);
    } catch {
      return send({ jsonrpc: '2.0', id: null, error: { code: -32700, message: 'Parse error' } });
    }
    const id = message.id ?? null;
    if (!known) return send({ jsonrpc: '2.0', id, error: { code: -32001, message: 'Unknown agent token. Pair again or use a token of an existing profile.' } });
    if (message.method === 'initialize') return send({ jsonrpc: '2.0', id, result: { protocolVersion: '2025-03-26', serverInfo: { name: 'corvanta-access-standin', version: '1' }, capabilities: { tools: {} } } });
    if (message.method === 'tools/list') return send({ jsonrpc: '2.0', id, result: { tools: TOOLS } });
    if (message.method === 'tools/call') return send({ jsonrpc: '2.0', id, result: { content: [{ type: 'text', text: 'No documents match.' }] } });
    return send({ jsonrpc: '2.0', id, error: { code: -32601, message: 'Method not found' } });
  });
}

async function main() {
  if (process.argv.includes('--mcp')) return serveMcp();
  if (process.argv.includes('--new-token')) return printNewToken();
  const url = process.argv.slice(2).find((argument) => /^https?:\/\//.test(argument));
  if (!url) {
    process.stderr.write('Usage: access.cjs URL [--decline|--ignore] [--delay MS] | --new-token [--profile ID] | --mcp\n');
    process.exit(2);
  }
  await pair(url);
}

main().catch((error) => {
  process.stderr.write(`Corvanta Access: ${error.message}\n`);
  process.exit(1);
});
