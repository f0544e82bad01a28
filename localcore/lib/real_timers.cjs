'use strict';
// The clock the stepped Team and schedule work and the worktree clean-up run on outside tests.
// Unreferenced, so a pending step never keeps the core alive on its own.

const realTimers = {
  setTimeout: (fn, ms) => {
    const timer = setTimeout(fn, ms);
    timer.unref?.();
    return timer;
  },
  clearTimeout: (timer) => clearTimeout(timer),
  setInterval: (fn, ms) => {
    const timer = setInterval(fn, ms);
    timer.unref?.();
    return timer;
  },
  clearInterval: (timer) => clearInterval(timer),
};

module.exports = { realTimers };
