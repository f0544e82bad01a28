// A team member's conversation, run through the laid-out bundle on a private X display against the bundled
// core: a workspace seeded with a diagram reply and a pending question, the question answered from its card,
// and the transcript still whole after quitting and starting again.
#include "core_session.h"
#include "e2e_support.h"
#include "test_support.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

using namespace std::chrono_literals;
using kelm::e2e::childrenOf;
using kelm::e2e::CoreSession;
using kelm::e2e::ended;
using kelm::e2e::endWithTheTest;
using kelm::e2e::run;

QString statusOf(const QJsonObject &state) {
    return state.value(QStringLiteral("status")).toString();
}

QJsonArray messagesOf(const QJsonObject &state) {
    return state.value(QStringLiteral("messages")).toArray();
}

QJsonObject firstOfKind(const QJsonObject &state, const QString &kind) {
    for (const QJsonValue &message : messagesOf(state)) {
        if (message.toObject().value(QStringLiteral("kind")).toString() == kind)
            return message.toObject();
    }
    return {};
}

bool hasDiagramReply(const QJsonObject &state) {
    for (const QJsonValue &value : messagesOf(state)) {
        const QJsonObject message = value.toObject();
        if (message.value(QStringLiteral("kind")).toString() == QLatin1String("agentMessage") &&
            message.value(QStringLiteral("status")).toString() == QLatin1String("completed") &&
            message.value(QStringLiteral("text")).toString().contains(QLatin1String("```mermaid")))
            return true;
    }
    return false;
}

