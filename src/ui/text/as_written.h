// Text that is not ours (names, titles, labels from the core) on a control that reads "&" as a keyboard
// mnemonic: "Q&A page" would show as "QA page" and answer to Alt+A. A name a person typed is shown as
// written and is never a mnemonic.
#pragma once

#include <QString>

namespace kelm::ui {

// `text` with every "&" doubled, so that it shows exactly as written and adds no mnemonic. Every control
// that reads "&" as a mnemonic mark takes names through it: buttons, check boxes, radio buttons, tool
// buttons, group boxes, tabs, labels with a buddy, menu items.
QString asWritten(const QString &text);

// What such a control shows for its `text`: "&&" as one "&", a single "&" not at all. A control that
// paints its own text draws this, never its raw text(), which holds the doubled marks.
QString asShown(const QString &text);

} // namespace kelm::ui
