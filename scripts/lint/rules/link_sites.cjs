// A link handed to the openers is the text as written: one made through a URL type is lower-cased and
// re-encoded on its way, so a link written in capitals would open where it should have been refused. Every
// call of the openers outside the navigator is counted here by file, with where its link comes from; links
// written outside the code are driven through the application by the link-site tests, and a link built
// here from ids ("kelm://team/" + ids) cannot be written in capitals, so for those this check is the guard.
'use strict';

const SITES = new Map([
  ['collections/entry_inspector.cpp', 1], // release notes of a task's build: driven
  ['projects/organization_team_view.cpp', 1], // built from ids
  ['projects/team_deliveries_sheet.cpp', 1], // the delivery's link as the core wrote it: driven
  ['projects/team_input_details.cpp', 1], // built from ids
  ['releases/releases_view.cpp', 1], // release notes: driven
  ['schedules/maintenance_run_controls.cpp', 1], // built from ids
  ['state/app_model.cpp', 4], // notifications and Company Docs: driven; tabs: ids
  ['team/composer/team_dictation_dock.cpp', 1], // built from ids
  ['team/conversation/task_batch_checklist.cpp', 1], // built from ids
  ['team/conversation/team_chat_banners.cpp', 1], // built from ids
  ['team/conversation/team_chat_view.cpp', 1], // agents' Markdown: driven
  ['team/dock/team_activity_dock.cpp', 2], // built from ids
  ['work/run_detail.cpp', 1], // release notes of a run's build: driven
  ['work/task_batch_sheet.cpp', 1], // built from ids
  ['work/task_outputs.cpp', 1], // the run's session link: driven
  ['work/work_view.cpp', 2], // the run's session link: driven; entry: ids
]);

const CALL = /\b(openKelmLink|openTeamSession)\(/g;
// What a link made through a URL type looks like at the call.
const THROUGH_URL = /\bto(String|DisplayString|Encoded)\(|QUrl|\burl\(\)|->url\b/;

// The first argument of the call whose parenthesis opens at `from`: up to a comma or the closing
// parenthesis at its own depth.
function firstArgument(text, from) {
  let depth = 0;
  let end = from;
  for (; end < text.length; ++end) {
    const c = text[end];
    if (c === '(') ++depth;
    else if ((c === ')' && depth-- === 0) || (c === ',' && depth === 0)) break;
  }
  return text.slice(from, end).replace(/\s+/g, ' ').trim();
}

function check(tree, sites = SITES) {
  const problems = [];
  const found = new Map();
  for (const source of tree.files((file) => file.endsWith('.cpp') && !file.startsWith('state/navigator'))) {
    const text = source.code;
    for (const site of text.matchAll(CALL)) {
      const start = site.index + site[0].length;
      const argument = firstArgument(text, start);
      // A variable passed on is judged by what it was given a few lines before.
      let given = argument;
      const name = argument.replace(/\*/g, '');
      if (/^\w+$/.test(name)) {
        const before = text.slice(Math.max(0, site.index - 800), site.index);
        for (const assigned of before.matchAll(new RegExp(String.raw`\b${name}\s*=\s*([^;]*);`, 'g')))
          given += ` ${assigned[1]}`;
      }
      if (THROUGH_URL.test(given))
        problems.push(`${source.file}:${source.lineOf(site.index)}: ${site[1]}(${argument}) hands on a link made through a URL type`);
      found.set(source.file, (found.get(source.file) ?? 0) + 1);
    }
  }
  for (const file of new Set([...found.keys(), ...sites.keys()])) {
    const now = found.get(file) ?? 0;
    const counted = sites.get(file) ?? 0;
    if (now !== counted)
      problems.push(`${file}: calls the openers ${now} time(s), ${counted} counted: a call of the openers was added or removed, name it in link_sites.cjs`);
  }
  return problems;
}

module.exports = { name: 'link-sites', summary: 'call(s) of the link openers to look at', check, SITES };
