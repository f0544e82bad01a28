/*
 * Builds the application's identity for feedback from the bundle's information list and the
 * running kernel, putting a fixed word or a zero wherever a part is missing.
 */
#include "services/feedback/feedback_app.h"

#include <QSysInfo>
#include <QVersionNumber>

namespace kelm {

namespace {

// A missing key and a value of another type, such as a number, both give the fallback; an empty
// string is kept.
QString stringOr(const QJsonObject &info, const QString &key, const QString &fallback) {
    const QJsonValue value = info.value(key);
    return value.isString() ? value.toString() : fallback;
}

// Always three parts: "6.1" reads "6.1.0".
QString systemVersion() {
    // Parsing stops at the first part that is not numeric, so "6.8.0-45-generic" gives 6.8.0, and
    // absent parts read as 0.
    const QVersionNumber version = QVersionNumber::fromString(QSysInfo::kernelVersion());
    return QStringLiteral("%1.%2.%3")
        .arg(version.majorVersion())
        .arg(version.minorVersion())
        .arg(version.microVersion());
}

} // namespace

FeedbackApp FeedbackApp::make(const QString &id, const QString &name, const QJsonObject &bundleInfo) {
    const QString development = QStringLiteral("development");
    return FeedbackApp{id, name,
                       stringOr(bundleInfo, QStringLiteral("CFBundleShortVersionString"), development),
                       stringOr(bundleInfo, QStringLiteral("CFBundleVersion"), development), systemVersion()};
}

} // namespace kelm
