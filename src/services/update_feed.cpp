/*
 * Turns the raw bytes of a feed into a checked UpdateFeed and decides whether one version and
 * build come after another. Parsing is all or nothing: fields are first read as loose JSON values,
 * then tested one after another, and the struct is filled only once those tests have passed. The
 * signature goes through the same strict Base64 reader that takes any expected size. No state is
 * kept between calls.
 */
#include "services/update_feed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace kelm {

std::optional<UpdateFeed> UpdateFeed::parse(const QByteArray &json, const QUrl &feedURL) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QStringLiteral("version"));
    const QJsonValue build = object.value(QStringLiteral("build"));
    const QJsonValue url = object.value(QStringLiteral("url"));
    const QJsonValue length = object.value(QStringLiteral("length"));
    const QJsonValue signature = object.value(QStringLiteral("signature"));
    const QJsonValue notes = object.value(QStringLiteral("notes"));
    if (!version.isString() || version.toString().isEmpty() || !build.isString() ||
        build.toString().isEmpty() || !url.isString() || !length.isDouble() || !signature.isString())
        return std::nullopt;
    const double bytes = length.toDouble();
    // JSON numbers arrive as doubles, so the trip through qint64 refuses fractions: 1024.5 becomes
    // 1024 and differs, while 1024 passes.
    if (bytes <= 0 || bytes != double(qint64(bytes)))
        return std::nullopt;
    const std::optional<QByteArray> signatureBytes = updates::decodeKey(signature.toString(), 64);
    if (!signatureBytes)
        return std::nullopt;
    // Absent and null notes both leave the field empty; any other type but a string refuses the
    // whole feed.
    if (!notes.isUndefined() && !notes.isNull() && !notes.isString())
        return std::nullopt;
    const QUrl address(url.toString(), QUrl::StrictMode);
    if (!address.isValid())
        return std::nullopt;
    UpdateFeed feed;
    feed.version = version.toString();
    feed.build = build.toString();
    // A relative address such as "app.zip" lands beside the feed; an absolute one comes out of
    // resolved() unchanged.
    feed.url = feedURL.isValid() ? feedURL.resolved(address) : address;
    feed.length = qint64(bytes);
    feed.signature = *signatureBytes;
    if (notes.isString())
        feed.notes = notes.toString();
    return feed;
}

namespace updates {

int compareVersions(const QString &left, const QString &right) {
    const QStringList a = left.split(QLatin1Char('.'));
    const QStringList b = right.split(QLatin1Char('.'));
    // The shorter version is filled up with "0" parts. "1.10" against "1.9" is settled at index 1,
    // where 10 > 9 gives 1.
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const QString x = a.value(i, QStringLiteral("0"));
        const QString y = b.value(i, QStringLiteral("0"));
        bool xNumber = false;
        bool yNumber = false;
        const qulonglong xValue = x.toULongLong(&xNumber);
        const qulonglong yValue = y.toULongLong(&yNumber);
        if (xNumber && yNumber) {
            if (xValue != yValue)
                return xValue < yValue ? -1 : 1;
            continue;
        }
        // "1.2.beta" comes after "1.2.7", and also after "1.2", whose missing third part counts as
        // the number 0.
        if (xNumber != yNumber)
            return xNumber ? -1 : 1;
        if (const int order = x.compare(y); order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

bool isNewer(const QString &version, const QString &build, const QString &currentVersion,
             const QString &currentBuild) {
    const int byVersion = compareVersions(version, currentVersion);
    // The build counts only on a tie: 1.3 build 5 is newer than 1.2 build 90, and an identical
    // pair is not newer.
    if (byVersion != 0)
        return byVersion > 0;
    return compareVersions(build, currentBuild) > 0;
}

std::optional<QByteArray> decodeKey(const QString &text, qsizetype size) {
    const QByteArray latin = text.toLatin1();
    // toLatin1() replaces what it cannot express, so comparing the way back finds such characters
    // before decoding. For 64 bytes the accepted text has 88 characters, the last two "=".
    if (QString::fromLatin1(latin) != text)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(latin, QByteArray::AbortOnBase64DecodingErrors);
    // Decoding again must give the text exactly: padding, no white space, no stray bits.
    if (!decoded || decoded.decoded.size() != size || decoded.decoded.toBase64() != latin)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace updates

} // namespace kelm
