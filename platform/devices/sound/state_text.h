// The mixer's state as text lines, for `devicectl audio` and the device-wide state listing.
#pragma once

#include <string>
#include <vector>

namespace wce::sound {

// Levels, mute, the route and the level in force, device volume, line input, sink, capture folder,
// the open outputs and the last sounds played (oldest first), one fact per line, each line starting
// with "audio ".
std::vector<std::string> MixerStateLines();

}  // namespace wce::sound
