// Every process of this program hears a fake microphone: a WAV of three tone bursts after two seconds of
// silence, played once. The web engine reads its flags once a process, before the application object
// exists, so they are set while the program loads.
#include "fake_microphone_fixture.h"

#include <QByteArray>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace kelm::test {

namespace {

std::string wavPath() {
    return "/tmp/kelm-dictation-tones-" + std::to_string(getpid()) + ".wav";
}

void writeTones(const std::string &path) {
    constexpr int rate = 16000;
    constexpr double seconds = 5.5;
    const int samples = int(rate * seconds);
    QByteArray data(44 + samples * 2, '\0');
    char *out = data.data();
    const auto put32 = [&](int at, quint32 value) { qToLittleEndian(value, out + at); };
    const auto put16 = [&](int at, quint16 value) { qToLittleEndian(value, out + at); };
    memcpy(out, "RIFF", 4);
    put32(4, quint32(36 + samples * 2));
    memcpy(out + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, rate);
    put32(28, rate * 2);
    put16(32, 2);
    put16(34, 16);
    memcpy(out + 36, "data", 4);
    put32(40, quint32(samples * 2));
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        bool voiced = false;
        for (const double start : fakeMicrophoneBursts)
            voiced = voiced || (t >= start && t < start + 0.5);
        const qint16 value = voiced ? qint16(12000 * std::sin(2 * M_PI * 440 * t)) : 0;
        qToLittleEndian(value, out + 44 + i * 2);
    }
    if (FILE *file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data.constData(), 1, size_t(data.size()), file);
        std::fclose(file);
    }
}

struct FakeMicrophone {
    FakeMicrophone() {
        path = wavPath();
        writeTones(path);
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        flags += " --disable-gpu --use-fake-device-for-media-stream --use-file-for-fake-audio-capture=";
        flags += QByteArray::fromStdString(path) + "%noloop";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
    ~FakeMicrophone() { std::remove(path.c_str()); }
    std::string path;
};

FakeMicrophone fakeMicrophone;

} // namespace

QString fakeMicrophoneFile() {
    return QString::fromStdString(fakeMicrophone.path);
}

} // namespace kelm::test
