// Failure texts as a person reads them: the system's error codes and the calls that failed are left out,
// their plain description kept.
#pragma once

#include <QString>

namespace kelm {

// `text` without errno names ("ENOSPC: ", doubled or not) and the call and path the platform appends
// (", open '/data/workspace.lock'"). Anything else stays as written.
QString plainFailure(const QString &text);

// The cause a core that ended by itself gave on its standard error, plain: the last line it wrote in its
// own words ("Kelm …"), else its only line; empty when it wrote nothing a person can use (a stack trace).
QString coreStopCause(const QString &errorText);

} // namespace kelm
