// The text `devicectl state` prints: the simulated drivers' state, then the sound lines.
#pragma once

#include <string>

namespace wce::dev {

// The drivers' state, one "name: value" line each (backlight, micro-controller, AV, device number,
// storage control, power, signals, black box, restarts).
std::string DriverStateText();

// The sound lines (mute, levels, last sounds), one per line, ending in a line feed; empty when the
// mixer has nothing to report (built by the mixer, platform/devices/sound/state_text.cpp).
std::string SoundStateText();

}  // namespace wce::dev