// The stored form of a question: what was asked and, once answered, the answers.
QJsonObject questionRecord(const QJsonObject &state) {
    const QString text =
        firstOfKind(state, QStringLiteral("question")).value(QStringLiteral("questions")).toString();
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Where things sit in the main window at its first-start size: the first member row under "Team" in the
// sidebar, and, with the transcript scrolled to its end, the question card, its first option's label and
// its "Send answer" button.
constexpr int memberRowX = 92, memberRowY = 147, memberMarkX = 202;
constexpr int cardX = 806, cardY = 415;
constexpr int firstOptionX = 449, firstOptionY = 427;
constexpr int sendAnswerX = 1119, sendAnswerY = 554;

class ConversationEndToEnd : public kelm::e2e::BundleTest {
protected:
    void SetUp() override {
        BundleTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // A brisk member keeps the turns, and so the test, short.
        environment.insert(QStringLiteral("KELM_TEAM_STEP_MS"), QStringLiteral("100"));
        shots = qEnvironmentVariable("KELM_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            QDir().mkpath(shots);
    }

    // A project, a member who may read it, and a conversation holding a finished diagram reply followed by
    // a question the member still waits on.
    void seed() {
        CoreSession core(bundle, environment);
        ASSERT_TRUE(core.started());
        const QJsonObject project = core.createProject(QStringLiteral("Website"));
        ASSERT_FALSE(project.contains(QStringLiteral("error")))
            << project.value(QStringLiteral("error")).toString().toStdString();
        const QJsonObject saved = core.saveMember(project.value(QStringLiteral("id")), root.path());
        member = saved.value(QStringLiteral("memberId")).toString();
        ASSERT_FALSE(member.isEmpty()) << saved.value(QStringLiteral("error")).toString().toStdString();

        // A question outranks a diagram within one message, so each gets a turn of its own.
        const QJsonObject first =
            core.call(QStringLiteral("team.send"),
                      {{QStringLiteral("memberId"), member},
                       {QStringLiteral("text"), QStringLiteral("Draw a diagram of the parts")}});
        ASSERT_FALSE(first.contains(QStringLiteral("error")));
        QJsonObject state = core.stateWhen(member, [](const QJsonObject &s) {
            return statusOf(s) == QLatin1String("ready") && hasDiagramReply(s);
        });
        ASSERT_TRUE(hasDiagramReply(state))
            << "no diagram reply: " << QJsonDocument(state).toJson().toStdString();
        ASSERT_EQ(statusOf(state), QStringLiteral("ready"));

        const QJsonObject second =
            core.call(QStringLiteral("team.send"),
                      {{QStringLiteral("memberId"), member},
                       {QStringLiteral("text"), QStringLiteral("Ask me a question about the diagram")}});
        ASSERT_FALSE(second.contains(QStringLiteral("error")));
        state = core.stateWhen(member, [](const QJsonObject &s) {
            return statusOf(s) == QLatin1String("waiting") && !questionRecord(s).isEmpty();
        });
        ASSERT_EQ(statusOf(state), QStringLiteral("waiting"));
        const QJsonObject asked = questionRecord(state);
        ASSERT_FALSE(asked.value(QStringLiteral("answered")).toBool());
        ASSERT_EQ(asked.value(QStringLiteral("questions"))
                      .toArray()
                      .first()[QStringLiteral("options")]
                      .toArray()
                      .size(),
                  2);
    }

    // The statuses of the member's conversations as a restarted core would read them from disk, read while
    // the program runs without taking its lock.
    QString storedStatus() {
        const QString script = QStringLiteral(
            "const {readStoredState} = require(process.argv[1]);"
            "const state = readStoredState(process.argv[2]);"
            "process.stdout.write(state.teamConversations.filter((c) => c.memberId === process.argv[3])"
            ".map((c) => c.status).join(','));");
        return QString::fromUtf8(run(bundle + QStringLiteral("/Contents/Helpers/node"),
                                     {QStringLiteral("-e"), script,
                                      bundle + QStringLiteral("/Contents/Resources/lib/workspace.cjs"),
                                      environment.value(QStringLiteral("KELM_DATA_DIR")), member},
                                     environment));
    }

    // The screen over the question card, from its first option down to its "Send answer" button.
    QImage cardImage() {
        const QString path = root.filePath(QStringLiteral("card.png"));
        QFile::remove(path);
        run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}, environment);
        return QImage(path).copy(
            QRect(QPoint(firstOptionX - 40, cardY - 20), QPoint(sendAnswerX + 60, sendAnswerY + 20)));
    }

    // The screen right of the sidebar, where the chosen item shows.
    QImage detailImage() {
        const QString path = root.filePath(QStringLiteral("detail.png"));
        QFile::remove(path);
        run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}, environment);
        return QImage(path).copy(QRect(memberMarkX + 60, 100, 700, 400));
    }

    QJsonObject storedState() {
        CoreSession core(bundle, environment);
        if (!core.started())
            return {};
        return core.call(QStringLiteral("team.state"), {{QStringLiteral("memberId"), member}});
    }

    // Clicks at a point of the main window, counted from its top left corner. The window is looked up each
    // time: showing the first diagram recreates its native window under a new id.
    void click(int x, int y) {
        const QString window = waitForWindow();
        ASSERT_FALSE(window.isEmpty()) << "the main window went away";
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
             QString::number(y), QStringLiteral("click"), QStringLiteral("1")},
            environment);
    }

    void screenshot(const QString &name) {
        if (shots.isEmpty())
            return;
        const QString path = shots + QLatin1Char('/') + name;
        QFile::remove(path);
        run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}, environment);
    }

    // Whether the screen is warm orange at a point: the question card's background, or the member row's
    // "needs input" mark.
    bool warmAt(int x, int y) {
        const QString path = root.filePath(QStringLiteral("probe.png"));
        QFile::remove(path);
        run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}, environment);
        const QImage image(path);
        if (image.isNull() || !image.valid(x, y))
            return false;
        const QColor colour = image.pixelColor(x, y);
        return colour.red() > 250 && colour.blue() < colour.green() - 5;
    }

    // The question card, where it sits at the end of the transcript.
    bool cardShows() { return warmAt(cardX, cardY); }
    // The member's row, known by its mark: before the members load, "Add team member..." stands there.
    bool memberRowShows() { return warmAt(memberMarkX, memberRowY); }

    QString shots;
    QString member;
};

// Where things sit in the main window at its first-start size: the first member row under "Team" in the
// sidebar, and, with the transcript scrolled to its end, the question card's first option and its
// "Send answer" button.

