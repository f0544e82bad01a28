'use strict';
// What the core's loopback HTTP handlers share: JSON answers, and a request body read up to a bound so
// an endless upload cannot fill memory.

function jsonAnswer(response) {
  return (code, body) => {
    response.writeHead(code, { 'content-type': 'application/json' });
    response.end(JSON.stringify(body));
  };
}

// Calls `done(text, tooLarge)` once the request is whole; past `maxBytes` the rest is dropped.
function readBody(request, maxBytes, done) {
  const chunks = [];
  let size = 0;
  request.on('data', (chunk) => {
    size += chunk.length;
    if (size <= maxBytes) chunks.push(chunk);
  });
  request.on('end', () => done(Buffer.concat(chunks).toString('utf8'), size > maxBytes));
}

module.exports = { jsonAnswer, readBody };
