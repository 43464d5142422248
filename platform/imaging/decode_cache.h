// The device's cache of decoded skin pictures: each picture of the system's flash decoded once per
// device and kept, premultiplied, in <root>/.system/imgcache, mapped read-only by every program.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/imaging/image.h"

namespace wce::imaging {

// Whether pictures of this device path are kept decoded: files of \ResidentFlash only (the
// programs' skins), not pictures of the card or the data partition.
bool CacheableDevicePath(const WCHAR* devicePath);

// The picture at hostPath from the cache when its entry is sound and was made from the file as
// `source` (its stat) describes it: size, modification time, file identity; nullptr otherwise.
// Every entry is outside input: a short, damaged or foreign one is ignored (and replaced by the next
// StoreCachedImage).
Image* LoadCachedImage(const std::string& hostPath, const struct stat& source);

// Writes the entry for hostPath, decoded from the file as `source` describes it (taken before it was
// read; nothing is written when the file has changed since), whole: into a temporary file first,
// then renamed over the old entry, so a reader never sees half an entry. Failures are ignored.
void StoreCachedImage(const std::string& hostPath, const struct stat& source, const Image& image);

// The cache file that holds hostPath's entry (for tests).
std::string CacheFileFor(const std::string& hostPath);

}  // namespace wce::imaging
