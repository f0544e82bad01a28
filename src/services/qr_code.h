// QR codes of short texts (the companion's pairing link), drawn from libqrencode's symbol.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

#include <optional>

namespace kelm {

struct QrSymbol {
    int width = 0;       // modules a side
    QList<bool> modules; // row by row, true for dark

    bool dark(int x, int y) const { return modules.at(y * width + x); }
};

namespace qr {

// Error correction level M, byte mode; none when the text does not fit or the encoder fails.
std::optional<QrSymbol> encode(const QByteArray &text);
// The symbol `scale` pixels a module, dark on white, without a quiet zone; null on failure.
QImage image(const QByteArray &text, int scale = 5);

} // namespace qr

} // namespace kelm
