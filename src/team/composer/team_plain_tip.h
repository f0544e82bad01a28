// A tooltip that shows text from people or the core exactly as written: Qt reads a tooltip that looks
// like markup as markup.
#pragma once

#include <QString>

namespace kelm {

inline QString plainToolTip(const QString &text) {
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace kelm
