'use strict';
// Readers for method parameters. A missing or mistyped parameter is a fault
// of the sender, but the message still names what is wrong in plain words.

const { CoreError, isPlainObject } = require('./protocol.cjs');

const UUID_PATTERN = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

function isUuid(value) {
  return typeof value === 'string' && UUID_PATTERN.test(value);
}

function missing(key) {
  return new CoreError(`The request is missing "${key}".`);
}

function absent(params, key) {
  return params[key] === undefined || params[key] === null;
}

function requireString(params, key) {
  if (absent(params, key)) throw missing(key);
  if (typeof params[key] !== 'string') throw new CoreError(`"${key}" must be text.`);
  return params[key];
}

function optionalString(params, key) {
  if (absent(params, key)) return null;
  if (typeof params[key] !== 'string') throw new CoreError(`"${key}" must be text or null.`);
  return params[key];
}

// Ids name records; an empty one can only be a mistake of the sender.
function requireId(params, key) {
  const value = requireString(params, key);
  if (value === '') throw new CoreError(`"${key}" must not be empty.`);
  return value;
}

function optionalId(params, key) {
  const value = optionalString(params, key);
  return value === '' ? null : value;
}

function requireInteger(params, key, { min = Number.MIN_SAFE_INTEGER, max = Number.MAX_SAFE_INTEGER } = {}) {
  if (absent(params, key)) throw missing(key);
  const value = params[key];
  if (typeof value !== 'number' || !Number.isInteger(value)) {
    throw new CoreError(`"${key}" must be a whole number.`);
  }
  if (value < min || value > max) {
    throw new CoreError(`"${key}" must be between ${min} and ${max}.`);
  }
  return value;
}

function requireBoolean(params, key) {
  if (absent(params, key)) throw missing(key);
  if (typeof params[key] !== 'boolean') throw new CoreError(`"${key}" must be true or false.`);
  return params[key];
}

function requireArray(params, key) {
  if (absent(params, key)) throw missing(key);
  if (!Array.isArray(params[key])) throw new CoreError(`"${key}" must be a list.`);
  return params[key];
}

function requireObject(value, what) {
  if (!isPlainObject(value)) throw new CoreError(`Each item of "${what}" must be an object.`);
  return value;
}

function has(params, key) {
  return params[key] !== undefined;
}

module.exports = {
  isUuid,
  requireString,
  optionalString,
  requireId,
  optionalId,
  requireInteger,
  requireBoolean,
  requireArray,
  requireObject,
  has,
};
