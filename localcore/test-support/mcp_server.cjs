'use strict';
// Starting the core's HTTP tool server in tests.

// Turns HTTP on at a free port of the loopback and gives its URL.
async function startHttp(core) {
  for (let attempt = 0; attempt < 20; attempt += 1) {
    const port = 20000 + Math.floor(Math.random() * 40000);
    await core.ok('mcp.configure', { http: { host: '127.0.0.1', port } });
    await core.ok('mcp.configure', { httpEnabled: true });
    for (let tries = 0; tries < 200; tries += 1) {
      const { mcpHttp } = await core.snapshot();
      if (mcpHttp.running) return mcpHttp.urls[0];
      if (mcpHttp.error) break;
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    await core.ok('mcp.configure', { httpEnabled: false });
  }
  throw new Error('no free port for the HTTP tool server');
}

module.exports = { startHttp };
