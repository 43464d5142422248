// File helpers of the update program: 8-bit paths, durable replacement, the word sum of a file and
// the system version text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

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

// One line of "\SDMMC\update.lst" (as read into a 256-byte buffer, up to its NUL) to the card file
// it names: "\SDMMC\" and the line without its line end. False for an empty line and for a name
// that would leave the card (a ".." part).
bool ListedCardPath(const char* line, std::u16string* path);

// Debug lines of the update program, printf-style, 8-bit arguments.
void UpdTrace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace hu::update
