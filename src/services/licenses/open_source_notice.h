// The licence notices shipped in the bundle: the index the packaging step writes, and how one component's
// text is put together from its files.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace kelm {

struct OpenSourceNotice {
    struct File {
        QString name; // the heading above the file's text
        QString path; // relative to the notices folder
    };

    QString id;
    QString title;
    QList<File> files;

    // The whole index, or none when it is not an array of valid notices.
    static std::optional<QList<OpenSourceNotice>> decodeIndex(const QByteArray &json);
    // The notices folder of the running bundle.
    static QString bundledDirectory();

    // Every file's name and text joined by a rule; none when any file cannot be read, is not UTF-8, or has
    // a path that would leave the folder (absolute, or with a ".." part).
    std::optional<QString> text(const QString &directory) const;

    // Between two files: two line feeds, 32 box-drawing rules, two line feeds.
    static QString separator();
};

} // namespace kelm
