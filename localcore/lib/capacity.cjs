'use strict';
// A collection's daily limit: how many more of its tasks may start today,
// counted in its project's time zone.

const { dayIn } = require('./dates.cjs');

// The count left for today, or null without a limit. A zero limit is how
// "no daily limit" used to be written.
function remainingToday(ws, collection, now) {
  if (collection.noDailyLimit === true || !(collection.dailyLimit > 0)) return null;
  const zone = ws.project(collection.projectId)?.timezone;
  const today = dayIn(new Date(now), zone);
  const started = ws.state.runs.filter(
    (run) => run.collectionId === collection.id && typeof run.startedAt === 'string' && dayIn(new Date(run.startedAt), zone) === today,
  ).length;
  return Math.max(0, collection.dailyLimit - started);
}

module.exports = { remainingToday };
