// GStreamer for the kit: started once per process, with the plugin registry cached under the
// device root (<root>/.system/gstreamer/registry.bin) and a warm-up of what every playback needs,
// and the device paths of media files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/types.h"

namespace wce::media {

// Starts GStreamer (once) and checks that the elements the kit builds with exist. False, with the
// reason in the debug output, when it cannot start or an element is missing.
// With playbackWarmUp, a thread of the kit then warms GStreamer up once (loads the plugins of the
// kit's own pipelines, sets up their element classes), the process's one-time share of a first
// playback; a file's demuxer, parsers and decoders load when a file needs them. A
// graph built of named elements only (the broadcast graph) asks for none: each plugin it names loads
// as it is made, and nothing it never uses stays mapped in the process.
bool StartRuntime(bool playbackWarmUp = true);
// Makes this process's GStreamer know only the plugins in `files` (file names in the system's plugin
// folder, "libgstapp.so"), each loaded from its file, instead of reading the registry of every plugin
// installed into the process (some 1,400 elements' descriptions, 2 MB of heap kept for the process's
// life). For a program whose only graph is built of named elements; called before anything starts
// GStreamer (later calls do nothing). When one of the files is missing, the whole registry is read.
void LimitPlugins(std::vector<std::string> files);

// When the warm-up ended (steady clock, ms since its epoch), -1 while it runs. A preroll's and an
// inspection's time limits count from then at the earliest.
std::int64_t WarmUpEndedMs();
// Waits for the warm-up to end; at once when none was started.
void WaitWarmUp();

// A time limit of the kit (a preroll's 8 s, an inspection's ms), or the environment's
// HU_MEDIA_LIMIT_MS (1 to 3600000) when that is longer: tests of slow builds on loaded machines set
// it; the device never does. Read at each call.
std::int64_t LimitAtLeast(std::int64_t ms);
std::string RegistryCachePath();

// Resolves the device path of a media file to its host path. S_OK; E_POINTER for NULL; E_INVALIDARG
// for an empty path; HRESULT_FROM_WIN32 of the mapping error for a missing file or folder or a bad
// name; E_FAIL for a path outside the root, a folder, or a file that cannot be read. (The kit never
// answers a path with E_ACCESSDENIED: the video player reads that result as "picture too large".)
HRESULT ResolveMediaPath(LPCWSTR devicePath, std::string* hostPath);

}  // namespace wce::media
