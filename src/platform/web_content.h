// Set-up the embedded web engine needs before the application object exists.
#pragma once

namespace kelm {

// Shares GL contexts with the web engine and, for a program running as root (containers, CI), turns
// off the renderer sandbox, which the engine refuses to start under root. Call before QApplication.
void prepareWebContent();

} // namespace kelm
