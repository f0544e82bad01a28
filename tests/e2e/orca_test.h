// The bundle read by orca, the screen reader of this desktop, as a blind person hears it: orca runs in the
// test's D-Bus session on its display, its speech goes to speech-dispatcher's dummy output, and what it says
// is read from its debug log. Orca decides by itself what of a focused object to speak, which ancestors give
// it context and which queued events to drop when the bus floods; the project's own listener hears events,
// this hears what a person would. Fails, saying what is missing, where orca is not installed.
#pragma once

#include "bus_test.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>

#include <sys/prctl.h>

namespace kelm::e2e {

class OrcaTest : public BusTest {
protected:
    void SetUp() override {
        BusTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_orca = QStandardPaths::findExecutable(QStringLiteral("orca"));
        ASSERT_FALSE(m_orca.isEmpty()) << "orca is not installed (npm run setup installs it)";
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("speech-dispatcher")).isEmpty())
            << "speech-dispatcher is not installed (npm run setup installs it)";
        // Speech into nothing: the dummy module, through a sound library told to play to no device (without
        // that the server looks for a sound server, finds none and loads no module at all). The server orca
        // spawns ends a second after its last client has gone.
        const QString config = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
        ASSERT_TRUE(QDir(config).mkpath(QStringLiteral("speech-dispatcher")));
        writeFile(config + QStringLiteral("/speech-dispatcher/speechd.conf"),
                  "AddModule \"dummy\" \"sd_dummy\" \"\"\nDefaultModule dummy\nAudioOutputMethod \"libao\"\n"
                  "Timeout 1\n");
        writeFile(environment.value(QStringLiteral("HOME")) + QStringLiteral("/.libao"),
                  "default_driver=null\n");
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("orca")));
        m_log = root.filePath(QStringLiteral("orca.log"));
    }

    void TearDown() override {
        stopOrca();
        BusTest::TearDown();
    }

    // Starts orca with settings of its own (speech and key echo on, as it sets itself up the first time) and
    // waits until it speaks.
    void startOrca() {
        using namespace std::chrono_literals;
        // Orca ignores SIGTERM: it ends with the test by SIGKILL.
        m_reader.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_reader.setProcessEnvironment(environment);
        m_reader.setStandardOutputFile(QProcess::nullDevice());
        m_reader.setStandardErrorFile(QProcess::nullDevice());
        // Through run_orca.py: it writes the log a line at a time, and runs where another test's orca runs.
        m_reader.start(busPython(), {kelm::test::sourcePath(QStringLiteral("tests/e2e/run_orca.py")), m_orca,
                                     QStringLiteral("-u"), root.filePath(QStringLiteral("orca")),
                                     QStringLiteral("--debug-file=") + m_log});
        ASSERT_TRUE(m_reader.waitForStarted()) << "orca did not start";
        ASSERT_TRUE(
            kelm::test::spinUntil(
                [&] { return !spoken().isEmpty() || m_reader.state() == QProcess::NotRunning; }, 90s) &&
            m_reader.state() == QProcess::Running)
            << "orca never spoke";
    }

    // Orca ignores SIGTERM. The speech server it spawned ends by itself once orca has gone; it is ended here
    // all the same, by the process id it wrote, so that nothing outlives the test.
    void stopOrca() {
        if (m_reader.state() != QProcess::NotRunning) {
            m_reader.kill();
            m_reader.waitForFinished();
        }
        QFile pid(environment.value(QStringLiteral("XDG_RUNTIME_DIR")) +
                  QStringLiteral("/speech-dispatcher/pid/speech-dispatcher.pid"));
        if (pid.open(QIODevice::ReadOnly)) {
            bool ok = false;
            const qint64 server = pid.readAll().trimmed().toLongLong(&ok);
            if (ok && server > 0 && !ended(server))
                ::kill(pid_t(server), SIGKILL);
        }
    }

    // Everything orca has said so far, an utterance a line, in order.
    QStringList spoken() const {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // SPEECH OUTPUT: 'what was said'{voice settings}
        static const QRegularExpression utterance(QStringLiteral("SPEECH OUTPUT: '(.*)'\\s*\\{.*\\}\\s*$"));
        QStringList said;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QRegularExpressionMatch match = utterance.match(QString::fromUtf8(line));
            if (match.hasMatch())
                said.append(match.captured(1).trimmed());
        }
        return said;
    }

    // Waits until an utterance holds `text`; whether one did.
    [[nodiscard]] bool waitSpoken(const QString &text,
                                  std::chrono::milliseconds bound = std::chrono::seconds(60)) const {
        return kelm::test::spinUntil([&] { return saidCount(text) > 0; }, bound);
    }

    // How many utterances hold `text`.
    qsizetype saidCount(const QString &text) const {
        qsizetype count = 0;
        for (const QString &line : spoken())
            count += line.contains(text) ? 1 : 0;
        return count;
    }

    // What orca said last, for a failure's message.
    std::string said() const {
        const QStringList all = spoken();
        return all.mid(std::max<qsizetype>(0, all.size() - 30)).join(QLatin1Char('\n')).toStdString();
    }

private:
    static void writeFile(const QString &path, const QByteArray &text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(text);
    }

    QString m_orca;
    QString m_log;
    QProcess m_reader;
};

} // namespace kelm::e2e
