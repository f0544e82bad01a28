// An application-wide rule (an accessibility factory, an event filter of the application object) is put in
// only through installApplicationRules() in shell/application_rules.cpp: a start-up hook in a static library
// goes with its object file when nothing else in it is referenced, and a rule put in on first use changes the
// order the others are asked in.
'use strict';

const RULES_FILE = 'shell/application_rules.cpp';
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

// Every filter put on the application object, whatever names it: with the index, the filter's argument text.
function applicationFilters(body) {
  const targets = [APPLICATION, ...applicationNames(body).map((name) => `${name}\\b`)].join('|');
  const install = new RegExp(`(?<![\\w.>])(?:${targets})\\s*(?:->|\\.)\\s*installEventFilter\\s*\\(\\s*([^;]*?)\\s*\\)\\s*;`, 'g');
  return [...body.matchAll(install)].map((match) => ({ index: match.index, argument: match[1] }));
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

// The function a definition at the start of a line opens, as clang-format lays definitions out.
const DEFINITION = /^(?=[A-Za-z_])(?!namespace\b|class\b|struct\b|enum\b|using\b|return\b|#)(?:template\s*<[^>]*>\s*)?[\w:<>*&,\s]*?\b([A-Za-z_]\w*)\s*\([^;]*$/;

function enclosingFunction(lines, lineIndex) {
  for (let at = lineIndex; at >= 0; --at) {
    const match = DEFINITION.exec(lines[at]);
    if (match) return match[1];
  }
  return null;
}

// The functions installApplicationRules() calls, from the rules file's source.
function listedInstallers(rules) {
  const body = rules.bare;
  const start = body.indexOf('void installApplicationRules()');
  if (start < 0) return new Set();
  const calls = body.slice(start).matchAll(/\b([A-Za-z_]\w*)\s*\(\s*\)\s*;/g);
  return new Set([...calls].map((match) => match[1]));
}

function checkSource(source, listed, classDefinition) {
  const problems = [];
  const body = source.bare;
  const lines = body.split('\n');
  const where = (at) => `${source.file}:${source.lineOf(at)}`;
  for (const match of body.matchAll(HOOKS))
    problems.push(`${where(match.index)}: ${match[1]} puts a rule in from a start-up hook; call it from installApplicationRules()`);
  for (const pattern of INSTALLS) {
    for (const match of body.matchAll(pattern)) {
      const line = source.lineOf(match.index);
      const owner = enclosingFunction(lines, line - 1);
      if (owner && (listed.has(owner) || INSTALLER_HELPERS.has(owner))) continue;
      problems.push(`${source.file}:${line}: an application-wide rule put in by ${owner || 'code outside a function'}, which installApplicationRules() does not call; put it in a function of its own and call that from ${RULES_FILE}`);
    }
  }
  // A filter on the application object other than an object's own for its life is an application-wide rule.
  const filters = applicationFilters(body);
  for (const { index, argument } of filters) {
    if (argument === 'this') continue;
    const line = source.lineOf(index);
    const owner = enclosingFunction(lines, line - 1);
    if (owner && (listed.has(owner) || INSTALLER_HELPERS.has(owner))) continue;
    problems.push(`${source.file}:${line}: an application-wide rule put in by ${owner || 'code outside a function'}, which installApplicationRules() does not call; put it in a function of its own and call that from ${RULES_FILE}`);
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
  const problems = files.flatMap((source) => checkSource(source, listed, classDefinition));
  return [...new Set(problems)];
}

module.exports = {
  name: 'application-rules',
  summary: 'rule(s) put in outside installApplicationRules()',
  check,
  RULES_FILE,
};
