/*
 * Tells a held key's repeats from fresh presses by watching raw X11 events. An event filter on the
 * application writes each key press and release into one process-wide history, and the two queries
 * look presses up there by key code and time stamp. Until watch() has installed the filter, the
 * queries answer 0 and false.
 */
#include "platform/key_presses.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>

#include <xcb/xcb.h>

#include <array>

namespace kelm {

namespace {

struct DisplayPress {
    quint32 keyCode = 0;
    quint32 time = 0;
    quint64 number = 0;
    bool repeated = false;
};

struct KeyHistory {
    std::array<quint64, 256> presses{};    // physical presses of each key so far
    std::array<quint32, 256> releasedAt{}; // time of each key's last release
    std::array<bool, 256> released{};      // whether its last event was a release
    std::array<DisplayPress, 64> recent{}; // the latest presses of any key, oldest overwritten
    qsizetype next = 0;
};

KeyHistory &history() {
    static KeyHistory keys;
    return keys;
}

const DisplayPress *recentPress(quint32 keyCode, quint64 time) {
    const KeyHistory &keys = history();
    for (const DisplayPress &press : keys.recent) {
        // A recorded press is numbered from 1, so number 0 marks a slot not yet filled. Server
        // times are 32 bits wide, hence the cast.
        if (press.number && press.keyCode == keyCode && press.time == quint32(time))
            return &press;
    }
    return nullptr;
}

class DisplayKeyWatch : public QObject, public QAbstractNativeEventFilter {
public:
    using QObject::QObject;

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit only marks events another client sent; masked off, those count too.
        const int kind = event->response_type & 0x7f;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE)
            return false;
        const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
        KeyHistory &keys = history();
        const quint8 code = key->detail;
        if (kind == XCB_KEY_RELEASE) {
            keys.releasedAt[code] = key->time;
            keys.released[code] = true;
            return false;
        }
        // The server repeats a held key as a release and a press at one same time.
        const bool repeated = keys.released[code] && keys.releasedAt[code] == key->time && keys.presses[code];
        keys.released[code] = false;
        // Press at 100 gives number 1; release and press both at 600 keep 1, as a repeat; release
        // at 700 and press at 900 give 2.
        if (!repeated)
            ++keys.presses[code];
        keys.recent[std::size_t(keys.next)] = {code, key->time, keys.presses[code], repeated};
        keys.next = (keys.next + 1) % qsizetype(keys.recent.size());
        return false;
    }
};

} // namespace

void KeyPresses::watch() {
    static QPointer<DisplayKeyWatch> installed;
    // The filter is the application's child, so the pointer clears itself when the application
    // goes.
    if (installed || !qApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    installed = new DisplayKeyWatch(qApp);
    qApp->installNativeEventFilter(installed);
}

quint64 KeyPresses::pressOf(quint32 keyCode, quint64 time) {
    if (keyCode >= history().presses.size())
        return 0;
    if (time != 0) {
        if (const DisplayPress *press = recentPress(keyCode, time))
            return press->number;
    }
    return history().presses[keyCode];
}

bool KeyPresses::repeated(quint32 keyCode, quint64 time) {
    // Unlike pressOf(), a press no longer kept has no fallback here and counts as not repeated.
    const DisplayPress *press = time != 0 ? recentPress(keyCode, time) : nullptr;
    return press && press->repeated;
}

} // namespace kelm
