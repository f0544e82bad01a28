// The result of an action and the message of a failure are heard, not only shown: a screen reader speaks no
// label whose text changes, so every such line is a ui::AnnouncedLabel or an InlineError. The lines are found
// by what they are called; one that is a plain label is refused.
'use strict';

// Labels read with what they hold, not as the outcome of something the person did: "path member" -> why.
const READ_IN_PLACE = new Map([
  ['team/conversation/team_mermaid_view.h m_error', 'a diagram that cannot be drawn, read with its message'],
  ['work/run_detail_pane.h m_stepOutcome', "a recorded step's outcome, read with the run"],
  ['work/run_detail.h m_status', "the run's status, read with the run"],
  ['work/run_detail.h m_statusIcon', "the symbol of the run's status"],
  ['work/work_step_tooltip.h m_status', "a step's status, in its tool tip"],
  ['ui/widgets/release_details.cpp status', "a build's status, read with the build"],
  ['projects/team_deliveries_sheet.h m_status', "a delivery's status, read with the delivery"],
  ['team/conversation/team_message_view.cpp status', "a message's status, read with the message"],
  ['team/conversation/team_chat_header.h m_statusText', "the member's state, read in the header"],
  ['shell/sidebar_view.h m_statusText', "the workspace's connection, read in the sidebar"],
  ['team/composer/team_composer_view.h m_statusLine', "the state of the conversation's worktree, read beside the composer"],
  ['team/members/team_runtime_sheet.h m_statusSymbol', "the symbol beside the check's result"],
  ['ui/widgets/empty_state.h m_message', 'what an empty list would hold, read with the list'],
  ['team/members/team_member_sheet.h m_effortNotice', 'a note on the chosen model, read with the form'],
  ['team/conversation/team_chat_banners.h m_accessNotice', 'that agent access is off, read in its banner'],
  ['releases/releases_view.h m_trackingNotice', 'that tracking is off, read with the screen'],
  ['services/views/update_dialog.h m_message', "the update's status, read by that name in its window"],
]);

// A status line tells what came of a sign-in, a check or a send as often as it tells a state, and a message
// or notice what came of a recording, a test or a copy: each is heard or said above to be read in place.
const PLAIN = /\bQLabel\s*\*\s*(\w*(?:error|result|failure|saved|outcome|status|message|notice|copied)\w*)\s*[=;{]/gi;
const ANNOUNCED = /\b(?:AnnouncedLabel|InlineError) \*/g;

function check(tree) {
  const problems = [];
  for (const source of tree.files()) {
    for (const match of source.bare.matchAll(PLAIN)) {
      if (!READ_IN_PLACE.has(`${source.file} ${match[1]}`))
        problems.push(`${source.file}:${source.lineOf(match.index)}: ${match[1]} is a result line or inline error a screen reader would not hear; make it a ui::AnnouncedLabel or an InlineError`);
    }
  }
  return problems;
}

// A sweep that finds hardly any announced line is looking at the wrong names.
function sanity(tree) {
  const announced = tree.files().reduce((sum, source) => sum + [...source.bare.matchAll(ANNOUNCED)].length, 0);
  return announced > 20 ? [] : [`the sweep found ${announced} announced line(s): has the type been renamed?`];
}

module.exports = { name: 'announced-lines', summary: 'result line(s) a screen reader would not hear', check, sanity, READ_IN_PLACE };
