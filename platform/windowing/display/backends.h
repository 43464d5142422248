// The display backends: the headless one built in, the desktop one a plugin (a shared object the
// window server opens only when asked for it, so that nothing else loads the desktop libraries).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/windowing/display/display.h"

namespace wce::display {

std::unique_ptr<Display> CreateHeadlessDisplay();

// A display plugin exports kPluginEntry, a DisplayPluginEntry: given kPluginAbi, it creates its
// display, or returns nullptr with the reason in `error` (NUL-terminated, cut to errorSize bytes).
// The display is deleted through its virtual destructor; a plugin, once open, stays loaded.
constexpr int kPluginAbi = 1;
constexpr const char* kPluginEntry = "wce_display_plugin_create";
constexpr const char* kSdlPlugin = "libwce_display_sdl.so";
extern "C" {
typedef Display* (*DisplayPluginEntry)(int abi, char* error, std::size_t errorSize);
}

// Opens plugin `file` from the library folder beside the running program's folder (bin/../lib),
// or else from the program's own folder, and creates its display. Nullptr with *error set when
// the plugin is missing, is not a display plugin of this build, or its display can't start.
std::unique_ptr<Display> LoadPluginDisplay(const char* file, std::string* error);

}  // namespace wce::display
