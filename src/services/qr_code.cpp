/*
 * Encodes bytes with libqrencode into a grid of modules and paints that grid as a greyscale image.
 */
#include "services/qr_code.h"

#include <qrencode.h>

#include <memory>

namespace kelm::qr {

std::optional<QrSymbol> encode(const QByteArray &text) {
    if (text.isEmpty())
        return std::nullopt;
    // Version 0 lets the library choose the smallest symbol that fits; the pointer frees it on
    // each return.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(text.size()), reinterpret_cast<const unsigned char *>(text.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code || code->width <= 0)
        return std::nullopt;
    QrSymbol symbol;
    symbol.width = code->width;
    symbol.modules.reserve(qsizetype(code->width) * code->width);
    // Only the lowest bit of a module's byte says dark.
    for (int i = 0; i < code->width * code->width; ++i)
        symbol.modules.append((code->data[i] & 1) != 0);
    return symbol;
}

QImage image(const QByteArray &text, int scale) {
    const std::optional<QrSymbol> symbol = encode(text);
    if (!symbol || scale <= 0)
        return {};
    const int side = symbol->width * scale;
    QImage out(side, side, QImage::Format_Grayscale8);
    if (out.isNull())
        return {};
    for (int y = 0; y < side; ++y) {
        uchar *line = out.scanLine(y);
        // Integer division repeats modules: at scale 5, pixels 0 to 4 show module 0.
        for (int x = 0; x < side; ++x)
            line[x] = symbol->dark(x / scale, y / scale) ? 0 : 255;
    }
    return out;
}

} // namespace kelm::qr
