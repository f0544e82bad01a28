#include "ui/keys/key_repeat.h"

#include "platform/key_presses.h"
#include "ui/application/application_filter.h"

#include <QEvent>
#include <QHash>
#include <QKeyEvent>

namespace kelm::ui {

namespace {

// The last key released in the application, seen before any widget handles it.
struct LastRelease {
    int key = 0;
    quint64 timestamp = 0;
};

LastRelease &lastRelease() {
    static LastRelease release;
    return release;
}

// For each key (by native scan code), the number of its physical press that last ran a command.
QHash<quint32, quint64> &actedPresses() {
    static QHash<quint32, quint64> acted;
    return acted;
}

class KeyReleaseWatch : public QObject {
public:
    using QObject::QObject;

protected:
    KELM_SEES_EVERY_OBJECT bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::KeyRelease) {
            const auto *key = static_cast<const QKeyEvent *>(event);
            lastRelease() = {key->key(), key->timestamp()};
        } else if (event->type() == QEvent::KeyPress) {
            // Kept until the press is handled: a press of another key ends the pairing.
            const auto *key = static_cast<const QKeyEvent *>(event);
            if (key->key() != lastRelease().key)
                lastRelease() = {};
        }
        return false;
    }
};

} // namespace

void watchKeyReleases() {
    installApplicationFilter<KeyReleaseWatch>();
    KeyPresses::watch();
}

bool isKeyRepeat(const QKeyEvent &press) {
    if (press.isAutoRepeat())
        return true;
    if (const quint64 physical = KeyPresses::pressOf(press.nativeScanCode(), press.timestamp()))
        return KeyPresses::repeated(press.nativeScanCode(), press.timestamp()) ||
               actedPresses().value(press.nativeScanCode()) == physical;
    // Events made in code carry no time stamp: two of them are never a repeat.
    const LastRelease &release = lastRelease();
    return press.timestamp() != 0 && release.key == press.key() && release.timestamp == press.timestamp();
}

void keyPressActed(const QKeyEvent &press) {
    if (const quint64 physical = KeyPresses::pressOf(press.nativeScanCode(), press.timestamp()))
        actedPresses().insert(press.nativeScanCode(), physical);
}

} // namespace kelm::ui
