#!/usr/bin/env node
'use strict';
// Registers the Access stand-in with the desktop: writes "app.corvanta.desktop.desktop" into
// $XDG_DATA_HOME/applications (or the folder given) with this folder's access.cjs as its program.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const folder = process.argv[2] || path.join(process.env.XDG_DATA_HOME || path.join(os.homedir(), '.local', 'share'), 'applications');
const program = path.join(__dirname, 'access.cjs');
const template = fs.readFileSync(path.join(__dirname, 'app.corvanta.desktop.desktop'), 'utf8');
fs.mkdirSync(folder, { recursive: true });
const target = path.join(folder, 'app.corvanta.desktop.desktop');
fs.writeFileSync(target, template.replace('@PROGRAM@', `"${program}"`));
process.stdout.write(`${target}\n`);
