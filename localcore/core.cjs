'use strict';
// The stand-in local core: keeps the workspace in KELM_DATA_DIR and answers
// the application over standard input and output, one JSON object a line.

require('./lib/runtime.cjs').run();
