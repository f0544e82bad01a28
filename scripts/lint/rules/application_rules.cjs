// An application-wide rule (an accessibility factory, an event filter of the application object) is put in
// only through installApplicationRules() in shell/application_rules.cpp: a start-up hook in a static library
// goes with its object file when nothing else in it is referenced, and a rule put in on first use changes the
// order the others are asked in.
'use strict';

const RULES_FILE = 'shell/application_rules.cpp';
// Helpers that install what their caller names; their callers are checked instead.
const INSTALLER_HELPERS = new Set(['installAccessibleFactory', 'installApplicationFilter']);

const HOOKS = /\b(Q_COREAPP_STARTUP_FUNCTION|Q_CONSTRUCTOR_FUNCTION|qAddPreRoutine)\b/g;
// An application-wide install: a factory, or a filter on the application object other than an object's own.
const INSTALLS = [
  /\bQAccessible\s*::\s*installFactory\s*\(/g,
  /\binstallAccessibleFactory\s*</g,
  /\binstallApplicationFilter\s*</g,
  /\b(?:qApp|(?:QCoreApplication|QGuiApplication|QApplication)\s*::\s*instance\s*\(\s*\))\s*->\s*installEventFilter\s*\(\s*(?!this\s*\))/g,
];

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

function checkSource(source, listed) {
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
  // An application filter sees objects built without type information: its eventFilter() says so.
  for (const match of body.matchAll(/\binstallApplicationFilter\s*<\s*(\w+)\s*>/g)) {
    const filter = match[1];
    const opening = new RegExp(`\\b(?:class|struct)\\s+${filter}\\b[^;{]*\\{`).exec(body);
    // Within the class's own body: up to the brace that closes it at the start of a line.
    const classBody = opening && body.slice(opening.index, body.indexOf('\n};', opening.index) + 1 || undefined);
    const handler = classBody && /(\bKELM_SEES_EVERY_OBJECT\s+)?\bbool\s+eventFilter\s*\(/.exec(classBody);
    if (handler && !handler[1])
      problems.push(`${where(opening.index + handler.index)}: ${filter}::eventFilter() sees every object of the application; mark it KELM_SEES_EVERY_OBJECT`);
  }
  return problems;
}

function check(tree) {
  const rules = tree.source(RULES_FILE);
  if (!rules) return [`${RULES_FILE}: missing; it lists every application-wide rule`];
  const listed = listedInstallers(rules);
  return tree.files().flatMap((source) => checkSource(source, listed));
}

module.exports = {
  name: 'application-rules',
  summary: 'rule(s) put in outside installApplicationRules()',
  check,
  RULES_FILE,
};
