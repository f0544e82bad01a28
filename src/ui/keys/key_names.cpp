/*
 * Formats key sequences as native text; a tab starts the shortcut column in menus.
 */
#include "ui/keys/key_names.h"

namespace kelm::ui {

QString keyName(const QKeySequence &keys) {
    return keys.toString(QKeySequence::NativeText);
}

QString withKeyHint(const QString &title, const QKeySequence &keys) {
    return title + QLatin1Char('\t') + keyName(keys);
}

} // namespace kelm::ui
