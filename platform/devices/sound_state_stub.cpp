// Stand-in for the sound mixer's lines in `devicectl state` (see state_text.h): answers nothing.
// Delete this file when the mixer defines wce::dev::SoundStateText.
#include "platform/devices/state_text.h"

namespace wce::dev {

std::string SoundStateText() { return {}; }

}  // namespace wce::dev
