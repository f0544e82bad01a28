// Nothing a person did once happens twice. A call made again after the core gave no answer in time goes out
// as a repeat of the first, which the core answers with what it did; and where a call creates or sends
// something, its screen reads the core's late answer (CoreNoAnswer::lateAnswer), so that what was made after
// all shows as made rather than offered to be made again. A file that calls such a method and reads no late
// answer is refused, unless it is named below with what shows the thing made.
'use strict';

// The methods that create or send: named by their last part.
const MAKES = /"([a-z]+(?:\.[a-zA-Z]+)*\.(?:create\w*|add|send|new|import|feedback))"/g;
const READS_LATE = /\blateAnswer\s*\(/;

// "path method" -> what shows the thing made when the core answers late, or why the text is no such call.
const SHOWN_OTHERWISE = new Map([
  ['collections/name_sheet.cpp project.create', 'sent through CreationSheet::send, which reads the late answer'],
  ['collections/name_sheet.cpp collection.create', 'sent through CreationSheet::send, which reads the late answer'],
  ['collections/new_entry_sheet.cpp entry.create', 'sent through CreationSheet::send, which reads the late answer'],
  ['outline/outline_request.cpp entry.create', "the outline writer's queue, which sends an unanswered change again, as a repeat"],
  ['team/model/team_model_actions.cpp team.new', 'the new conversation comes with the Team refresh its change brings'],
  ['team/model/team_model_images.cpp team.attachment.import', 'the same image imported again is a repeat, answered with the first attachment'],
  ['workflows/workflow_editor.cpp workflow.template.create', 'the editor waits for the snapshot that shows its revision'],
  ['team/dock/team_activity_dock.cpp team.feedback', 'a read of the questions asked, which makes nothing'],
  ['work/run_detail_rules.cpp human.feedback', "a step's kind, not a call"],
]);

function check(tree) {
  const problems = [];
  for (const source of tree.files((file) => file.endsWith('.cpp'))) {
    const readsLate = READS_LATE.test(source.bare);
    for (const match of source.code.matchAll(MAKES)) {
      if (readsLate || SHOWN_OTHERWISE.has(`${source.file} ${match[1]}`)) continue;
      problems.push(
        `${source.file}:${source.lineOf(match.index)}: "${match[1]}" creates or sends, and nothing here reads the core's late answer; await CoreNoAnswer::lateAnswer() where the call fails unanswered`,
      );
    }
  }
  return problems;
}

// A sweep that finds hardly any such call is looking at the wrong names.
function sanity(tree) {
  const found = tree
    .files((file) => file.endsWith('.cpp'))
    .reduce((sum, source) => sum + [...source.code.matchAll(MAKES)].length, 0);
  return found >= 10 ? [] : [`the sweep found ${found} call(s) that create or send: have the methods been renamed?`];
}

module.exports = { name: 'late-answers', summary: "call(s) that create or send whose screen never reads the core's late answer", check, sanity, SHOWN_OTHERWISE };
