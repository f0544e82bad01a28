#!/usr/bin/env node
// The layering rule of the source lint alone (scripts/lint/rules/layers.cjs): refuses includes that break
// the layers of src/layers.txt. Usage: check-layers.cjs SOURCE_DIR
'use strict';
const path = require('node:path');
const { main } = require('./check-sources.cjs');

if (require.main === module)
  process.exit(main([process.argv[2] || path.join(__dirname, '..', 'src'), '--rule', 'layers']));
