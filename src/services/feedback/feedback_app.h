// The identity of the application as feedback submissions carry it.
#pragma once

#include <QJsonObject>
#include <QString>

namespace kelm {

struct FeedbackApp {
    QString id;
    QString name;      // shown by the form, never sent
    QString version;   // "development" when the bundle gives none
    QString build;     // "development" when the bundle gives none
    QString osVersion; // major.minor.patch of the running system

    // Reads the version and build from the bundle's information list.
    static FeedbackApp make(const QString &id, const QString &name, const QJsonObject &bundleInfo);
};

} // namespace kelm
