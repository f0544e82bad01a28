// Images the owner attaches to a message: where one comes from, and the checks that turn it into the bytes
// and name sent to the core.
#pragma once

#include "core/core_error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class QMimeData;

namespace kelm {

struct TeamImageSource {
    enum class Kind { File, Data, ClipboardTIFF };
    Kind kind = Kind::File;
    QUrl url;        // File
    QByteArray data; // Data, ClipboardTIFF
    QString name;    // Data

    static TeamImageSource file(QUrl url) { return {Kind::File, std::move(url), {}, {}}; }
    static TeamImageSource fromData(QByteArray data, QString name) {
        return {Kind::Data, {}, std::move(data), std::move(name)};
    }
    static TeamImageSource clipboardTIFF(QByteArray data) {
        return {Kind::ClipboardTIFF, {}, std::move(data), {}};
    }

    bool operator==(const TeamImageSource &) const = default;
};

// A refusal of the image checks; its message is a sentence fit for the composer's notice.
class TeamImageError : public CoreError {
public:
    using CoreError::CoreError;
    static constexpr const char *domain = "KelmImages";
    static constexpr int code = 1;
};

struct TeamPreparedImage {
    QByteArray data;
    QString name;
};

class TeamImageImport {
public:
    static constexpr qint64 largestImage = 10 * 1048576;
    static constexpr qint64 readLimit = largestImage + 1;
    static constexpr double largestPixelCount = 40000000.0;
    static constexpr int probeThumbnail = 160;
    static constexpr qint64 largestClipboardTIFF = 170 * 1048576;
    static QString pastedImageName() { return QStringLiteral("Pasted image.png"); }

    // The bytes to upload, exactly as read (or the PNG made from clipboard TIFF), and a display name.
    // Touches no shared state: safe off the main thread. Throws TeamImageError, or CoreError with the file
    // system's message when the file cannot be read.
    static TeamPreparedImage prepare(const TeamImageSource &source);
    static TeamImageError failure(const QString &message) { return TeamImageError(message); }
    // The file chooser's name filters: "Images" with every format the checks accept, first, so that one
    // choice can mix them; then each format alone.
    static QStringList chooserFilters();
    // What a paste or a drop offers: file URLs, else PNG data, else TIFF data; never mixed.
    static QList<TeamImageSource> sources(const QMimeData &mime);

private:
    static QByteArray clipboardPNG(const QByteArray &tiff);
};

} // namespace kelm
