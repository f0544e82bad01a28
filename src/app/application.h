#pragma once

namespace kelm {

// Runs the application's event loop until it quits; returns the exit status.
int runApplication(int argc, char **argv);

} // namespace kelm
