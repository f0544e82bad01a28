'use strict';
// Calendar days ("yyyy-MM-dd") in a given time zone. Days are computed with
// the runtime's time-zone database; arithmetic on days is done in UTC, where
// every day has 24 hours.

const DAY_MS = 24 * 60 * 60 * 1000;
const formatters = new Map();

function formatterFor(timeZone) {
  let formatter = formatters.get(timeZone);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat('en-US', {
      timeZone,
      calendar: 'gregory',
      numberingSystem: 'latn',
      year: 'numeric',
      month: '2-digit',
      day: '2-digit',
    });
    formatters.set(timeZone, formatter);
  }
  return formatter;
}

function isValidTimeZone(timeZone) {
  if (typeof timeZone !== 'string' || timeZone === '') return false;
  try {
    formatterFor(timeZone);
    return true;
  } catch {
    return false;
  }
}

function systemTimeZone() {
  const zone = new Intl.DateTimeFormat().resolvedOptions().timeZone;
  return isValidTimeZone(zone) ? zone : 'UTC';
}

// The calendar day of an instant in the zone.
function dayIn(instant, timeZone) {
  const zone = isValidTimeZone(timeZone) ? timeZone : 'UTC';
  const parts = {};
  for (const part of formatterFor(zone).formatToParts(instant)) parts[part.type] = part.value;
  return `${parts.year.padStart(4, '0')}-${parts.month}-${parts.day}`;
}

function dayToUtc(day) {
  const [year, month, date] = day.split('-').map(Number);
  return Date.UTC(year, month - 1, date);
}

function utcToDay(ms) {
  return new Date(ms).toISOString().slice(0, 10);
}

// True only for the canonical form of a real day: 2025-02-30 and 2025-2-3 fail.
function isCalendarDay(text) {
  if (typeof text !== 'string' || !/^\d{4}-\d{2}-\d{2}$/.test(text)) return false;
  return utcToDay(dayToUtc(text)) === text;
}

function addDays(day, count) {
  return utcToDay(dayToUtc(day) + count * DAY_MS);
}

// 0 is Sunday, 6 Saturday.
function weekday(day) {
  return new Date(dayToUtc(day)).getUTCDay();
}

function isWeekday(day) {
  const value = weekday(day);
  return value !== 0 && value !== 6;
}

function nextWeekdayOnOrAfter(day) {
  let result = day;
  while (!isWeekday(result)) result = addDays(result, 1);
  return result;
}

// An instant from a stored timestamp; null when the text is not one.
function parseInstant(text) {
  if (typeof text !== 'string') return null;
  const ms = Date.parse(text);
  return Number.isNaN(ms) ? null : new Date(ms);
}

module.exports = {
  isValidTimeZone,
  systemTimeZone,
  dayIn,
  isCalendarDay,
  addDays,
  weekday,
  isWeekday,
  nextWeekdayOnOrAfter,
  parseInstant,
};
