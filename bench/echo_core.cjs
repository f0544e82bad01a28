'use strict';
// The least a core can do: answer every request with its params.
let buffer = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => {
  buffer += chunk;
  let out = '';
  let newline;
  while ((newline = buffer.indexOf('\n')) >= 0) {
    const line = buffer.slice(0, newline);
    buffer = buffer.slice(newline + 1);
    let request;
    try {
      request = JSON.parse(line);
    } catch (_) {
      continue;
    }
    out += JSON.stringify({ id: request.id, ok: true, result: request.params }) + '\n';
  }
  if (out) process.stdout.write(out);
});
process.stdin.on('end', () => process.exit(0));
