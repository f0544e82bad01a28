// Typing into a draft of 200 KB: one keystroke's main-thread time through the composer's editor, the
// Team model's editDraft, its signal and the composer's update, beside the same keystroke into a bare
// QPlainTextEdit holding the same text (the floor).
#include "idle_core.h"

#include "bench_main.h"
#include "platform/defaults.h"
#include "state/app_model.h"
#include "team/composer/team_composer_view.h"
#include "team/composer/team_message_editor.h"
#include "team/model/team_model.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kelm;
using namespace kelm::bench;

namespace {

// Built on the first call and kept for the process, so both benchmarks start from the same text
// and building it falls outside the timed loops.
const QString &longDraft() {
    static const QString text = [] {
        QString draft;
        const QString line =
            QStringLiteral("The checkout page still drops the coupon when the cart changes.\n");
        // Whole lines are added until the size is reached. The line has 64 characters with its
        // newline, so 3200 of them give exactly 204800, and the text ends in an empty last line.
        while (draft.size() < 200 * 1024)
            draft += line;
        return draft;
    }();
    return text;
}

// sendEvent runs the editor's handlers before it returns, so their cost lands in the calling
// iteration. Work they post for later does not, because the timed loops never run the event loop.
void typeOneKey(QWidget *editor) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(editor, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(editor, &release);
}

void BM_BareEditorKeystroke(benchmark::State &state) {
    QPlainTextEdit editor;
    editor.resize(700, 110);
    editor.setPlainText(longDraft());
    editor.show();
    // setPlainText leaves the cursor at the start; the keys are to go in after the last line.
    editor.moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    for (auto _ : state)
        typeOneKey(&editor);
    // The document counts its closing paragraph separator too, so this is one more than the length
    // of the text.
    state.counters["chars"] = double(editor.document()->characterCount());
}
// Each key lengthens the text, so a fixed count keeps the growth equal in both benchmarks: 204800
// characters become 206800.
BENCHMARK(BM_BareEditorKeystroke)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_ComposerKeystroke(benchmark::State &state) {
    QTemporaryDir folder;
    // Declared before the model, which is handed a pointer to it, and so destroyed after it.
    Defaults defaults{folder.filePath("defaults.json")};
    AppModelSettings settings;
    settings.defaults = &defaults;
    settings.workspace = QStringLiteral("bench");
    AppModel model(std::make_shared<IdleCore>(), nullptr, settings);
    TeamModel &team = model.team();
    TeamMember member;
    member.id = QStringLiteral("m1");
    member.name = QStringLiteral("Ada");
    TeamState conversation;
    conversation.conversationId = QStringLiteral("c1");
    conversation.status = QStringLiteral("ready");
    conversation.account =
        TeamAccount{QStringLiteral("chatgpt"), QStringLiteral("ada@example.com"), std::nullopt};
    TeamConversationTarget target;
    target.key = TeamConversationKey{member.id, conversation.conversationId};
    target.memberName = member.name;
    TeamComposerView composer(model, team);
    composer.resize(800, 300);
    composer.show(member, conversation, target);
    team.editDraft(target.key, longDraft());
    // Qualified because the composer's own show, with three arguments, hides QWidget's.
    composer.QWidget::show();
    TeamMessageEditor *editor = composer.editor();
    editor->moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    for (auto _ : state)
        typeOneKey(editor);
    // Read from the model by the conversation's key, not from the editor, so it tells whether the
    // keystrokes reached the draft.
    state.counters["chars"] = double(team.draft(target.key).text.size());
}
BENCHMARK(BM_ComposerKeystroke)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace

int main(int argc, char **argv) {
    return kelm::bench::runWidgetBenchmarks(argc, argv);
}
