#pragma once

#include <QStringView>

namespace kelm {

// The 36-character textual form of a UUID: hexadecimal digits in groups of
// 8-4-4-4-12 joined by hyphens, either letter case, nothing around it (no
// braces, no "urn:uuid:").
inline bool isUuidText(QStringView text) {
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

} // namespace kelm
