'use strict';
// Assembles the core from its areas and connects it to standard input and
// output. Areas added later register their methods in AREAS.

const { Workspace } = require('./workspace.cjs');
const { Dispatcher } = require('./dispatcher.cjs');
const { CredentialBroker } = require('./credentials.cjs');
const { LineSplitter, errorReply } = require('./protocol.cjs');
const { defaultDataDir } = require('./storage.cjs');
const { Agent, STEP_MS } = require('./agent.cjs');
const { sweepOrphans } = require('./team_attachments.cjs');
const { interruptRunningTurns } = require('./team_simulator.cjs');
const worktrees = require('./worktrees.cjs');
const { Scheduler } = require('./schedules.cjs');
const { restoreOrder } = require('./projects.cjs');
const { PairingFlows, pairingTtl } = require('./integration_pairing.cjs');
const { McpHttp } = require('./mcp_http.cjs');

const AREAS = [
  require('./snapshot.cjs'),
  require('./projects.cjs'),
  require('./collections.cjs'),
  require('./entries.cjs'),
  require('./moves.cjs'),
  require('./paste.cjs'),
  require('./team.cjs'),
  require('./dictation.cjs'),
  require('./knowledge.cjs'),
  require('./workflows.cjs'),
  require('./agent.cjs'),
  require('./releases.cjs'),
  require('./usage.cjs'),
  require('./tasks.cjs'),
  require('./team_batches.cjs'),
  require('./companion.cjs'),
  require('./schedules.cjs'),
  require('./integrations.cjs'),
  require('./agent_connections.cjs'),
];

// Builds a core over a data folder. `write` receives each output line.
// `compactBytes` fixes the journal size that triggers a new snapshot;
// `agentStepMs` the simulated agent's pace (null: it moves only when told to).
// `schedulerTimers` and `loopStepMs` drive the scheduler and its runs, `worktreeTimers` the hourly
// worktree clean-up (tests pass fakes).
// Stops what a core runs and closes its workspace; turns still running are left as they are.
function closeCore(core) {
  core.agent.stop();
  core.scheduler.stop();
  core.pairing.close();
  core.mcpHttp.stop();
  worktrees.stop(core.dispatcher);
  core.workspace.close();
}

function createCore({ dataDir, write, log, clock, compactBytes, agentStepMs = STEP_MS, schedulerTimers, loopStepMs, worktreeTimers }) {
  const workspace = new Workspace({ dataDir, clock, log, compactBytes });
  workspace.open();
  restoreOrder(workspace.state);
  sweepOrphans(workspace, log);
  const dispatcher = new Dispatcher({ workspace, write, log });
  const credentials = new CredentialBroker({ emit: (name, members) => dispatcher.emit(name, members) });
  dispatcher.credentials = credentials;
  for (const area of AREAS) dispatcher.register(area.methods);
  dispatcher.register(credentials.methods());
  const pairing = new PairingFlows({ ttlMs: pairingTtl(process.env) });
  dispatcher.pairing = pairing;
  dispatcher.register(pairing.methods());
  const mcpHttp = new McpHttp(dispatcher);
  dispatcher.mcpHttp = mcpHttp;
  mcpHttp.sync();
  const agent = new Agent({ dispatcher, stepMs: agentStepMs });
  dispatcher.agent = agent;
  agent.start();
  worktrees.start(dispatcher, worktreeTimers);
  const scheduler = new Scheduler({ dispatcher, timers: schedulerTimers, stepMs: loopStepMs });
  dispatcher.scheduler = scheduler;
  scheduler.start();
  return { workspace, dispatcher, credentials, agent, scheduler, pairing, mcpHttp };
}

// Tests run the agent faster than a person would follow it.
function agentPace(env) {
  const ms = Number(env.KELM_AGENT_STEP_MS);
  return Number.isInteger(ms) && ms > 0 ? ms : STEP_MS;
}

function loopPace(env) {
  const ms = Number(env.KELM_LOOP_STEP_MS);
  return Number.isInteger(ms) && ms > 0 ? ms : undefined;
}

// Runs the core on this process's standard streams until its input closes
// or it is asked to stop.
function run({ env = process.env, stdin = process.stdin, stdout = process.stdout } = {}) {
  const log = (line) => process.stderr.write(`${line}\n`);
  let core;
  // Every acknowledged change is in the journal already; closing folds it
  // into the snapshot so the next start replays nothing, and frees the folder.
  const stop = (code = 0) => {
    if (core) {
      interruptRunningTurns(core.dispatcher);
      closeCore(core);
    }
    process.exit(code);
  };

  try {
    core = createCore({ dataDir: defaultDataDir(env), write: (text, written) => stdout.write(text, written), log, agentStepMs: agentPace(env), loopStepMs: loopPace(env) });
  } catch (error) {
    log(error.message);
    stop(1);
    return;
  }

  // The reader of our output went away; nobody is left to answer.
  stdout.on('error', () => stop(0));

  const splitter = new LineSplitter((line) => core.dispatcher.handleLine(line), {
    onOverflow: () => core.dispatcher.send(errorReply(null, 'Kelm could not read a request: the line is too long.')),
  });
  stdin.on('data', (chunk) => splitter.push(chunk));
  stdin.on('end', () => {
    splitter.end();
    stop(0);
  });
  stdin.on('error', () => stop(0));

  for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) process.on(signal, () => stop(0));
}

module.exports = { createCore, closeCore, run, AREAS };
