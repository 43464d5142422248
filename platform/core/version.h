// Version resources: the version strings a program or library carries in its own file, and the
// calls that read them (GetFileVersionInfoSizeW, GetFileVersionInfoW, VerQueryValueW).
//
// The strings live in the ELF section ".hu_version" as one record, all integers little-endian:
//   offset 0   4 bytes  magic "HUV1"
//   offset 4   u32      size of the whole record in bytes
//   offset 8   u16      number of entries
//   offset 10  u16      0
//   offset 12  entries, back to back:
//              u16 key length in characters, u16 value length in characters,
//              the key in UTF-16 followed by a 0 character, the value in UTF-16 followed by a 0 character.
// The build writes the record with hu_version_info() (cmake/version.cmake), which expands to
// HU_VERSION_RECORD below. GetFileVersionInfoW hands out a block that is the magic "HUVB", the u32
// size of the block, the u32 translation (language 0x0409 | code page 0x04B0 << 16) and the record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/types.h"

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle);
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD len, LPVOID data);
// Answers "\VarFileInfo\Translation" (one DWORD; *len in bytes) and "\StringFileInfo\<lang><cp>\<Key>"
// (any 8-hex-digit language and code page; the key ignores case): *buffer points into the block at
// the UTF-16 value, *len is its length in characters including the terminating 0.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* len);

namespace wce::version {

inline constexpr DWORD kTranslation = 0x0409u | (0x04B0u << 16);
inline constexpr std::size_t kMaxRecordBytes = 64 * 1024;

// Builds the record at compile time from key/value literals: BuildRecord(u"Comments", u"x", ...).
template <std::size_t... N>
consteval auto BuildRecord(const char16_t (&... s)[N]) {
    static_assert(sizeof...(N) % 2 == 0, "keys and values come in pairs");
    constexpr std::size_t total = 12 + 2 * sizeof...(N) + 2 * (N + ... + 0);
    static_assert(total <= kMaxRecordBytes, "version record too large");
    std::array<unsigned char, total> out{};
    std::size_t at = 0;
    auto put16 = [&](std::uint32_t v) {
        out[at++] = static_cast<unsigned char>(v & 0xFF);
        out[at++] = static_cast<unsigned char>((v >> 8) & 0xFF);
    };
    out[0] = 'H', out[1] = 'U', out[2] = 'V', out[3] = '1';
    at = 4;
    put16(total & 0xFFFF);
    put16(total >> 16);
    put16(sizeof...(N) / 2);
    put16(0);
    const char16_t* strs[] = {s...};
    std::size_t lens[] = {N...};
    for (std::size_t i = 0; i + 1 < sizeof...(N); i += 2) {
        put16(static_cast<std::uint32_t>(lens[i] - 1));
        put16(static_cast<std::uint32_t>(lens[i + 1] - 1));
        for (std::size_t j = 0; j < lens[i]; ++j) put16(strs[i][j]);
        for (std::size_t j = 0; j < lens[i + 1]; ++j) put16(strs[i + 1][j]);
    }
    return out;
}

// Checks a record's structure (magic, sizes, every entry inside, terminators); returns its size or 0.
std::size_t ValidateRecord(const unsigned char* data, std::size_t n);
// Finds the version record in an ELF64 little-endian image held in memory. ERROR_BAD_FORMAT for a
// file that is not a well-formed ELF, ERROR_RESOURCE_TYPE_NOT_FOUND when there is no valid record.
DWORD ExtractRecordFromElf(const void* image, std::size_t n, std::vector<unsigned char>* record);

}  // namespace wce::version

// Places a version record in the ".hu_version" section of the file being linked.
#define HU_VERSION_RECORD(...)                                                                   \
    [[gnu::section(".hu_version"), gnu::used, gnu::retain]] constexpr auto hu_version_record_ = \
        wce::version::BuildRecord(__VA_ARGS__)
