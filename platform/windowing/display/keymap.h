// The PC keys of the SDL display and the unit's key codes they stand for (see README.md).
#pragma once

#include <cstdint>

namespace wce::display {

enum KeyMods : unsigned { kModNone = 0, kModShift = 1, kModCtrl = 2 };

struct KeyMapEntry {
    std::int32_t sdlKey;  // SDL_Keycode
    unsigned mods;        // KeyMods that must be held (exactly)
    std::uint32_t unitKey;
};

// The unit's key code for an SDL key with the given modifiers held, 0 when the key is not mapped.
std::uint32_t UnitKeyFor(std::int32_t sdlKey, unsigned mods);

}  // namespace wce::display