TEST_F(ConversationEndToEnd, AnswerAQuestionFromItsCardAndFindTheTranscriptAfterARestart) {
    seed();
    if (HasFatalFailure())
        return;
    const QJsonObject before = storedState();
    const int messagesBefore = int(messagesOf(before).size());

    launch();
    QString window = waitForWindow();
    ASSERT_FALSE(window.isEmpty()) << "no main window appeared; the program "
                                   << (app.state() == QProcess::NotRunning ? "had ended" : "still ran");
    QList<qint64> core = waitForCore();
    ASSERT_FALSE(core.isEmpty()) << "the core child never started";

    // Under load the first snapshot can fill the sidebar after the click landed; choosing the row again
    // only selects it again.
    bool shown = false;
    for (int attempt = 0; attempt < 4 && !shown; ++attempt) {
        ASSERT_TRUE(kelm::test::spinUntil([&] { return memberRowShows(); }, 30s))
            << "the member's row never showed in the sidebar";
        click(memberRowX, memberRowY);
        shown = kelm::test::spinUntil([&] { return cardShows(); }, 8s);
    }
    if (!shown)
        screenshot(QStringLiteral("conversation_e2e_nocard.png"));
    ASSERT_TRUE(shown) << "the question card never showed at the end of the transcript";
    screenshot(QStringLiteral("conversation_e2e_question.png"));
    ASSERT_EQ(app.state(), QProcess::Running);

    // A click that lands while the card still lays itself out is lost; the card stays until an answer goes.
    for (int attempt = 0; attempt < 3 && cardShows(); ++attempt) {
        const QImage unchosen = cardImage();
        click(firstOptionX, firstOptionY);
        // The option shows chosen, and the button takes an answer, before the button is pressed.
        kelm::test::spinUntilOrTimeout([&] { return cardImage() != unchosen; }, 5s);
        click(sendAnswerX, sendAnswerY);
        kelm::test::spinUntilOrTimeout([&] { return !cardShows(); }, 5s);
    }
    EXPECT_FALSE(cardShows()) << "the card stayed after choosing an option and sending it";
    // The answer resumes the turn; its reply and "ready" follow within a few of the member's steps.
    EXPECT_TRUE(kelm::test::spinUntil([&] { return storedStatus() == QLatin1String("ready"); }, 30s))
        << "the turn did not end after the answer; the conversation is " << storedStatus().toStdString();
    screenshot(QStringLiteral("conversation_e2e_answered.png"));
    ASSERT_EQ(app.state(), QProcess::Running) << "the program ended after the answer";
    quitAndCheck(core);
    if (HasFatalFailure())
        return;

    const QJsonObject answered = storedState();
    const QJsonObject record = questionRecord(answered);
    EXPECT_TRUE(record.value(QStringLiteral("answered")).toBool())
        << "the card's answer never reached the core: " << QJsonDocument(record).toJson().toStdString();
    EXPECT_EQ(
        record.value(QStringLiteral("answers")).toObject().value(QStringLiteral("direction")).toString(),
        QStringLiteral("Fix the bug first"));
    EXPECT_EQ(statusOf(answered), QStringLiteral("ready"));
    EXPECT_TRUE(hasDiagramReply(answered));
    const QJsonArray messages = messagesOf(answered);
    ASSERT_FALSE(messages.isEmpty());
    const QJsonObject last = messages.last().toObject();
    EXPECT_EQ(last.value(QStringLiteral("kind")).toString(), QStringLiteral("agentMessage"));
    EXPECT_EQ(last.value(QStringLiteral("status")).toString(), QStringLiteral("completed"));
    EXPECT_GT(messages.size(), messagesBefore) << "the turn did not go on after the answer";

    // Starting again: the conversation comes back whole and the program stays up showing it.
    launch();
    window = waitForWindow();
    ASSERT_FALSE(window.isEmpty());
    core = waitForCore();
    ASSERT_FALSE(core.isEmpty());
    // Before the members load, "Add team member…" stands where the row comes: the sheet it opens is closed
    // and the row clicked again. The conversation shows in place of the collection screen.
    bool opened = false;
    for (int attempt = 0; attempt < 4 && !opened; ++attempt) {
        const QImage before = detailImage();
        const qsizetype windows = shownWindows();
        click(memberRowX, memberRowY);
        opened =
            kelm::test::spinUntil([&] { return detailImage() != before; }, 15s) && shownWindows() == windows;
        if (!opened)
            key({QStringLiteral("Escape")});
    }
    EXPECT_TRUE(opened) << "the conversation never showed on choosing its member again";
    screenshot(QStringLiteral("conversation_e2e_second_start.png"));
    ASSERT_EQ(app.state(), QProcess::Running) << "the program ended on showing the conversation again";
    quitAndCheck(core);
    if (HasFatalFailure())
        return;

    const QJsonObject again = storedState();
    EXPECT_EQ(messagesOf(again), messages) << "the transcript changed across the restart";
    EXPECT_TRUE(questionRecord(again).value(QStringLiteral("answered")).toBool());
    EXPECT_TRUE(hasDiagramReply(again));
}

} // namespace
