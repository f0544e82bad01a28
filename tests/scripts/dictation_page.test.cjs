// The hidden dictation page's script, run with a stand-in browser: what it tells a person when the
// microphone cannot be had, by the reason the browser gives.
'use strict';

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const script = fs.readFileSync(path.resolve(__dirname, '../../resources/bundle/dictation.js'), 'utf8');

// Loads the page script in a context whose getUserMedia fails with `error`, starts it, and returns
// every message it posted.
async function startWith(error) {
  const posted = [];
  let opened = false;
  const window = {
    webkit: { messageHandlers: { dictation: { postMessage: (body) => posted.push(body) } } },
  };
  const navigator = {
    mediaDevices: {
      getUserMedia: async () => {
        opened = true;
        throw error;
      },
    },
  };
  const context = vm.createContext({ window, navigator, console });
  vm.runInContext(script, context);
  await window.kelmDictation.start();
  assert.ok(opened, 'the page asked for the microphone');
  return posted;
}

function domError(name, message = '') {
  const error = new Error(message);
  error.name = name;
  return error;
}

describe('a microphone the page cannot open', () => {
  const cases = [
    ['NotFoundError', /^No microphone was found\. Connect one and choose it in Settings/],
    ['OverconstrainedError', /^No microphone was found\./],
    ['NotAllowedError', /^Kelm could not use the microphone\. Check that it is allowed/],
    ['SecurityError', /^Kelm could not use the microphone\./],
    ['NotReadableError', /^The microphone could not be opened\. Close other applications/],
    ['AbortError', /^The microphone could not be opened\./],
  ];
  for (const [name, expected] of cases) {
    it(`says why for ${name}, once, and goes no further`, async () => {
      const posted = await startWith(domError(name, 'browser words'));
      assert.equal(posted.length, 1, JSON.stringify(posted));
      assert.equal(posted[0].type, 'error');
      assert.match(posted[0].message, expected);
      assert.doesNotMatch(posted[0].message, /browser words/);
    });
  }

  it('passes on the words of a reason it does not know', async () => {
    const posted = await startWith(domError('TypeError', 'audio constraints are wrong'));
    assert.deepEqual(JSON.parse(JSON.stringify(posted)), [
      { type: 'error', message: 'The microphone could not be started: audio constraints are wrong' },
    ]);
  });

  it('starts once: a second start asks for nothing', async () => {
    const posted = [];
    let asked = 0;
    const window = { webkit: { messageHandlers: { dictation: { postMessage: (body) => posted.push(body) } } } };
    const navigator = {
      mediaDevices: {
        getUserMedia: async () => {
          asked += 1;
          throw domError('NotFoundError');
        },
      },
    };
    vm.runInContext(script, vm.createContext({ window, navigator, console }));
    await window.kelmDictation.start();
    await window.kelmDictation.start();
    assert.equal(asked, 1);
    assert.equal(posted.length, 1);
  });
});
