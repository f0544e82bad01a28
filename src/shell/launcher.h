#pragma once

namespace kelm::CorvantaKelmLauncher {

// Either the bundle self-check ("--kelm-startup-check" as the only argument)
// or the application. Returns the process exit status.
int main(int argc, char **argv);

} // namespace kelm::CorvantaKelmLauncher
