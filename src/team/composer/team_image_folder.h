// Where "Add images…" opens: the folder of the image chosen last, kept in the user defaults so that it
// holds in every conversation and after a restart.
#pragma once

#include <QString>
#include <QStringList>

namespace kelm {

class Defaults;

namespace TeamImageFolder {

inline constexpr char key[] = "team.images.folder";

// The folder to open in; empty when none is kept or the kept one is gone.
QString folder(const Defaults &defaults);
// Keeps the folder of the last of `files`, whether the owner went there or typed its whole path.
void remember(Defaults &defaults, const QStringList &files);

} // namespace TeamImageFolder
} // namespace kelm
