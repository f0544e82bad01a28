// An application-wide rule (an accessibility factory, an event filter of the application object) is put in
// only through installApplicationRules() in shell/application_rules.cpp: a start-up hook in a static library
// goes with its object file when nothing else in it is referenced, and a rule put in on first use changes the
// order the others are asked in. Every filter goes on and off the application object through
// addApplicationFilter() and removeApplicationFilter() (platform/application_filters.cpp), which keep it under
// the leak checker; nothing else touches the application's list of filters, however it names the object.
'use strict';

const RULES_FILE = 'shell/application_rules.cpp';
const FILTERS_FILE = 'platform/application_filters.cpp';
// Helpers that install what their caller names; their callers are checked instead.
const INSTALLER_HELPERS = new Set(['installAccessibleFactory', 'installApplicationFilter']);

const HOOKS = /\b(Q_COREAPP_STARTUP_FUNCTION|Q_CONSTRUCTOR_FUNCTION|qAddPreRoutine)\b/g;
// An application-wide install of a factory; filters on the application object are found by applicationFilters().
const INSTALLS = [
  /\bQAccessible\s*::\s*installFactory\s*\(/g,
  /\binstallAccessibleFactory\s*</g,
  /\binstallApplicationFilter\s*</g,
];

const APPLICATION_TYPE = '(?:QCoreApplication|QGuiApplication|QApplication)';
const APPLICATION = `(?:qApp|${APPLICATION_TYPE}\\s*::\\s*instance\\s*\\(\\s*\\))`;

// The names a source gives the application object: variables and members set from it (directly or through a
// cast), and those declared of an application's type.
function applicationNames(body) {
  const names = new Set();
  const setFrom = new RegExp(`\\b([A-Za-z_]\\w*)\\s*(?:=|\\{|\\()\\s*(?:[\\w:]+\\s*<[^;>]*>\\s*\\(\\s*)?${APPLICATION}`, 'g');
  for (const match of body.matchAll(setFrom)) names.add(match[1]);
  const typed = new RegExp(`\\b${APPLICATION_TYPE}\\s*[*&]\\s*(?:const\\s+)?([A-Za-z_]\\w*)\\b(?!\\s*::)`, 'g');
  for (const match of body.matchAll(typed)) names.add(match[1]);
  for (const word of ['instance', 'qApp', 'return']) names.delete(word);
  return [...names];
}

// Every filter put on or taken off the application object, whatever names it: with the index, the verb and
// the filter's argument text. Inside the members of an application class of ours, a call without an object
// is one on the application too.
function applicationFilters(body, applicationClasses) {
  const targets = [APPLICATION, ...applicationNames(body).map((name) => `${name}\\b`)].join('|');
  const onTheObject = new RegExp(`(?<![\\w.>])(?:${targets})\\s*(?:->|\\.)\\s*(installEventFilter|removeEventFilter)\\s*\\(\\s*([^;]*?)\\s*\\)\\s*;`, 'g');
  const found = [...body.matchAll(onTheObject)].map((match) => ({ index: match.index, verb: match[1], argument: match[2] }));
  const ownMembers = applicationClasses.filter((name) => new RegExp(`\\b${name}\\s*::`).test(body));
  if (ownMembers.length) {
    const onItself = /(?<![\w.>])(?:this\s*->\s*)?(installEventFilter|removeEventFilter)\s*\(\s*([^;]*?)\s*\)\s*;/g;
    for (const match of body.matchAll(onItself)) found.push({ index: match.index, verb: match[1], argument: match[2] });
  }
  return found;
}

// Filters given to addApplicationFilter(): with the index and the argument text.
function addedFilters(body) {
  return [...body.matchAll(/(?<![\w.>])(?:kelm\s*::\s*)?addApplicationFilter\s*\(\s*([^;]*?)\s*\)\s*;/g)].map((match) => ({
    index: match.index,
    argument: match[1],
  }));
}

// The class a filter argument is an object of: `this` (the class whose code puts it in), `new Type(...)`, or a
// variable declared of a class's pointer type; null where the source does not say.
function filterClass(body, lines, at, argument, owner) {
  if (argument === 'this') {
    const member = /\b([A-Za-z_]\w*)\s*::\s*~?[A-Za-z_]\w*\s*\(/.exec(lines[owner.line] || '');
    if (member) return member[1];
    let open = null;
    for (const match of body.slice(0, at).matchAll(/\b(?:class|struct)\s+([A-Za-z_]\w*)\b[^;{()]*\{/g)) open = match[1];
    return open;
  }
  const made = /^new\s+([A-Za-z_][\w:]*)/.exec(argument);
  if (made) return made[1].split('::').pop();
  if (!/^[A-Za-z_]\w*$/.test(argument)) return null;
  const declared = new RegExp(`(?:QPointer\\s*<\\s*([A-Za-z_]\\w*)\\s*>\\s*|\\b([A-Za-z_]\\w*)\\s*\\*\\s*(?:const\\s+)?)${argument}\\b`).exec(body);
  const assigned = new RegExp(`\\b${argument}\\s*=\\s*new\\s+([A-Za-z_]\\w*)`).exec(body);
  const type = (declared && (declared[1] || declared[2])) || (assigned && assigned[1]);
  return type && !/^(auto|QObject)$/.test(type) ? type : null;
}

// The function a definition at the start of a line opens, as clang-format lays definitions out, with the
// class or namespace its name is written with.
const DEFINITION = /^(?=[A-Za-z_])(?!namespace\b|class\b|struct\b|enum\b|using\b|return\b|#)(?:template\s*<[^>]*>\s*)?[\w:<>*&,\s]*?\b((?:[A-Za-z_]\w*\s*::\s*)*~?[A-Za-z_]\w*)\s*\([^;]*$/;

function enclosingFunction(lines, lineIndex) {
  for (let at = lineIndex; at >= 0; --at) {
    const match = DEFINITION.exec(lines[at]);
    if (match) return match[1].replace(/\s+/g, '');
  }
  return null;
}

// The calls installApplicationRules() makes, from the rules file's source, as written (`ui::keepOpeningFocus`,
// `SheetDrafts::install`).
function listedInstallers(rules) {
  const body = rules.bare;
  const start = body.indexOf('void installApplicationRules()');
  if (start < 0) return [];
  const calls = body.slice(start).matchAll(/\b((?:[A-Za-z_]\w*::)*[A-Za-z_]\w*)\s*\(\s*\)\s*;/g);
  return [...calls].map((match) => match[1]);
}

// Whether the function `owner` (as its definition writes it) is one the list calls: a member of a class only
// as that class's member (a function of any other class or namespace with the same name is not), a free
// function whatever namespace the list names it through.
function isListed(owner, listed, isClass) {
  if (!owner) return false;
  const parts = owner.split('::');
  const name = parts.pop();
  const ownClass = parts.length ? parts[parts.length - 1] : null;
  return listed.some((call) => {
    const callParts = call.split('::');
    if (callParts.pop() !== name) return false;
    const callClass = callParts.length && isClass(callParts[callParts.length - 1]) ? callParts[callParts.length - 1] : null;
    if (ownClass && isClass(ownClass)) return callClass === ownClass;
    return callClass === null;
  });
}

function checkSource(source, context) {
  const { listed, classDefinition, isClass, applicationClasses } = context;
  const problems = [];
  const body = source.bare;
  const lines = body.split('\n');
  const where = (at) => `${source.file}:${source.lineOf(at)}`;
  const allowed = (owner) => isListed(owner, listed, isClass) || INSTALLER_HELPERS.has((owner || '').split('::').pop());
  const unlisted = (line, owner) =>
    `${source.file}:${line}: an application-wide rule put in by ${owner || 'code outside a function'}, which installApplicationRules() does not call; put it in a function of its own and call that from ${RULES_FILE}`;
  for (const match of body.matchAll(HOOKS))
    problems.push(`${where(match.index)}: ${match[1]} puts a rule in from a start-up hook; call it from installApplicationRules()`);
  for (const pattern of INSTALLS) {
    for (const match of body.matchAll(pattern)) {
      const line = source.lineOf(match.index);
      const owner = enclosingFunction(lines, line - 1);
      if (!allowed(owner)) problems.push(unlisted(line, owner));
    }
  }
  // The application's list of filters is touched in one place only.
  if (source.file !== FILTERS_FILE) {
    for (const { index, verb } of applicationFilters(body, applicationClasses)) {
      const helper = verb === 'installEventFilter' ? 'addApplicationFilter()' : 'removeApplicationFilter()';
      problems.push(`${where(index)}: ${verb}() on the application object; use ${helper} (platform/application_filters.h), which keeps the filter under the leak checker`);
    }
  }
  // A filter on the application object other than an object's own for its life is an application-wide rule.
  const filters = source.file.startsWith(FILTERS_FILE.replace(/\.cpp$/, '.')) ? [] : addedFilters(body);
  for (const { index, argument } of filters) {
    if (argument === 'this') continue;
    const line = source.lineOf(index);
    const owner = enclosingFunction(lines, line - 1);
    if (!allowed(owner)) problems.push(unlisted(line, owner));
  }
  // Every application filter sees objects built without type information: its eventFilter() says so.
  const filterClasses = new Set([...body.matchAll(/\binstallApplicationFilter\s*<\s*(\w+)\s*>/g)].map((match) => match[1]));
  for (const { index, argument } of filters) {
    const line = source.lineOf(index);
    let definition = line - 1;
    while (definition > 0 && !DEFINITION.test(lines[definition])) --definition;
    const type = filterClass(body, lines, index, argument, { line: definition });
    if (type) filterClasses.add(type);
  }
  for (const filter of filterClasses) {
    const found = classDefinition(filter);
    if (!found) continue;
    const handler = /(\bKELM_SEES_EVERY_OBJECT\s+)?\bbool\s+eventFilter\s*\(/.exec(found.body);
    if (handler && !handler[1])
      problems.push(`${found.source.file}:${found.source.lineOf(found.index + handler.index)}: ${filter}::eventFilter() sees every object of the application; mark it KELM_SEES_EVERY_OBJECT`);
  }
  return problems;
}

function check(tree) {
  const rules = tree.source(RULES_FILE);
  if (!rules) return [`${RULES_FILE}: missing; it lists every application-wide rule`];
  const listed = listedInstallers(rules);
  const files = tree.files();
  // A filter's class where it is defined, in its own source or a header: within its body, up to the brace
  // that closes it at the start of a line.
  const classDefinition = (name) => {
    const opening = new RegExp(`\\b(?:class|struct)\\s+${name}\\b[^;{]*\\{`);
    for (const source of files) {
      const found = opening.exec(source.bare);
      if (!found) continue;
      const end = source.bare.indexOf('\n};', found.index);
      return { source, index: found.index, body: source.bare.slice(found.index, end < 0 ? undefined : end + 1) };
    }
    return null;
  };
  const isClass = (name) => files.some((source) => new RegExp(`\\b(?:class|struct)\\s+${name}\\b[^;]*\\{`).test(source.bare));
  // Classes of ours that are the application object, whose members put filters on it without naming it.
  const applicationClasses = files.flatMap((source) => [
    ...source.bare.matchAll(new RegExp(`\\b(?:class|struct)\\s+([A-Za-z_]\\w*)\\s*(?:final\\s*)?:\\s*(?:public\\s+)?${APPLICATION_TYPE}\\b`, 'g')),
  ].map((match) => match[1]));
  const context = { listed, classDefinition, isClass, applicationClasses };
  const problems = files.flatMap((source) => checkSource(source, context));
  return [...new Set(problems)];
}

module.exports = {
  name: 'application-rules',
  summary: 'rule(s) put in outside installApplicationRules()',
  check,
  RULES_FILE,
  FILTERS_FILE,
};
