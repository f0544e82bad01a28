// The update feed: one JSON object naming the newest build and where its signed archive lies.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace kelm {

struct UpdateFeed {
    QString version; // compared with CFBundleShortVersionString
    QString build;   // compared with CFBundleVersion
    QUrl url;        // of the archive, relative to the feed allowed
    qint64 length = 0;
    QByteArray signature; // Ed25519ph over the archive's bytes, 64 bytes
    std::optional<QString> notes;

    // None when the text is not such an object: every field but notes is required, the signature is
    // padded Base64 of 64 bytes and the length is positive.
    static std::optional<UpdateFeed> parse(const QByteArray &json, const QUrl &feedURL = {});
};

namespace updates {

// Dotted numbers compared number by number ("1.10" after "1.9", "1.2" equal to "1.2.0"); a part that is
// not a number compares as text after every number.
int compareVersions(const QString &left, const QString &right);
// Whether (version, build) comes after (currentVersion, currentBuild).
bool isNewer(const QString &version, const QString &build, const QString &currentVersion,
             const QString &currentBuild);
// Strict padded Base64 of exactly `size` bytes, or none.
std::optional<QByteArray> decodeKey(const QString &text, qsizetype size);

} // namespace updates

} // namespace kelm
