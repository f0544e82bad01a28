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

class Dispatcher {
  constructor({ workspace, write, log = (line) => process.stderr.write(`${line}\n`) }) {
    this.ws = workspace;
    this.write = write;
    this.log = log;
    this.methods = new Map();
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
      return;
    }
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
      return;
    }
    this.log(`Internal error in ${request.method}: ${error && error.stack ? error.stack : error}`);
    this.send(
      errorReply(request.id, `The local core hit an internal error in "${request.method}": ${error && error.message ? error.message : error}`),
    );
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
