// GStreamer for the kit: started once per process, with the plugin registry cached under the
// device root (<root>/.system/gstreamer/registry.bin), and the device paths of media files.
#pragma once

#include <string>

#include "platform/core/types.h"

namespace wce::media {

// Starts GStreamer (once) and checks that the elements the kit builds with exist. False, with the
// reason in the debug output, when it cannot start or an element is missing.
bool StartRuntime();
std::string RegistryCachePath();

// Resolves the device path of a media file to its host path. S_OK; E_POINTER for NULL; E_INVALIDARG
// for an empty path; HRESULT_FROM_WIN32 of the mapping error for a missing file or folder or a bad
// name; E_FAIL for a path outside the root, a folder, or a file that cannot be read. (The kit never
// answers a path with E_ACCESSDENIED: the video player reads that result as "picture too large".)
HRESULT ResolveMediaPath(LPCWSTR devicePath, std::string* hostPath);

}  // namespace wce::media
