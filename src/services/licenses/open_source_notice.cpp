/*
 * Turns the JSON index into notices and puts one component's text together from its files. Both
 * steps are all or nothing: one bad entry or unreadable file gives none, not a shortened result.
 * Paths are judged only in text(), so an index with a ".." path still decodes, and the refusal
 * comes when that component is read.
 */
#include "services/licenses/open_source_notice.h"

#include "platform/bundle_paths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace kelm {

namespace {

// Only plain relative paths below the folder: the index is data, and a path of it must never reach a file
// elsewhere on the disk.
bool safePath(const QString &path) {
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    // Whole parts are compared: "a/../b" is refused, while "notes..txt" passes.
    return !parts.contains(QStringLiteral(".."));
}

// An empty file gives an empty string; none is kept for failure.
std::optional<QString> readUtf8(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // A failed read still returns the bytes it got, so only the error tells a cut-off file from a
    // whole one.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // Stateless makes a character cut off at the end an error, not a remainder kept for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The bytes are decoded by this conversion to QString, so hasError() means something only
    // after it.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QList<OpenSourceNotice>> OpenSourceNotice::decodeIndex(const QByteArray &json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<OpenSourceNotice> notices;
    for (const QJsonValue &value : document.array()) {
        const QJsonObject object = value.toObject();
        const QJsonValue id = object.value(QStringLiteral("id"));
        const QJsonValue title = object.value(QStringLiteral("title"));
        const QJsonValue files = object.value(QStringLiteral("files"));
        // A missing key is neither string nor array and fails here too. An empty "files" array
        // passes, and text() then gives an empty string.
        if (!value.isObject() || !id.isString() || !title.isString() || !files.isArray())
            return std::nullopt;
        OpenSourceNotice notice{id.toString(), title.toString(), {}};
        for (const QJsonValue &entry : files.toArray()) {
            const QJsonValue name = entry.toObject().value(QStringLiteral("name"));
            const QJsonValue path = entry.toObject().value(QStringLiteral("path"));
            if (!entry.isObject() || !name.isString() || !path.isString())
                return std::nullopt;
            notice.files.append({name.toString(), path.toString()});
        }
        notices.append(std::move(notice));
    }
    return notices;
}

QString OpenSourceNotice::bundledDirectory() {
    return BundlePaths::current().resourceBundleDirectory() + QStringLiteral("/Licenses");
}

QString OpenSourceNotice::separator() {
    return QStringLiteral("\n\n") + QString(32, QChar(0x2500)) + QStringLiteral("\n\n");
}

std::optional<QString> OpenSourceNotice::text(const QString &directory) const {
    QStringList pieces;
    for (const File &file : files) {
        if (!safePath(file.path))
            return std::nullopt;
        const std::optional<QString> contents = readUtf8(directory + QLatin1Char('/') + file.path);
        if (!contents)
            return std::nullopt;
        pieces.append(file.name + QStringLiteral("\n\n") + *contents);
    }
    return pieces.join(separator());
}

} // namespace kelm
