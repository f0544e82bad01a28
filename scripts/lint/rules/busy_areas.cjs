// A control disabled while a request runs hands the keyboard on and is read on its way back: the wait is
// ui::setBusy's, and a sheet's wait says what it waits for. The places not yet moved are counted here, and
// may only go.
'use strict';

const NOT_YET_MOVED = new Map([]);

// What a request running is called: m_saving, sending, model.isSending(), now.stopping, team.acting(), ...
const WAIT =
  '(?:[\\w]+(?:->|\\.))*(?:m_)?(?:busy|saving|loading|loadingHistory|running|working|sending|submitting|' +
  'removing|revoking|opening|stopping|acting|launchPending|isBusy|isSaving|isSending|isLoading)\\b';
// A control enabled only while nothing runs, setEnabled(!saving) or setEnabled(!m_busy && valid), or disabled
// while something does, setDisabled(m_sending); or the value a control is enabled by, which says the same one
// step away: button.enabled = !acting && .... A flag of what is not a request (dictation idle, models not yet
// listed, a conversation's busy status) is named otherwise and is not read as one.
const DISABLED_FOR_A_WAIT = new RegExp(
  `setEnabled\\([^;]*!\\s*${WAIT}|setDisabled\\([^;]*(?<![!\\w.>])${WAIT}|\\.enabled\\s*=(?!=)[^;]*!\\s*${WAIT}`, 'g');
// A rule that is false while something runs, bool menuEnabled() const { return !acting; }: a control enabled
// by it alone, setEnabled(context.menuEnabled()), is disabled for the wait; one enabled through the wait as
// well, setEnabled(saving || editor.cardEnabled()), is not.
const RULE_FALSE_WHILE_WAITING = new RegExp(`\\b(\\w*Enabled)\\(\\)\\s*const\\s*\\{\\s*return\\b[^;]*!\\s*${WAIT}`, 'g');
const SET_ENABLED = /\bsetEnabled\(([^;]*)\);/g;
const ENABLED_THROUGH_THE_WAIT = new RegExp(`(?<![!\\w.>])${WAIT}(?:\\(\\))?\\s*\\|\\|`);
const DIALOG = /:\s*public\s+QDialog\b/;
const BUSY_CALL = /\bui::setBusy\(([^;]*)\);/g;

// The arguments at the call's own depth, beyond the first.
function commasOf(argumentText) {
  let depth = 0;
  let commas = 0;
  for (const c of argumentText) {
    depth += c === '(' ? 1 : c === ')' ? -1 : 0;
    commas += c === ',' && depth === 0 ? 1 : 0;
  }
  return commas;
}

function check(tree, notYetMoved = NOT_YET_MOVED) {
  const problems = [];
  const found = new Map();
  const waitingRules = new Set();
  for (const source of tree.files((file) => /\.(?:cpp|h)$/.test(file)))
    for (const rule of source.bare.matchAll(RULE_FALSE_WHILE_WAITING)) waitingRules.add(rule[1]);
  const byAWaitingRule = (argumentText) =>
    !ENABLED_THROUGH_THE_WAIT.test(argumentText) &&
    [...argumentText.matchAll(/\b(\w+)\(\)/g)].some((call) => waitingRules.has(call[1]));
  for (const source of tree.files((file) => file.endsWith('.cpp'))) {
    const count = [...source.bare.matchAll(DISABLED_FOR_A_WAIT)].length +
      [...source.bare.matchAll(SET_ENABLED)].filter((call) => byAWaitingRule(call[1])).length;
    if (count) found.set(source.file, count);
    const header = tree.source(source.file.replace(/\.cpp$/, '.h'));
    if (!header || !DIALOG.test(header.bare)) continue;
    // A sheet's wait names what it waits for: a third argument.
    for (const call of source.code.matchAll(BUSY_CALL)) {
      if (commasOf(call[1]) < 2 && !call[1].endsWith(', false'))
        problems.push(`${source.file}:${source.lineOf(call.index)}: a sheet waits without saying for what: ui::setBusy(${call[1]})`);
    }
  }
  for (const [file, count] of found) {
    if (!(count <= (notYetMoved.get(file) ?? 0)))
      problems.push(`${file}: disables ${count} control(s) while a request runs: make the area busy with ui::setBusy, which keeps the keyboard and says what it waits for`);
  }
  for (const [file, count] of notYetMoved) {
    const now = found.get(file) ?? 0;
    if (now < count) problems.push(`${file}: disables ${now} control(s) while a request runs, ${count} counted: it was moved to ui::setBusy, count it down in busy_areas.cjs`);
  }
  return problems;
}

module.exports = { name: 'busy-areas', summary: 'control(s) disabled for a wait or sheet(s) waiting without saying for what', check, NOT_YET_MOVED };
