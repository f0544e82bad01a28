// Text that is not ours (names, titles, labels from the core) on a button, action, menu, tab or group box:
// Qt reads "&" there as a keyboard mnemonic, so "Q&A page" would show as "QA page" and answer to Alt+A.
#pragma once

#include <QString>

namespace kelm::ui {

// `text` with every "&" doubled, so that it shows exactly as written and adds no mnemonic.
QString asWritten(const QString &text);

} // namespace kelm::ui
