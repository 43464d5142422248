// File helpers of the update program: 8-bit paths, durable replacement, the word sum of a file and
// the system version text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/types.h"

namespace hu::update {

// 8-bit (system code page) text to UTF-16 and back.
std::u16string Wide(std::string_view ansi);
std::string Ansi(std::u16string_view wide);

// Bytes from the stream's position to its end; -1 when unknown.
long long RemainingBytes(std::FILE* fp);
// Closes the stream opened on path and flushes the file to the medium; false when any of it failed.
bool CloseDurably(std::FILE* fp, std::u16string_view path);
// Renames a finished file over its target (replacing it in one step) and flushes the folder.
bool ReplaceDeviceFile(std::u16string_view from, std::u16string_view to);

// Lets the program image at the device path be started (the host's execute permission).
void MarkRunnable(std::u16string_view path);

// MakeCRC: the word sum of the file from the offset (0 when the file is shorter); 0 or 1.
DWORD MakeCRC(std::u16string_view path, std::uint32_t offset, std::uint32_t* sum);
// GetSystemVer: up to 260 bytes of "\ResidentFlash\VersionVx.txt"; 0, or 1 when it is missing.
DWORD GetSystemVer(char* buffer260);

// "\SDMMC\update.lst" read from the open stream: the card files it names, one a line (read in pieces
// of up to 255 bytes), each "\SDMMC\" and the line without its line end. Empty lines and names
// that would leave the card (a ".." part) are passed over.
std::vector<std::u16string> ReadUpdateList(std::FILE* fp);

// Files holding key material (the Wi-Fi profiles with their keys): never copied to removable media.
// Across the reformat they are carried in the object store (kKeyKeepFolder, mirroring their paths).
inline constexpr std::u16string_view kKeyFiles[] = {u"\\ResidentFlash\\VxRestore\\NETWISP\\NetSetup.cfg"};
inline constexpr std::u16string_view kKeyKeepFolder = u"\\VxUpdateKeys";
// Whether the device path names one of kKeyFiles (compared without regard to case).
bool IsKeyFile(std::u16string_view path);

// Debug lines of the update program, printf-style, 8-bit arguments.
void UpdTrace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace hu::update
