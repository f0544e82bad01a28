#pragma once

#include <QString>

namespace kelm::test {

// Seconds into the fake microphone's recording at which each tone burst of half a second starts.
inline constexpr double fakeMicrophoneBursts[] = {2.0, 3.0, 4.0};

QString fakeMicrophoneFile();

} // namespace kelm::test
