// A long agent reply in Markdown (headings, lists, tables, code, quotes, links), about `size` characters,
// shared by the benchmarks that render replies.
#pragma once

#include <QString>

namespace kelm::bench {

// Qt's `arg` replaces every `%1` in one pass, so `n` lands in the heading, link, source position,
// table, JSON and quote alike: 12 gives `sign.cpp:12:4`. Keep digits from directly following a
// marker, since `%10` would be read as marker ten.
inline QString markdownReplySection(int n) {
    return QString(
               "## Step %1: update the **release** pipeline\n\n"
               "I looked at `scripts/release.sh` and the [build notes](https://example.com/notes/%1). The "
               "*nightly* job still runs the ~~old~~ signing step, see /work/app/src/sign.cpp:%1:4.\n\n"
               "- Read the plan and the open tasks\n"
               "- Checked the bundle:\n"
               "  1. the program\n"
               "  2. its **resources**, which include the `mermaid.js` renderer\n"
               "- Ran the tests: all green\n\n"
               "| File | Lines | State |\n"
               "|:--|--:|:-:|\n"
               "| src/main.cpp | %1 | changed |\n"
               "| src/app.cpp | 240 | **new** |\n"
               "| tests/app_test.cpp | 88 | unchanged |\n\n"
               "```json\n"
               "{\"step\": %1, \"files\": [\"src/main.cpp\", \"src/app.cpp\"], \"ok\": true}\n"
               "```\n\n"
               "> Ask before merging into `main`; the owner wants to review step %1.\n\n")
        .arg(n);
}

// Appends whole sections until the length reaches `size`, so the text is never cut inside a table
// or code fence and may overshoot by part of a section. A `size` of 16 or less returns the heading
// alone.
inline QString markdownReply(qsizetype size) {
    QString text = "# Release work\n\n";
    for (int n = 1; text.size() < size; ++n)
        text += markdownReplySection(n);
    return text;
}

} // namespace kelm::bench
