#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <simdjson.h>

#include <optional>

namespace kelm {

// Bytes read as UTF-8, or nothing when they are not valid UTF-8. Unlike
// QString::fromUtf8, a leading byte-order mark is kept as a character.
inline std::optional<QString> strictUtf8(QByteArrayView bytes) {
    if (!simdjson::validate_utf8(bytes.data(), size_t(bytes.size())))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return QString(decoder(bytes));
}

} // namespace kelm
