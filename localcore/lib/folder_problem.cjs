'use strict';
// A failure to write the data folder, told as a person reads it: what went
// wrong, which folder, and what to do. The system's error codes stay out.

const CAUSES = {
  ENOSPC: (folder, then) => `The disk that holds Kelm's data folder ${folder} is full. Free some space, then ${then}.`,
  EDQUOT: (folder, then) => `The disk that holds Kelm's data folder ${folder} is full. Free some space, then ${then}.`,
  EROFS: (folder, then) => `Kelm cannot write to its data folder ${folder}: the disk it is on is read-only. Make it writable, then ${then}.`,
  EACCES: (folder, then) => `Kelm is not allowed to write to its data folder ${folder}. Give your account write access to it, then ${then}.`,
  EPERM: (folder, then) => `Kelm is not allowed to write to its data folder ${folder}. Give your account write access to it, then ${then}.`,
  ENOTDIR: (folder, then) => `Kelm's data folder ${folder} cannot be made: a file stands in its place. Move that file away, then ${then}.`,
};

// `then` ends the advice: "open Kelm again", "try again".
function folderProblem(error, folder, then) {
  const cause = error && CAUSES[error.code];
  if (cause) return cause(folder, then);
  return `Kelm could not write to its data folder ${folder}. Check that it exists and can be written, then ${then}.`;
}

const SHORT = { ENOSPC: 'the disk is full', EDQUOT: 'the disk is full', EROFS: 'the disk is read-only', EACCES: 'writing there is not allowed', EPERM: 'writing there is not allowed' };

// The cause alone, to follow "because".
function plainCause(error) {
  return (error && SHORT[error.code]) || 'it could not be written';
}

module.exports = { folderProblem, plainCause };
