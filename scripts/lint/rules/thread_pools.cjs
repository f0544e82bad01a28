// Every thread pool of the application lives in platform/background_pool, where its priority and its end at
// the quit are decided. Refused: work of ours on Qt's global thread pool (Qt's raster engine splits large
// fills across it and waits for them on the main thread, so a long job of ours there holds up painting), a
// pool made anywhere else (one the quit does not know to finish, whose threads miss the application's
// priority), a job on a pool below the application that bypasses runOn() and so runs at the application's
// priority, a job that waits for work handed to another pool (a quit that drops that work leaves it
// waiting for good; sideBySide() never does), and a wait for work's result past inALaterTurn() (QCoro's own
// wait takes a result that is there already inside the waiting statement, so what follows ran differently
// on a loaded machine).
'use strict';

// The one home of the pools.
const HOME = /^platform\/background_pool\.(h|cpp)$/;

// A first argument that names a pool: backgroundPool(), workPool(which), a variable `pool`.
const POOL_ARGUMENT = /^\s*&?\s*[\w:]*[pP]ool\s*(\([^()]*\))?\s*,/;
// A first argument that names a pool whose jobs must run below the application.
const LOWERED_ARGUMENT = /^\s*&?\s*(kelm::)?(aheadOfNeedPool\s*\(\s*\)|workPool\s*\()/;

const PATTERNS = [
  {
    pattern: /QThreadPool\s*::\s*globalInstance\b/g,
    problem: "uses Qt's global thread pool; use backgroundPool()",
  },
  {
    pattern:
      /\bnew\s+QThreadPool\b|make_(unique|shared)\s*<\s*QThreadPool\s*>|Q_GLOBAL_STATIC\s*\(\s*QThreadPool\b|\bQThreadPool\s+\w+\s*[;{(=]|\bQThreadPool\s*[({]/g,
    problem: 'makes a thread pool of its own; pools live in platform/background_pool (workPool())',
    home: true,
  },
  {
    pattern: /#\s*include\s*<(qcoro\/qcorofuture\.h|QCoro\/QCoroFuture)>/g,
    problem: "awaits a future with QCoro's own wait, which may resume inside the waiting statement; use inALaterTurn()",
  },
  {
    pattern: /QtConcurrent\s*::\s*(blocking\w+|map|mapped|mappedReduced|filter|filtered|filteredReduced)\b/g,
    problem: 'waits for work handed to a pool, which a quit that drops it leaves waiting for good; use sideBySide()',
  },
];

function checkSource(source) {
  const problems = [];
  const body = source.bare;
  const home = HOME.test(source.file);
  const at = (index, problem) => `${source.file}:${source.lineOf(index)}: ${problem}`;
  for (const rule of PATTERNS) {
    if (rule.home && home) continue;
    for (const match of body.matchAll(rule.pattern)) problems.push(at(match.index, rule.problem));
  }
  for (const match of body.matchAll(/QtConcurrent\s*::\s*run\s*\(/g)) {
    const rest = body.slice(match.index + match[0].length);
    if (!POOL_ARGUMENT.test(rest))
      problems.push(at(match.index, "QtConcurrent::run without a pool runs on Qt's global pool; pass &backgroundPool()"));
    else if (!home && LOWERED_ARGUMENT.test(rest))
      problems.push(at(match.index, 'a job on a pool below the application runs at its priority unless started with runOn()'));
  }
  return problems;
}

module.exports = {
  name: 'thread-pools',
  summary: "job(s) or pool(s) outside the application's own pools",
  check: (tree) => tree.files().flatMap(checkSource),
};
