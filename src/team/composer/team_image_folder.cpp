/*
 * Keeps the folder of the last chosen image in the defaults and gives it back only while it is
 * still a directory.
 */
#include "team/composer/team_image_folder.h"

#include "platform/defaults.h"

#include <QFileInfo>

namespace kelm::TeamImageFolder {

QString folder(const Defaults &defaults) {
    const QString kept = defaults.string(QString::fromLatin1(key)).value_or(QString());
    if (kept.isEmpty() || !QFileInfo(kept).isDir())
        return {};
    return kept;
}

void remember(Defaults &defaults, const QStringList &files) {
    if (files.isEmpty())
        return;
    // Only the last file counts: /a/x.png, /b/y.png keeps /b.
    const QString folder = QFileInfo(files.last()).absolutePath();
    if (!folder.isEmpty())
        defaults.setValue(QString::fromLatin1(key), folder);
}

} // namespace kelm::TeamImageFolder
