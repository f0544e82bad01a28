/*
 * Turns a chosen file, given bytes or a clipboard TIFF into image bytes and a name, or throws an
 * error with a sentence to show. sources() picks what a paste or drop offers, and prepare()
 * fetches the bytes according to the kind of source. Whatever the kind, the bytes then pass
 * validate(), including a PNG made here from TIFF, so one set of limits holds for the three ways
 * in.
 */
#include "team/model/team_image_import.h"

#include "model/text_parts.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QMimeDatabase>

namespace kelm {

namespace {

const QString fileMessage = QStringLiteral("Choose a PNG or JPEG file up to 10 MB.");
const QString imageMessage =
    QStringLiteral("Choose a valid PNG or JPEG image up to 10 MB and 40 million pixels.");
const QString clipboardMessage =
    QStringLiteral("The clipboard image is invalid or exceeds 40 million pixels.");

quint32 bigEndian32(const char *bytes) {
    // Read as unsigned, since a plain char may be signed and a byte such as 0xFF would then spread
    // its sign over the higher bits.
    const auto *u = reinterpret_cast<const unsigned char *>(bytes);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
}

// Qt reads only the first frame of an animated PNG and reads truncated files without complaint, so the
// chunks are walked here: one image, ending in IEND.
bool isSingleCompletePNG(const QByteArray &data) {
    qsizetype at = 8; // signature
    // A PNG chunk has 12 bytes besides its data: length, type and checksum at four bytes each. An
    // IHDR chunk at offset 8 with 13 data bytes puts the next chunk at 8 + 12 + 13 = 33.
    while (at + 12 <= data.size()) {
        const quint32 length = bigEndian32(data.constData() + at);
        const QByteArray type = data.mid(at + 4, 4);
        // This chunk type announces an animation.
        if (type == "acTL")
            return false;
        if (type == "IEND")
            return true;
        // Added up in 64 bits, so a length near the 32-bit maximum cannot wrap round to a small
        // offset; it goes past the end of the data and is refused.
        const qint64 next = qint64(at) + 12 + qint64(length);
        if (next > data.size())
            return false;
        at = qsizetype(next);
    }
    // The data ran out before IEND, so the file is cut short.
    return false;
}

bool isCompleteJPEG(const QByteArray &data) {
    qsizetype end = data.size();
    while (end > 0 && data.at(end - 1) == '\0')
        --end; // some writers pad after the end marker
    // A JPEG closes with the marker FF D9. The smallest length accepted leaves room for the start
    // marker and this one.
    return end >= 4 && quint8(data.at(end - 2)) == 0xFF && quint8(data.at(end - 1)) == 0xD9;
}

bool pixelsWithin(const QSize &size) {
    // An invalid QSize has negative sides and fails the first tests. The product is taken in
    // double because two large int sides could overflow; 8000 by 5000 is exactly 40 million and
    // passes.
    return size.width() >= 1 && size.height() >= 1 &&
           double(size.width()) * double(size.height()) <= TeamImageImport::largestPixelCount;
}

void validate(const QByteArray &data) {
    if (data.isEmpty() || data.size() > TeamImageImport::largestImage)
        throw TeamImageImport::failure(imageMessage);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The reader works on a buffer without a file name, so the format comes from the content and a
    // misleading extension has no effect.
    const QByteArray format = reader.format();
    const bool png = format == "png";
    if (!png && format != "jpeg")
        throw TeamImageImport::failure(imageMessage);
    if (reader.imageCount() > 1 || !pixelsWithin(reader.size()))
        throw TeamImageImport::failure(imageMessage);
    if (png ? !isSingleCompletePNG(data) : !isCompleteJPEG(data))
        throw TeamImageImport::failure(imageMessage);
    // A trial decode at thumbnail size proves the image can be drawn without decoding it whole.
    // Qt decodes a PNG whole before scaling it: 40 million pixels at four bytes each must fit.
    reader.setAllocationLimit(256);
    // A very flat image would scale to a zero side: 8000 by 2 becomes 160 by 0, which expandedTo()
    // raises to 160 by 1.
    reader.setScaledSize(
        reader.size()
            .scaled(TeamImageImport::probeThumbnail, TeamImageImport::probeThumbnail, Qt::KeepAspectRatio)
            .expandedTo(QSize(1, 1)));
    if (reader.read().isNull())
        throw TeamImageImport::failure(imageMessage);
}

TeamPreparedImage readFile(const QUrl &url) {
    const QString path = url.toLocalFile();
    const QFileInfo link(path);
    const QString name = link.fileName();
    if (!link.exists())
        throw CoreError(
            QStringLiteral("The file “%1” couldn’t be opened because there is no such file.").arg(name));
    // Follows a symbolic link, so type and size are those of the target, while the name stays that
    // of the link the owner chose.
    const QFileInfo resolved(link.canonicalFilePath());
    // The limit is one byte above the largest image, so a file of exactly 10 MB still passes.
    if (!resolved.isFile() || resolved.size() >= TeamImageImport::readLimit)
        throw TeamImageImport::failure(fileMessage);
    QFile file(resolved.filePath());
    if (!file.open(QIODevice::ReadOnly))
        throw CoreError(QStringLiteral("The file “%1” couldn’t be opened: %2").arg(name, file.errorString()));
    // Bounded: a file that grew since its size was read is still refused below.
    const QByteArray data = file.read(TeamImageImport::readLimit);
    return TeamPreparedImage{data, name};
}

} // namespace

TeamPreparedImage TeamImageImport::prepare(const TeamImageSource &source) {
    TeamPreparedImage prepared;
    switch (source.kind) {
    case TeamImageSource::Kind::File:
        prepared = readFile(source.url);
        break;
    case TeamImageSource::Kind::Data:
        prepared = TeamPreparedImage{source.data, source.name};
        break;
    case TeamImageSource::Kind::ClipboardTIFF:
        prepared = TeamPreparedImage{clipboardPNG(source.data), pastedImageName()};
        break;
    }
    validate(prepared.data);
    return prepared;
}

QStringList TeamImageImport::chooserFilters() {
    // The formats validate() accepts.
    const QMimeDatabase database;
    QStringList every;
    QStringList alone;
    for (const char *name : {"image/png", "image/jpeg"}) {
        const QMimeType type = database.mimeTypeForName(QLatin1String(name));
        const QStringList patterns = type.globPatterns();
        every.append(patterns);
        alone.append(withNote(type.comment(), patterns.join(QLatin1Char(' '))));
    }
    return QStringList{withNote(QStringLiteral("Images"), every.join(QLatin1Char(' ')))} + alone;
}

QByteArray TeamImageImport::clipboardPNG(const QByteArray &tiff) {
    if (tiff.size() > largestClipboardTIFF)
        throw failure(clipboardMessage);
    QBuffer buffer;
    buffer.setData(tiff);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size is tested before read(), so an oversized image is refused before its pixels are
    // decoded. A TIFF with several pages is refused too, as one PNG could not hold them.
    if (reader.format() != "tiff" || reader.imageCount() != 1 || !pixelsWithin(reader.size()))
        throw failure(clipboardMessage);
    const QImage image = reader.read();
    if (image.isNull())
        throw failure(clipboardMessage);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "png");
    if (!writer.canWrite() || !writer.write(image))
        throw failure(QStringLiteral("The clipboard image could not be converted to PNG."));
    return png;
}

QList<TeamImageSource> TeamImageImport::sources(const QMimeData &mime) {
    QList<TeamImageSource> found;
    // Links that are not local files are skipped; if no local file is found, the image data
    // offered beside them is used instead.
    for (const QUrl &url : mime.urls())
        if (url.isLocalFile())
            found.append(TeamImageSource::file(url));
    if (!found.isEmpty())
        return found;
    // PNG goes first because its bytes can be sent as they are, while TIFF has to be converted.
    if (mime.hasFormat(QStringLiteral("image/png")))
        return {TeamImageSource::fromData(mime.data(QStringLiteral("image/png")), pastedImageName())};
    if (mime.hasFormat(QStringLiteral("image/tiff")))
        return {TeamImageSource::clipboardTIFF(mime.data(QStringLiteral("image/tiff")))};
    return {};
}

} // namespace kelm
