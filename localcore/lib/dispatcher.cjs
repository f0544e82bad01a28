'use strict';
// Routes request lines to method handlers and keeps the order that makes the
// core safe to kill: a handler changes the workspace in memory, the change is
// written to disk, and only then is the reply sent and the change announced.
//
// A handler takes (params, change) and returns its result or a promise of it.
// A handler that awaits must make its changes after its last await, so that
// what it leaves in memory is always whole when another request commits.

const { folderProblem } = require('./folder_problem.cjs');
const { CoreError, readRequest, okReply, errorReply, eventLine, encodeLine, returnLine } = require('./protocol.cjs');

// How many answers of changes are kept for repeats, and the longest kept.
const REMEMBERED_ANSWERS = 256;
const REMEMBERED_LINE_BYTES = 64 * 1024;

class Dispatcher {
  constructor({ workspace, write, log = (line) => process.stderr.write(`${line}\n`) }) {
    this.ws = workspace;
    this.write = write;
    this.log = log;
    this.methods = new Map();
    // Request key → what the request that changed something was answered, the newest last.
    this.answered = new Map();
    // Request key → the request running under it and the repeats that wait for it.
    this.running = new Map();
  }

  register(methods) {
    for (const [name, handler] of Object.entries(methods)) {
      if (this.methods.has(name)) throw new Error(`method ${name} registered twice`);
      this.methods.set(name, handler);
    }
  }

  send(message) {
    this.write(`${JSON.stringify(message)}\n`);
  }

  emit(name, members) {
    this.send(eventLine(name, members));
  }

  handleLine(line) {
    const request = readRequest(line);
    if (request === null) return;
    if (request.error !== undefined) {
      this.send(errorReply(request.id, request.error));
      return;
    }
    const handler = this.methods.get(request.method);
    if (!handler) {
      this.send(errorReply(request.id, `The local core does not know the method "${request.method}".`));
      return;
    }
    if (request.key !== undefined && this.answerRepeat(request)) return;
    this.run(request, handler);
  }

  // A sender that got no answer in time may send the same request again under the first one's id as its
  // key: what the first one changed is answered again rather than done twice, and a repeat of one still
  // running waits for it. One that changed nothing, or was refused, runs again.
  answerRepeat(request) {
    const done = this.answered.get(request.key);
    if (done !== undefined && done.method === request.method) {
      this.write(`{"id":${JSON.stringify(request.id)},${done.rest}`);
      return true;
    }
    const running = this.running.get(request.key);
    if (running !== undefined && running.method === request.method) {
      running.repeats.push(request);
      return true;
    }
    return false;
  }

  remember(request, line) {
    const key = request.key ?? request.id;
    const prefix = `{"id":${JSON.stringify(request.id)},`;
    if (line.length > REMEMBERED_LINE_BYTES) return;
    const text = line.toString('utf8');
    if (!text.startsWith(prefix)) return;
    this.answered.delete(key);
    this.answered.set(key, { method: request.method, rest: text.slice(prefix.length) });
    while (this.answered.size > REMEMBERED_ANSWERS) this.answered.delete(this.answered.keys().next().value);
  }

  // Repeats that waited for `request` are answered as it was, or run afresh when it changed nothing.
  settleRepeats(request) {
    const key = request.key ?? request.id;
    const running = this.running.get(key);
    if (running === undefined || running.request !== request) return;
    this.running.delete(key);
    for (const repeat of running.repeats) {
      if (!this.answerRepeat(repeat)) this.run(repeat, this.methods.get(repeat.method));
    }
  }

  run(request, handler) {
    this.running.set(request.key ?? request.id, { request, method: request.method, repeats: [] });
    const change = this.ws.begin();
    change.core = this;
    let result;
    try {
      result = handler(request.params, change);
    } catch (error) {
      this.fail(request, error);
      return;
    }
    if (result && typeof result.then === 'function') {
      result.then(
        (value) => this.finish(request, value),
        (error) => this.fail(request, error),
      );
    } else {
      this.finish(request, result);
    }
  }

  finish(request, result) {
    let events;
    let line;
    try {
      // Serialise before committing: a result that cannot be written must
      // not leave behind a change the sender was told failed.
      line = encodeLine(okReply(request.id, result));
      events = this.ws.commit();
    } catch (error) {
      this.ws.rollback();
      this.send(errorReply(request.id, this.describeSaveFailure(request, error)));
      this.settleRepeats(request);
      return;
    }
    // Only what changed the workspace is worth answering again; a read runs again for fresh data.
    if (events.length > 0) this.remember(request, line);
    this.settleRepeats(request);
    // The line may be a buffer lent for the reply: it goes back once written.
    this.write(line, () => returnLine(line));
    for (const event of events) this.emit(event);
  }

  // A change the core makes of its own accord (the simulated agent's steps):
  // made, written and announced as a request's change is, or undone whole
  // and the failure thrown.
  perform(work) {
    const change = this.ws.begin();
    change.core = this;
    let result;
    let events;
    try {
      result = work(change);
      events = this.ws.commit();
    } catch (error) {
      if (this.ws.dirty) this.ws.rollback();
      throw error;
    }
    for (const event of events) this.emit(event);
    return result;
  }

  fail(request, error) {
    // A refusal may come after part of a change was made; none of it stays.
    if (this.ws.dirty) this.ws.rollback();
    if (error instanceof CoreError) {
      this.send(errorReply(request.id, error.message));
    } else {
      this.log(`Internal error in ${request.method}: ${error && error.stack ? error.stack : error}`);
      this.send(
        errorReply(request.id, `The local core hit an internal error in "${request.method}": ${error && error.message ? error.message : error}`),
      );
    }
    this.settleRepeats(request);
  }

  describeSaveFailure(request, error) {
    if (error && error.code) {
      return `Kelm could not save the change. ${folderProblem(error, this.ws.dataDir, 'try again')}`;
    }
    this.log(`Internal error finishing ${request.method}: ${error && error.stack ? error.stack : error}`);
    return `The local core hit an internal error in "${request.method}": ${error && error.message ? error.message : error}`;
  }
}

module.exports = { Dispatcher };
